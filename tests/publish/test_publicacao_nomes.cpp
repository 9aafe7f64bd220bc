/*
 * Checks how the publisher turns a file or folder name into the row's arquivo and path and its
 * download name, using the launcher's NomeBase and ExtensaoPath to prove the launcher reinstalls
 * the same name. It also runs the launcher's table of refused names through the publisher,
 * expecting the same refusal with a reason, and checks the length limit and the two known
 * directories.
 */
#include "base/erros.h"
#include "publish/publicacao_nomes.h"
#include "tests/support/casos_nomes.h"
#include "update/pasta_programa.h"

#include <QMap>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// One case: the name as given, whether it is a folder, and the arquivo, path and download name
// expected; PrintTo labels failures with caso.
struct Mapeamento {
    const char* caso;
    QString nome;
    bool pasta;
    QString arquivo, path, download;

    friend void PrintTo(const Mapeamento& caso, std::ostream* saida) { *saida << caso.caso; }
};

class NomesDaLinhaPublicada : public ::testing::TestWithParam<Mapeamento> {};

// The row must bring the file back under its own name through the launcher's own rules, and
// its download name must be the name before the last dot, whatever dots come earlier.
TEST_P(NomesDaLinhaPublicada, OLauncherReinstalaOMesmoNome) {
    const Mapeamento& caso = GetParam();
    const NomesPublicados nomes = caso.pasta ? NomesDaPasta(caso.nome) : NomesDoArquivo(caso.nome);
    EXPECT_EQ(nomes.arquivo, caso.arquivo);
    EXPECT_EQ(nomes.path, caso.path);
    EXPECT_EQ(NomeBase(nomes.arquivo) + ".se", caso.download);
    // Joining arquivo with the path's extension gives back the name, and a folder comes back as
    // its zip: Financeiro plus .exe is Financeiro.exe, while Modulo.v2.dll keeps the whole name in
    // arquivo with an empty path, so nothing is added.
    EXPECT_EQ(nomes.arquivo + ExtensaoPath(nomes.path),
              caso.pasta ? caso.nome + ".zip" : caso.nome);
    EXPECT_EQ(ExtensaoPath(nomes.path) == ".zip", caso.pasta);
}

// Files with one dot split into arquivo and path, files with more keep the whole name in arquivo
// and an empty path, and folders keep their name and add .zip to path; the download drops what
// follows the last dot of arquivo, so the folder Relatorios.2024 downloads as Relatorios.se.
INSTANTIATE_TEST_SUITE_P(
    Casos, NomesDaLinhaPublicada,
    ::testing::Values(
        Mapeamento{"Executavel", "Financeiro.exe", false, "Financeiro", "Financeiro.exe",
                   "Financeiro.se"},
        Mapeamento{"SemExtensao", "LEIAME", false, "LEIAME", "LEIAME", "LEIAME.se"},
        Mapeamento{"PontoAntesDaExtensao", "Modulo.v2.dll", false, "Modulo.v2.dll", "",
                   "Modulo.v2.se"},
        Mapeamento{"VariosPontos", "nfe_v4.00.xsd", false, "nfe_v4.00.xsd", "", "nfe_v4.00.se"},
        Mapeamento{"AcentoEEspaco", "Relatório Anual.pdf", false, "Relatório Anual",
                   "Relatório Anual.pdf", "Relatório Anual.se"},
        Mapeamento{"Pasta", "Relatorios", true, "Relatorios", "Relatorios.zip", "Relatorios.se"},
        Mapeamento{"PastaComPonto", "Relatorios.2024", true, "Relatorios.2024",
                   "Relatorios.2024.zip", "Relatorios.se"}),
    [](const auto& info) { return std::string(info.param.caso); });

class NomesQueOLauncherRecusa : public ::testing::TestWithParam<teste::CasoNome> {};

// The names of the launcher's own table that it refuses; the publisher may refuse more, for
// reasons of its own, so the names the launcher accepts say nothing here.
QList<teste::CasoNome> RecusadosPeloLauncher() {
    QList<teste::CasoNome> recusados;
    for (const teste::CasoNome& caso : teste::CasosDeNomes())
        if (caso.recusa != RecusaNome::Nenhuma)
            recusados.append(caso);
    return recusados;
}

// Whatever the launcher refuses, the publisher refuses too, and says why.
TEST_P(NomesQueOLauncherRecusa, OPublicadorRecusaEDizPorque) {
    // Expected part of each refusal's message; a reason added to the launcher's table without an
    // entry here fails the assertion instead of passing unchecked.
    const QMap<RecusaNome, QString> motivos{
        {RecusaNome::Vazio, "sairia da pasta"},
        {RecusaNome::Caractere, "caractere que o Windows não aceita"},
        {RecusaNome::Dispositivo, "reserva esse nome para um dispositivo"},
        {RecusaNome::PontoOuEspacoFinal, "terminado em ponto ou espaço"},
    };
    const teste::CasoNome& caso = GetParam();
    ASSERT_TRUE(motivos.contains(caso.recusa));
    for (const bool pasta : {false, true}) {
        try {
            // Each name is tried as a file and as a folder; only Erro is caught, so any other
            // exception still fails the test.
            pasta ? NomesDaPasta(caso.nome) : NomesDoArquivo(caso.nome);
            ADD_FAILURE() << (pasta ? "pasta" : "arquivo") << " aceito";
        } catch (const Erro& erro) {
            EXPECT_THAT(erro.what(), testing::HasSubstr(motivos.value(caso.recusa).toStdString()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Casos, NomesQueOLauncherRecusa,
                         ::testing::ValuesIn(RecusadosPeloLauncher()),
                         [](const auto& info) { return std::string(info.param.caso); });

// A name made only of an extension has nothing to download under. A hundred a's plus .exe, 104
// characters in all, passes while 101 a's plus .exe fail, so the limit is not on the whole name's
// length.
TEST(NomesPublicados, RecusaNomesSemDownloadOuLongos) {
    for (const QString nome : {".exe", ".oculto"})
        EXPECT_THROW(NomesDoArquivo(nome), Erro) << nome.toStdString();
    EXPECT_THROW(NomesDoArquivo(QString(101, u'a') + ".exe"), Erro);
    EXPECT_NO_THROW(NomesDoArquivo(QString(100, u'a') + ".exe"));
    EXPECT_THROW(NomesDaPasta(QString(101, u'a')), Erro);
}

// The match is exact and case-sensitive; a trailing slash or a climbing path is not a directory
// name.
TEST(NomesPublicados, SoOsDiretoriosQueOLauncherInstala) {
    EXPECT_TRUE(DiretorioConhecido("Aplicacao"));
    EXPECT_TRUE(DiretorioConhecido("SchemasNFe"));
    for (const char* outro : {"aplicacao", "SCHEMASNFE", "", "Aplicacao/", "../Aplicacao"})
        EXPECT_FALSE(DiretorioConhecido(outro)) << outro;
}

} // namespace
