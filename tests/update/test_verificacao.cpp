/*
 * Tests how the launcher decides whether to offer an update. Remote version rows are matched
 * against the applied table by arquivo and versao, a question goes through a fake window only when
 * some installable row changed, and the user's answer is returned. Tabela builds both tables from
 * (arquivo, versao) pairs over CamposVersao. Other tests cover an applied table missing a required
 * field, which rows are offered at all judging by their names, and rows given up after repeated
 * failed installations until their versao changes.
 */
#include "tests/support/janela_falsa.h"
#include "update/verificacao_p.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <vector>

namespace {

using namespace campos_versao;

// (arquivo, versao) pairs; a null std::optional stands for a NULL arquivo.
using Par = std::pair<std::optional<const char*>, const char*>;

// Builds a table with the standard fields, numbering ids from 1. Every row gets path "x.exe" and
// diretorio "Aplicacao", so cases differ only in arquivo and versao.
TabelaVersoes Tabela(const std::vector<Par>& pares) {
    TabelaVersoes tabela;
    tabela.campos = CamposVersao();
    qlonglong id = 1;
    for (const auto& [arquivo, versao] : pares) {
        // A null optional becomes an invalid QVariant, which is how a NULL arquivo is represented.
        const QVariant nome = arquivo ? QVariant(QString::fromUtf8(*arquivo)) : QVariant();
        tabela.linhas.append({id++, nome, QString::fromUtf8(versao), QStringLiteral("x.exe"),
                              QStringLiteral("Aplicacao")});
    }
    return tabela;
}

struct CasoVerificacao {
    const char* nome;
    std::vector<Par> remotas;
    std::vector<Par> aplicadas;
    // When this is empty, no question may be asked and the result must be false.
    std::optional<bool> resposta; // the user's answer, when a question is expected
};

class Verificacao : public ::testing::TestWithParam<CasoVerificacao> {};

TEST_P(Verificacao, PerguntaSoQuandoAlgoMudouEDevolveAResposta) {
    const CasoVerificacao& caso = GetParam();
    teste::JanelaFalsa janela;
    // The fake window gives this queued value as the answer to the one question expected.
    if (caso.resposta)
        janela.respostas.push_back(*caso.resposta);

    const TabelaVersoes aplicadas = Tabela(caso.aplicadas);
    // With no recorded failures passed in, only the two tables decide.
    const bool resultado = VerificarAtualizacao(LinhasDaTabela(Tabela(caso.remotas)),
                                                IndiceAplicadas(aplicadas), {}, janela);

    if (caso.resposta) {
        EXPECT_EQ(resultado, *caso.resposta);
        // The window must log exactly these two entries, in this order. Any extra call to it fails
        // the comparison.
        const QStringList esperado{QStringLiteral("download:..."),
                                   QStringLiteral("perguntar:I:Atualização do Morvena Disponível")};
        EXPECT_EQ(janela.registro, esperado);
    } else {
        EXPECT_FALSE(resultado);
        EXPECT_TRUE(janela.registro.isEmpty()) << janela.registro.join(u'|').toStdString();
    }
}

// Arquivo is matched ignoring case, accents included, and a remote name may match the start of an
// applied one, but an exact name wins over an earlier prefix. Versao is compared with case. An
// applied row with a NULL arquivo matches nothing. Asking returns the answer, even when that
// answer is false.
INSTANTIATE_TEST_SUITE_P(
    Casos, Verificacao,
    ::testing::Values(
        CasoVerificacao{"TabelasIguais",
                        {{"Financeiro", "1.0"}, {"SchemasNFe", "7"}},
                        {{"Financeiro", "1.0"}, {"SchemasNFe", "7"}},
                        std::nullopt},
        CasoVerificacao{"InicioDeUmaAplicadaEmOutraCaixa",
                        {{"FINANC", "1.0"}},
                        {{"Financeiro", "1.0"}},
                        std::nullopt},
        CasoVerificacao{
            "AcentosSemDiferencaDeCaixa", {{"RELATÓRIO", "2"}}, {{"relatório", "2"}}, std::nullopt},
        CasoVerificacao{
            "VersaoDifereSoNaCaixa", {{"Financeiro", "1.0a"}}, {{"Financeiro", "1.0A"}}, true},
        CasoVerificacao{"TabelaRemotaVazia", {}, {{"Financeiro", "1.0"}}, std::nullopt},
        CasoVerificacao{"AplicadasSemLinhas", {{"Financeiro", "1.0"}}, {}, false},
        CasoVerificacao{"NovaLinhaRemota",
                        {{"Financeiro", "1.0"}, {"Boletos", "1"}},
                        {{"Financeiro", "1.0"}},
                        true},
        CasoVerificacao{
            "AplicadaSemNomeNaoCasa", {{"Financeiro", "1"}}, {{std::nullopt, "1"}}, true},
        CasoVerificacao{"ExatoPreferidoAoPrefixoAnterior",
                        {{"Financeiro", "2.0"}},
                        {{"FinanceiroRelatorios", "1.0"}, {"Financeiro", "2.0"}},
                        std::nullopt},
        CasoVerificacao{"MudancaDepoisDeLinhasIguais",
                        {{"Financeiro", "1.0"}, {"Boletos", "3"}},
                        {{"Financeiro", "1.0"}, {"Boletos", "2"}},
                        false},
        // Rows that can never install are new at every start: they must not ask.
        CasoVerificacao{
            "SoMudaramLinhasQueNuncaInstalam",
            {{"Financeiro", "1.0"}, {std::nullopt, "1"}, {"", "1"}, {"../fora", "1"}, {"NUL", "1"}},
            {{"Financeiro", "1.0"}},
            std::nullopt}),
    [](const auto& info) { return std::string(info.param.nome); });

// campos[2] is versao and campos[1] is arquivo, following the order of the values Tabela appends
// to each row.
TEST(Verificacao, TabelaAplicadaSemOsCamposNecessariosEhUmErroClaro) {
    TabelaVersoes semVersao = Tabela({{"Financeiro", "1"}});
    semVersao.campos[2].nome = QStringLiteral("versão_antiga");
    EXPECT_THROW(IndiceAplicadas{semVersao}, Erro);
    // Its index would match nothing, and every row would count as new.
    TabelaVersoes semArquivo = Tabela({{"Financeiro", "1"}});
    semArquivo.campos[1].nome = QStringLiteral("nome");
    // This uses try/catch instead of EXPECT_THROW so the whole message can be compared, not just
    // the exception type.
    try {
        const IndiceAplicadas indice(semArquivo);
        FAIL() << "no error";
    } catch (const Erro& erro) {
        EXPECT_STREQ(erro.what(), "A tabela de versões não tem o campo \"arquivo\"");
    }
}

struct CasoOferecida {
    const char* nome;
    const char* arquivo; // nullptr: NULL
    const char* path;
    const char* diretorio;
    bool oferecida;

