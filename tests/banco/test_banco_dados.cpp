/*
 * Runs ConexaoBanco against the test database server. The tests read every common column type
 * along with nulls and multi-byte text, and check the connect, read and write deadlines handed to
 * the client library. They also time the failures caused by a server that sleeps through a query
 * and by one that accepts a connection and never answers. Cronometrar measures a block with a
 * steady clock, so each time limit can be checked from both sides.
 */
#include "tests/support/mariadb_teste.h"
#include "update/banco_dados.h"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ::testing::HasSubstr;

namespace {

// A steady clock is used so that changes to the wall clock cannot distort the measured time.
template <class F> std::chrono::duration<double> Cronometrar(F&& f) {
    const auto inicio = std::chrono::steady_clock::now();
    f();
    return std::chrono::steady_clock::now() - inicio;
}

TEST(ConexaoBanco, LeCadaTipoDeColunaComNulosEUtf8) {
    teste::ExecutarSql({
        QStringLiteral("drop table if exists tipos"),
        QStringLiteral("create table tipos (a tinyint, b smallint, c mediumint, d int, "
                       "e bigint, f bigint unsigned, g decimal(5,2), h varchar(10), i text, "
                       "j int) character set utf8mb4"),
    });
    ConexaoBanco conexao(teste::ImplantacaoDeTeste());
    const ResultadoConsulta insercao = conexao.Consultar(
        QStringLiteral("insert into tipos values (-1, -300, -70000, 2147483647, "
                       "-9223372036854775808, 18446744073709551615, 1.50, 'Ação😀', "
                       "'linha\\nnova', null), (null, 0, 0, 0, 0, 0, 0, '', '', 7)"));
    // An insert returns no result columns.
    EXPECT_TRUE(insercao.colunas.isEmpty());

    const ResultadoConsulta r = conexao.Consultar(QStringLiteral("select * from tipos"));

    QStringList nomes;
    QList<bool> inteiros;
    for (const ColunaResultado& coluna : r.colunas) {
        nomes << coluna.nome;
        inteiros << coluna.inteiro;
    }
    EXPECT_EQ(nomes, QStringList({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}));
    // Only signed integer columns are flagged as integers. The unsigned bigint is not flagged,
    // since its value 18446744073709551615 exceeds the qlonglong maximum, and like the decimal it
    // comes back as text.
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
    // Every value is null, a qlonglong or a QString; no other variant type is produced.
    for (const QVariant& valor : r.linhas[0])
        EXPECT_TRUE(valor.isNull() || valor.typeId() == QMetaType::LongLong ||
                    valor.typeId() == QMetaType::QString);
    EXPECT_TRUE(r.linhas[1][0].isNull());
    EXPECT_EQ(r.linhas[1][7], QString());
    EXPECT_FALSE(r.linhas[1][7].isNull()); // an empty text is not a null
}

TEST(ConexaoBanco, PrazosChegamABibliotecaComOsPadroesDeDezETrintaSegundos) {
    struct Caso {
        LimitesBanco limites;
        std::chrono::seconds conectar, ler;
    };
    // An empty LimitesBanco falls back to 10 s to connect and 30 s to read, and the write deadline
    // follows the read one in both cases.
    for (const Caso& caso : {Caso{{}, 10s, 30s}, Caso{{2s, 3s}, 2s, 3s}}) {
        ConexaoBanco conexao(teste::ImplantacaoDeTeste(), caso.limites);
        const ConexaoBanco::Prazos prazos = conexao.PrazosEmVigor();
        EXPECT_EQ(prazos.conectar, caso.conectar);
        EXPECT_EQ(prazos.ler, caso.ler);
        EXPECT_EQ(prazos.escrever, caso.ler);
    }
}

TEST(ConexaoBanco, ServidorQueNaoRespondeAConsultaFalhaNoLimiteDeLeitura) {
    ConexaoBanco conexao(teste::ImplantacaoDeTeste(), LimitesBanco{10s, 1s});
    const auto duracao = Cronometrar([&] {
        try {
            // The query sleeps 20 s, far past the 1 s read limit, so the failure must come from
            // the deadline.
            conexao.Consultar(QStringLiteral("select sleep(20)"));
            ADD_FAILURE() << "the query outlived the read limit";
        } catch (const ErroBanco& erro) {
            EXPECT_EQ(erro.codigo(), 2013u) << erro.what(); // CR_SERVER_LOST
            EXPECT_THAT(erro.what(), HasSubstr("Falha ao executar a consulta: Lost connection"));
        }
    });
    // At least about the 1 s limit, and well under the 20 s sleep.
    EXPECT_GE(duracao, 0.9s);
    EXPECT_LT(duracao, 5s);
}

TEST(ConexaoBanco, ServidorQueAceitaENuncaRespondeFalhaNoLimiteDeConexao) {
    // A local server that accepts connections and sends nothing.
    teste::ServidorMudo mudo;
    Implantacao implantacao = teste::ImplantacaoDeTeste();
    implantacao.portaBanco = mudo.porta();
    const auto duracao = Cronometrar([&] {
        try {
            // The greeting is read under the connect limit: a long read limit must not
            // stretch it.
            ConexaoBanco conexao(implantacao, LimitesBanco{2s, 30s});
            ADD_FAILURE() << "connected to a server that never answers";
        } catch (const ErroBanco& erro) {
            EXPECT_EQ(erro.codigo(), 2013u) << erro.what(); // CR_SERVER_LOST
            EXPECT_THAT(erro.what(), HasSubstr("Falha ao conectar ao banco de dados: Lost "
                                               "connection to server at 'handshake"));
        }
    });
    // The call ends near the 2 s connect limit, not the 30 s read limit.
    EXPECT_GE(duracao, 1.5s);
    EXPECT_LT(duracao, 5s);
}

} // namespace
