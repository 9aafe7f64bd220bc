#include "base/erros.h"
#include "publish/publicacao_nomes.h"
#include "tests/support/casos_nomes.h"
#include "update/pasta_programa.h"

#include <QMap>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

struct Mapeamento {
    QString nome;
    bool pasta;
    QString arquivo, path, download;
};

// The row must bring the file back under its own name through the launcher's own rules, and
// its download name must be the name before the last dot, whatever dots come earlier.
TEST(NomesPublicados, OLauncherReinstalaOMesmoNome) {
    const Mapeamento casos[] = {
        {"Financeiro.exe", false, "Financeiro", "Financeiro.exe", "Financeiro.se"},
        {"LEIAME", false, "LEIAME", "LEIAME", "LEIAME.se"},
        {"Modulo.v2.dll", false, "Modulo.v2.dll", "", "Modulo.v2.se"},
        {"nfe_v4.00.xsd", false, "nfe_v4.00.xsd", "", "nfe_v4.00.se"},
        {"Relatório Anual.pdf", false, "Relatório Anual", "Relatório Anual.pdf",
         "Relatório Anual.se"},
        {"Relatorios", true, "Relatorios", "Relatorios.zip", "Relatorios.se"},
        {"Relatorios.2024", true, "Relatorios.2024", "Relatorios.2024.zip", "Relatorios.se"},
    };
    for (const Mapeamento& caso : casos) {
        SCOPED_TRACE(caso.nome.toStdString());
        const NomesPublicados nomes =
            caso.pasta ? NomesDaPasta(caso.nome) : NomesDoArquivo(caso.nome);
        EXPECT_EQ(nomes.arquivo, caso.arquivo);
        EXPECT_EQ(nomes.path, caso.path);
        EXPECT_EQ(NomeBase(nomes.arquivo) + ".se", caso.download);
        EXPECT_EQ(nomes.arquivo + ExtensaoPath(nomes.path),
                  caso.pasta ? caso.nome + ".zip" : caso.nome);
        EXPECT_EQ(ExtensaoPath(nomes.path) == ".zip", caso.pasta);
    }
}

// The launcher's own table of names: whatever it refuses, the publisher refuses too, and says
// why.
TEST(NomesPublicados, RecusaOsNomesQueOLauncherRecusa) {
    const QMap<RecusaNome, QString> motivos{
        {RecusaNome::Vazio, "sairia da pasta"},
        {RecusaNome::Caractere, "caractere que o Windows não aceita"},
        {RecusaNome::Dispositivo, "reserva esse nome para um dispositivo"},
        {RecusaNome::PontoOuEspacoFinal, "terminado em ponto ou espaço"},
    };
    for (const teste::CasoNome& caso : teste::CasosDeNomes()) {
        SCOPED_TRACE(caso.nome.toUtf8().toPercentEncoding(" .$").toStdString());
        for (const bool pasta : {false, true}) {
            try {
                pasta ? NomesDaPasta(caso.nome) : NomesDoArquivo(caso.nome);
                EXPECT_EQ(caso.recusa, RecusaNome::Nenhuma) << "aceito";
            } catch (const Erro& erro) {
                EXPECT_THAT(erro.what(),
                            testing::HasSubstr(motivos.value(caso.recusa).toStdString()));
            }
        }
    }
}

TEST(NomesPublicados, RecusaNomesSemDownloadOuLongos) {
    for (const QString nome : {".exe", ".oculto"})
        EXPECT_THROW(NomesDoArquivo(nome), Erro) << nome.toStdString();
    EXPECT_THROW(NomesDoArquivo(QString(101, u'a') + ".exe"), Erro);
    EXPECT_NO_THROW(NomesDoArquivo(QString(100, u'a') + ".exe"));
    EXPECT_THROW(NomesDaPasta(QString(101, u'a')), Erro);
}

TEST(NomesPublicados, SoOsDiretoriosQueOLauncherInstala) {
    EXPECT_TRUE(DiretorioConhecido("Aplicacao"));
    EXPECT_TRUE(DiretorioConhecido("SchemasNFe"));
    for (const char* outro : {"aplicacao", "SCHEMASNFE", "", "Aplicacao/", "../Aplicacao"})
        EXPECT_FALSE(DiretorioConhecido(outro)) << outro;
}

} // namespace