    friend void PrintTo(const CasoOferecida& caso, std::ostream* saida) { *saida << caso.nome; }
};

class NomesDaLinhaOferecida : public ::testing::TestWithParam<CasoOferecida> {};

TEST_P(NomesDaLinhaOferecida, SoLinhasCujosNomesPodemSerInstalados) {
    const CasoOferecida& caso = GetParam();
    TabelaVersoes tabela;
    tabela.campos = CamposVersao();
    const auto texto = [](const char* valor) {
        return valor ? QVariant(QString::fromUtf8(valor)) : QVariant();
    };
    // One row with id 1 and versao "1". Only its arquivo, path and diretorio change between cases.
    tabela.linhas.append({qlonglong(1), texto(caso.arquivo), QStringLiteral("1"), texto(caso.path),
                          texto(caso.diretorio)});
    // No failures are passed in, so only the row's names decide whether it is offered.
    EXPECT_EQ(LinhaOferecida(LinhasDaTabela(tabela)[0], {}), caso.oferecida);
}

// Path may hold a subfolder or be null. Arquivo and diretorio must be non-empty and stay inside
// the folder, and the resulting name must be allowed.
INSTANTIATE_TEST_SUITE_P(
    Casos, NomesDaLinhaOferecida,
    ::testing::Values(
        CasoOferecida{"Executavel", "Financeiro", "Financeiro.exe", "Aplicacao", true},
        CasoOferecida{"SubpastaNoPath", "Esquema", "a/b.xsd", "SchemasNFe", true},
        // No extension: installed as "Leiame".
        CasoOferecida{"PathNulo", "Leiame", nullptr, "Aplicacao", true},
        CasoOferecida{"ArquivoNulo", nullptr, "x.exe", "Aplicacao", false},
        CasoOferecida{"ArquivoVazio", "", "x.exe", "Aplicacao", false},
        CasoOferecida{"ArquivoSaiDaPasta", "../fora", "x.exe", "Aplicacao", false},
        CasoOferecida{"DiretorioSaiDaPasta", "Financeiro", "x.exe", "../..", false},
        CasoOferecida{"DiretorioVazio", "Financeiro", "x.exe", "", false},
        // The installed name is unsafe.
        CasoOferecida{"NomeInstaladoInseguro", "Financeiro", "x.ex?", "Aplicacao", false},
        CasoOferecida{"NomeReservado", "CON", "x.txt", "Aplicacao", false}),
    [](const auto& info) { return std::string(info.param.nome); });

// A row whose installation failed too often with its versao asks no more, until that changes.
TEST(LinhaOferecida, NaoEhLinhaDesistidaNaSuaVersao) {
    // Financeiro changed from 1 to 2; Boletos did not.
    const QList<LinhaVersao> remotas =
        LinhasDaTabela(Tabela({{"Financeiro", "2"}, {"Boletos", "2"}}));
    const TabelaVersoes aplicadas = Tabela({{"Financeiro", "1"}, {"Boletos", "2"}});
    FalhasInstalacao falhas;
    // kTentativas failed installations of Financeiro 2 make that row given up in that versao.
    for (int vez = 0; vez < FalhasInstalacao::kTentativas; ++vez)
        falhas.Registrar(remotas[0], false);
    teste::JanelaFalsa janela;

    EXPECT_FALSE(LinhaOferecida(remotas[0], falhas));
    // With the only changed row given up, nothing is asked and the result is false.
    EXPECT_FALSE(VerificarAtualizacao(remotas, IndiceAplicadas(aplicadas), falhas, janela));
    EXPECT_TRUE(janela.registro.isEmpty()) << janela.registro.join(u'|').toStdString();

    const QList<LinhaVersao> novaVersao =
        LinhasDaTabela(Tabela({{"Financeiro", "3"}, {"Boletos", "2"}}));
    // A new versao of the same row is wanted again despite the failures recorded for the old one.
    EXPECT_TRUE(LinhaAObter(novaVersao[0], IndiceAplicadas(aplicadas), falhas));
}

} // namespace
