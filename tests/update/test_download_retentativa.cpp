// The retry rules on their own: which failure earns another try, how long each wait is, and
// what a server's answer says about resuming.
#include "update/download_erros_p.h"
#include "update/download_retentativa_p.h"
#include "update/download_retomada_p.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

const ErroDownload kReset(QStringLiteral("Socket Error # 10054\r\nConnection reset by peer."),
                          CURLE_RECV_ERROR, Natureza::Transitoria);
const ErroDownload k404 = ErroDownload::DoStatus("HTTP/1.1 404 Not Found", 404, {});

LimitesHttp Limites() {
    LimitesHttp limites;
    limites.primeiraEspera = 1000ms;
    limites.esperaSeguinte = 3000ms;
    limites.variacaoEspera = 20;
    return limites;
}

TEST(Retentavel, SoFalhaTransitoriaDepoisDeConectar) {
    EXPECT_TRUE(Retentavel(kReset, true));
    EXPECT_TRUE(Retentavel(ErroDownload::DoStatus("HTTP/1.1 503 x", 503, {}), true));
    // Refused, unreachable, not resolved, or the connect limit: transient, yet offline.
    EXPECT_FALSE(Retentavel(kReset, false));
    EXPECT_FALSE(Retentavel(k404, true));
    EXPECT_FALSE(Retentavel(ErroCorpoExcedido(10), true));
}

TEST(Retentativas, EsperaCresceVariaDentroDaMargemEProgressoRecomecaAContagem) {
    OrcamentoRetentativas orcamento(120s);
    double sorteio = 0.0;
    Retentativas r(Limites(), orcamento, [&] { return sorteio; });

    EXPECT_EQ(r.AposFalha(kReset, true, 0, std::nullopt), milliseconds(800)); // 1 s - 20%
    sorteio = 0.5;
    EXPECT_EQ(r.AposFalha(kReset, true, 0, std::nullopt), milliseconds(3000));
    // The third try in a row without a new byte was the last.
    EXPECT_EQ(r.AposFalha(kReset, true, 0, std::nullopt), std::nullopt);

    Retentativas outra(Limites(), orcamento, [&] { return 0.5; });
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(outra.AposFalha(kReset, true, 100000, std::nullopt), milliseconds(1000)) << i;
    // A few bytes more are no progress: a server that drips them before every stall ends.
    EXPECT_EQ(outra.AposFalha(kReset, true, 300, std::nullopt), milliseconds(1000));
    EXPECT_EQ(outra.AposFalha(kReset, true, 300, std::nullopt), milliseconds(3000));
    EXPECT_EQ(outra.AposFalha(kReset, true, 300, std::nullopt), std::nullopt);
}

TEST(Retentativas, RetryAfterValeAteOMaximoENaoVaria) {
    OrcamentoRetentativas orcamento(120s);
    Retentativas r(Limites(), orcamento, [] { return 0.99; });
    EXPECT_EQ(r.AposFalha(kReset, true, 100000, 7s), milliseconds(7000));
    EXPECT_EQ(r.AposFalha(kReset, true, 100000, 3600s), milliseconds(30000));
}

TEST(Retentativas, EsperasDaExecucaoNaoPassamDoOrcamento) {
    LimitesHttp limites = Limites();
    limites.variacaoEspera = 0;
    OrcamentoRetentativas orcamento(5s);
    Retentativas primeira(limites, orcamento, [] { return 0.0; });
    EXPECT_EQ(primeira.AposFalha(kReset, true, 0, std::nullopt), milliseconds(1000));
    EXPECT_EQ(primeira.AposFalha(kReset, true, 0, std::nullopt), milliseconds(3000));
    // Another download of the same run finds only one second left: its wait does not fit.
    Retentativas segunda(limites, orcamento, [] { return 0.0; });
    EXPECT_EQ(segunda.AposFalha(kReset, true, 0, 2s), std::nullopt);
    EXPECT_EQ(segunda.AposFalha(kReset, true, 100000, std::nullopt), milliseconds(1000));
    EXPECT_EQ(segunda.AposFalha(kReset, true, 100000, std::nullopt), std::nullopt);
}

