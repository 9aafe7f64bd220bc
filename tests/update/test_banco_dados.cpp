#include "tests/support/mariadb_teste.h"
#include "tests/support/portas.h"
#include "tests/support/tabela_versao.h"
#include "update/banco_dados.h"

#include <chrono>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <vector>

using namespace std::chrono_literals;
using ::testing::HasSubstr;

namespace {

TEST(ConexaoBanco, LeCadaTipoDeColunaComNulosEUtf8) {
    teste::ExecutarSql({
        QStringLiteral("drop table if exists tipos"),
        QStringLiteral("create table tipos (a tinyint, b smallint, c mediumint, d int, "
                       "e bigint, f bigint unsigned, g decimal(5,2), h varchar(10), i text, "
                       "j int) character set utf8mb4"),
    });
    ConexaoBanco conexao(teste::BancoDeTeste());
    const ResultadoConsulta insercao = conexao.Consultar(
        QStringLiteral("insert into tipos values (-1, -300, -70000, 2147483647, "
                       "-9223372036854775808, 18446744073709551615, 1.50, 'Ação😀', "
                       "'linha\\nnova', null), (null, 0, 0, 0, 0, 0, 0, '', '', 7)"));
    EXPECT_TRUE(insercao.colunas.isEmpty());

    const ResultadoConsulta r = conexao.Consultar(QStringLiteral("select * from tipos"));

    QStringList nomes;
    QList<bool> inteiros;
    for (const ColunaResultado& coluna : r.colunas) {
        nomes << coluna.nome;
        inteiros << coluna.inteiro;
    }
    EXPECT_EQ(nomes, QStringList({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}));
    EXPECT_EQ(inteiros,
              QList<bool>({true, true, true, true, true, false, false, false, false, true}));
    EXPECT_EQ(r.colunas[7].tamanho, 10); // characters, not utf8mb4 bytes
    ASSERT_EQ(r.linhas.size(), 2);
    const QList<QVariant> esperada{qlonglong(-1),
                                   qlonglong(-300),
                                   qlonglong(-70000),
                                   qlonglong(2147483647),
                                   qlonglong(std::numeric_limits<qlonglong>::min()),
                                   QStringLiteral("18446744073709551615"),
                                   QStringLiteral("1.50"),
                                   QStringLiteral("Ação😀"),
                                   QStringLiteral("linha\nnova"),
                                   QVariant()};
    EXPECT_EQ(r.linhas[0], esperada);
    for (const QVariant& valor : r.linhas[0])
        EXPECT_TRUE(valor.isNull() || valor.typeId() == QMetaType::LongLong ||
                    valor.typeId() == QMetaType::QString);
    EXPECT_TRUE(r.linhas[1][0].isNull());
    EXPECT_EQ(r.linhas[1][7], QString());
    EXPECT_FALSE(r.linhas[1][7].isNull()); // an empty text is not a null
}

// The configured limits are in force, each shown by its own error: a silence longer than the
// read limit loses the connection, as the library always did; a deadline ends the work however
// long the read limit is, and says so. A statement that outlived both would succeed instead.
// Either way the server may well answer a later try.
struct CasoLimite {
    const char* nome;
    LimitesBanco limites;
    std::optional<std::chrono::milliseconds> prazo;
    int codigo;
    const char* mensagem;

