#include "tests/programa/programa_completo.h"
#include "tests/support/construtor_zip.h"
#include "tests/support/registro_descargas/registro.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The order in which the launcher makes an update durable, read from a record of every flush
// and rename it asked of the system: a product file's data reaches the disk before its rename,
// the renames (folder flushes) before update.se is renamed in, update.se's data before its own
// rename. Only the order is checked: what a flush costs belongs to the benchmark.

namespace {

using namespace teste;

// Where in `chamadas` the last rename to `destino` is; -1 when there is none.
qsizetype UltimaRenomeacaoPara(const QList<ChamadaDescarga>& chamadas, const QString& destino) {
    for (qsizetype i = chamadas.size() - 1; i >= 0; --i) {
        if (chamadas[i].Renomeacao() && chamadas[i].novo == destino)
            return i;
    }
    return -1;
}

// Whether `caminho` was flushed between `depois` and `antes` (exclusive).
bool DescarregadoEntre(const QList<ChamadaDescarga>& chamadas, const QString& caminho,
                       qsizetype depois, qsizetype antes) {
    for (qsizetype i = depois + 1; i < antes; ++i) {
        if (chamadas[i].Descarga() && chamadas[i].caminho == caminho)
            return true;
    }
    return false;
}

TEST_F(ProgramaCompleto, DescargasVemAntesDasRenomeacoesEUpdateSePorUltimo) {
    publicador_.Publicar("Financeiro", "1", "Financeiro.exe", "programa v1");
    publicador_.Publicar(
        "Relatorios", "1", "Relatorios.zip",
        CriarZip(
            {{"anual.txt", "anual"}, {"mensal.txt", "mensal"}, {"trimestral.txt", "trimestral"}}));
    publicador_.Publicar("Esquemas", "1", "Esquemas.zip",
                         CriarZip({{"nfe.xsd", "<nfe/>"}, {"cte.xsd", "<cte/>"}}), "SchemasNFe");
    Programa programa(QStringLiteral(LAUNCHER_TESTE));
    QTemporaryDir pastaRegistro;
    ASSERT_TRUE(pastaRegistro.isValid());
    const QString registro = pastaRegistro.filePath("registro");
    QProcessEnvironment variaveis;
    variaveis.insert("LD_PRELOAD", REGISTRO_DESCARGAS);
    variaveis.insert(kVariavelRegistroDescargas, registro);
    // Under AddressSanitizer the preloaded library comes before its runtime, which it then
    // refuses unless told that the order is wanted.
    const QString asan = QProcessEnvironment::systemEnvironment().value("ASAN_OPTIONS");
    variaveis.insert("ASAN_OPTIONS",
                     (asan.isEmpty() ? asan : asan + u':') + "verify_asan_link_order=0");

    Executar(programa, variaveis);

    EXPECT_EQ(Aplicadas(programa), QStringList({"Financeiro=1", "Relatorios=1", "Esquemas=1"}));
    EXPECT_EQ(programa.Arquivo("SchemasNFe/cte.xsd"), "<cte/>");
    const QList<ChamadaDescarga> chamadas = LerRegistroDescargas(registro);
    const QString pasta = QDir(programa.Pasta()).canonicalPath();
    const QString esquemas = pasta + "/SchemasNFe";
    const qsizetype aplicadas = UltimaRenomeacaoPara(chamadas, pasta + "/update.se");
    ASSERT_GE(aplicadas, 0) << "update.se was not renamed into place";
    EXPECT_TRUE(DescarregadoEntre(chamadas, chamadas[aplicadas].caminho, -1, aplicadas))
        << "update.se's work file was not flushed before its rename";
    EXPECT_TRUE(DescarregadoEntre(chamadas, pasta, aplicadas, chamadas.size()))
        << "update.se's folder was not flushed after its rename";

    const struct {
        QString pasta;
        QStringList arquivos;
    } destinos[] = {
        {pasta, {"Financeiro.exe", "anual.txt", "mensal.txt", "trimestral.txt"}},
        {esquemas, {"nfe.xsd", "cte.xsd"}},
    };
    for (const auto& destino : destinos) {
        qsizetype ultimaNaPasta = -1;
        for (const QString& nome : destino.arquivos) {
            const qsizetype renomeacao =
                UltimaRenomeacaoPara(chamadas, destino.pasta + u'/' + nome);
            ASSERT_GE(renomeacao, 0) << nome.toStdString() << " was not renamed into place";
            EXPECT_TRUE(DescarregadoEntre(chamadas, chamadas[renomeacao].caminho, -1, renomeacao))
                << nome.toStdString() << ": its work file was not flushed before its rename";
            ultimaNaPasta = std::max(ultimaNaPasta, renomeacao);
        }
        EXPECT_TRUE(DescarregadoEntre(chamadas, destino.pasta, ultimaNaPasta, aplicadas))
            << destino.pasta.toStdString()
            << " was not flushed between its last product file and update.se";
    }
    // The archive itself is read back and deleted by the same run: it is never flushed.
    const qsizetype arquivoZip = UltimaRenomeacaoPara(chamadas, pasta + "/Relatorios.zip");
    ASSERT_GE(arquivoZip, 0);
    EXPECT_FALSE(DescarregadoEntre(chamadas, chamadas[arquivoZip].caminho, -1, arquivoZip));
}

} // namespace