// A server that sends a little more each time and then stalls: every try is progress, so only
// the time the tries take can end it.
TEST(Retentativas, TentativasAposFalhaGastamOOrcamentoPeloTempoQueDuram) {
    LimitesHttp limites = Limites();
    limites.variacaoEspera = 0;
    OrcamentoRetentativas orcamento(70s);
    std::chrono::steady_clock::time_point agora{};
    Retentativas r(
        limites, orcamento, [] { return 0.5; }, [&] { return agora; });

    agora += 30s; // the first try stalled: not a retry, so not charged
    ASSERT_EQ(r.AposFalha(kReset, true, 100000, std::nullopt), milliseconds(1000));
    agora += 1s + 30s; // the wait, then a retry that stalled after 100 KB
    ASSERT_EQ(r.AposFalha(kReset, true, 100000, std::nullopt), milliseconds(1000));
    agora += 1s + 30s; // 64 s spent: a wait of 1 s still fits...
    ASSERT_EQ(r.AposFalha(kReset, true, 100000, std::nullopt), milliseconds(1000));
    agora += 1s + 30s; // ...and after this try nothing is left
    EXPECT_EQ(r.AposFalha(kReset, true, 100000, std::nullopt), std::nullopt);
    // The run's other downloads find the budget spent too.
    Retentativas outra(
        limites, orcamento, [] { return 0.5; }, [&] { return agora; });
    EXPECT_EQ(outra.AposFalha(kReset, true, 100000, std::nullopt), std::nullopt);
}

struct CasoRetryAfter {
    const char* nome;
    const char* valor;
    std::optional<milliseconds> espera;
};

class RetryAfter : public ::testing::TestWithParam<CasoRetryAfter> {};

TEST_P(RetryAfter, SegundosOuDataHttp) {
    const QDateTime agora(QDate(2026, 12, 13), QTime(6, 0, 0), Qt::UTC);
    EXPECT_EQ(LerRetryAfter(GetParam().valor, agora), GetParam().espera);
}

INSTANTIATE_TEST_SUITE_P(
    Valores, RetryAfter,
    ::testing::Values(CasoRetryAfter{"segundos", "120", milliseconds(120000)},
                      CasoRetryAfter{"zero", "0", milliseconds(0)},
                      CasoRetryAfter{"enorme", "99999999999999999999", milliseconds(999999999000)},
                      CasoRetryAfter{"data", "Sun, 13 Dec 2026 06:00:42 GMT", milliseconds(42000)},
                      CasoRetryAfter{"data_passada", "Sat, 12 Dec 2026 06:00:00 GMT",
                                     milliseconds(0)},
                      CasoRetryAfter{"negativo", "-5", std::nullopt},
                      CasoRetryAfter{"fracao", "1.5", std::nullopt},
                      CasoRetryAfter{"vazio", "", std::nullopt},
                      CasoRetryAfter{"data_sem_gmt", "Sun, 13 Dec 2026 06:00:42", std::nullopt}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(ValidadorRetomada, EtagForteAntesDaDataEFracaNunca) {
    EXPECT_EQ(ValidadorRetomada("\"v1\"", "Wed, 21 Oct 2026 07:28:00 GMT"), "\"v1\"");
    EXPECT_EQ(ValidadorRetomada("W/\"v1\"", "Wed, 21 Oct 2026 07:28:00 GMT"),
              "Wed, 21 Oct 2026 07:28:00 GMT");
    EXPECT_EQ(ValidadorRetomada("W/\"v1\"", ""), "");
    EXPECT_EQ(ValidadorRetomada("", ""), "");
}

struct CasoContentRange {
    const char* nome;
    const char* valor;
    std::optional<FaixaConteudo> faixa;
};

class ContentRange : public ::testing::TestWithParam<CasoContentRange> {};

TEST_P(ContentRange, UmaFaixaCoerenteOuNada) {
    const std::optional<FaixaConteudo> lida = LerContentRange(GetParam().valor);
    ASSERT_EQ(lida.has_value(), GetParam().faixa.has_value());
    if (lida) {
        EXPECT_EQ(lida->primeiro, GetParam().faixa->primeiro);
        EXPECT_EQ(lida->ultimo, GetParam().faixa->ultimo);
        EXPECT_EQ(lida->total, GetParam().faixa->total);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Valores, ContentRange,
    ::testing::Values(
        CasoContentRange{"completa", "bytes 100-299/300", FaixaConteudo{100, 299, 300}},
        CasoContentRange{"total_desconhecido", "bytes 5-9/*", FaixaConteudo{5, 9, -1}},
        CasoContentRange{"alem_do_total", "bytes 100-300/300", std::nullopt},
        CasoContentRange{"invertida", "bytes 9-5/10", std::nullopt},
        CasoContentRange{"insatisfeita", "bytes */300", std::nullopt},
        CasoContentRange{"outra_unidade", "items 0-1/2", std::nullopt},
        CasoContentRange{"varias", "bytes 0-1/2, 3-4", std::nullopt}),
    [](const auto& info) { return std::string(info.param.nome); });

} // namespace