    friend void PrintTo(const CasoLimite& caso, std::ostream* saida) { *saida << caso.nome; }
};

class LimitesDaConsulta : public ::testing::TestWithParam<CasoLimite> {};

TEST_P(LimitesDaConsulta, EncerramAConsultaCadaUmComSeuErro) {
    const CasoLimite& caso = GetParam();
    std::optional<PrazoBanco> prazo;
    if (caso.prazo)
        prazo = PrazoBanco::APartirDeAgora(*caso.prazo);
    ConexaoBanco conexao(teste::BancoDeTeste(), caso.limites, prazo);
    try {
        conexao.Consultar(QStringLiteral("select sleep(20)"));
        ADD_FAILURE() << "the query outlived its limits";
    } catch (const ErroBanco& erro) {
        EXPECT_EQ(erro.codigo(), caso.codigo) << erro.what();
        EXPECT_THAT(erro.what(), HasSubstr(caso.mensagem));
        EXPECT_TRUE(erro.Transitoria());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, LimitesDaConsulta,
    ::testing::Values(CasoLimite{"LimiteDeLeituraSemPrazo",
                                 {10s, 1s},
                                 std::nullopt,
                                 2013, // CR_SERVER_LOST
                                 "Falha ao executar a consulta: Lost connection"},
                      CasoLimite{"LimiteDeLeituraAntesDoPrazo",
                                 {10s, 1s},
                                 60s,
                                 2013,
                                 "Falha ao executar a consulta: Lost connection"},
                      CasoLimite{
                          "PrazoAntesDoLimiteDeLeitura",
                          {10s, 60s},
                          2s,
                          ErroBanco::kPrazoEsgotado,
                          "Falha ao executar a consulta: o banco de dados não respondeu dentro do "
                          "limite de 2 s ("}),
    [](const auto& info) { return std::string(info.param.nome); });

// The TCP connection and the server's greeting are both waited for under the connect limit:
// waited for under the long read limit, either would last until the deadline and end with the
// deadline's error instead.
enum class Silencio { ConexaoNuncaAceita, SaudacaoNuncaVem };

struct CasoSilencio {
    const char* nome;
    Silencio silencio;
    int codigo;
    const char* mensagem;

    friend void PrintTo(const CasoSilencio& caso, std::ostream* saida) { *saida << caso.nome; }
};

class ServidorSilencioso : public ::testing::TestWithParam<CasoSilencio> {};

TEST_P(ServidorSilencioso, FalhaNoLimiteDeConexaoAntesDoPrazo) {
    const CasoSilencio& caso = GetParam();
    std::optional<teste::ServidorLotado> lotado;
    std::optional<teste::ServidorMudo> mudo;
    ConfiguracaoBanco implantacao = teste::BancoDeTeste();
    implantacao.porta = caso.silencio == Silencio::ConexaoNuncaAceita ? lotado.emplace().porta()
                                                                      : mudo.emplace().porta();
    try {
        ConexaoBanco conexao(implantacao, LimitesBanco{2s, 60s}, PrazoBanco::APartirDeAgora(30s));
        ADD_FAILURE() << "connected to a server that never answers";
    } catch (const ErroBanco& erro) {
        EXPECT_EQ(erro.codigo(), caso.codigo) << erro.what();
        EXPECT_THAT(erro.what(), HasSubstr(caso.mensagem));
        EXPECT_TRUE(erro.Transitoria());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ServidorSilencioso,
    ::testing::Values(
        CasoSilencio{"ConexaoNuncaAceita", Silencio::ConexaoNuncaAceita,
                     2002, // CR_CONNECTION_ERROR
                     "Falha ao conectar ao banco de dados: Can't connect to server on "
                     "'127.0.0.1'"},
        CasoSilencio{"SaudacaoNuncaVem", Silencio::SaudacaoNuncaVem,
                     2013, // CR_SERVER_LOST
                     "Falha ao conectar ao banco de dados: Lost connection to server at "
                     "'handshake"}),
    [](const auto& info) { return std::string(info.param.nome); });

// The launcher's password is baked into the program, so anyone can read it: its account may
// read versao and change nothing at all.
struct CasoEscrita {
    const char* nome;
    const char* sql;
};

void PrintTo(const CasoEscrita& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class ContaDoLauncher : public ::testing::TestWithParam<CasoEscrita> {};

TEST_P(ContaDoLauncher, LeVersaoMasOServidorRecusaQualquerEscrita) {
    teste::RecriarTabelaVersao(teste::BancoDeTeste());
    teste::PublicarLinha(teste::BancoDeTeste(), QStringLiteral("Novo"), QStringLiteral("2"),
                         QStringLiteral("Novo.exe"), QStringLiteral("Aplicacao"));
    ConexaoBanco launcher(teste::BancoDoLauncherDeTeste());
    const QString ler = QStringLiteral("select arquivo, versao from versao");
    ASSERT_EQ(launcher.Consultar(ler).linhas.size(), 1);

    try {
        launcher.Consultar(QString::fromUtf8(GetParam().sql));
        ADD_FAILURE() << "o servidor aceitou: " << GetParam().sql;
    } catch (const ErroBanco& erro) {
        EXPECT_THAT(erro.what(), HasSubstr("command denied to user 'tarvix1'"));
        EXPECT_FALSE(erro.Transitoria());
    }

    const QList<QVariant> esperada{QStringLiteral("Novo"), QStringLiteral("2")};
    EXPECT_EQ(ConexaoBanco(teste::BancoDeTeste()).Consultar(ler).linhas,
              QList<QList<QVariant>>{esperada});
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ContaDoLauncher,
    ::testing::Values(CasoEscrita{"Insert",
                                  "insert into versao (arquivo, versao) values ('Mal', '9')"},
                      CasoEscrita{"Update", "update versao set versao = '9'"},
                      CasoEscrita{"Delete", "delete from versao"},
                      CasoEscrita{"Drop", "drop table versao"},
                      CasoEscrita{"CriarOutraTabela", "create table outra (a int)"}),
    [](const auto& info) { return std::string(info.param.nome); });

} // namespace
