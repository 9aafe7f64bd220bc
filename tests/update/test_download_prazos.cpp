#include "tests/support/arquivos.h"
#include "tests/update/ambiente_download.h"
#include "update/download_erros_p.h"
#include "update/download_prazos_p.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using teste::AmbienteDownload;
using teste::Resposta;

// The rules on a clock of the test's own: a head of 1 s, a window of 2 s at 1000 bytes/s.
LimitesHttp Regras() {
    LimitesHttp limites;
    limites.cabecalho = 1s;
    limites.semDados = 5s;
    limites.janelaVelocidade = 2s;
    limites.bytesPorSegundoMinimo = 1000;
    return limites;
}

// What reaches the transfer at `ms` after it started: the connection (no line, no bytes), a
// header line or body bytes.
struct Evento {
    int ms;
    QByteArray linha;
    qint64 bytes = 0;
};

const PrazosTransferencia::Instante kInicio{};

// Feeds the events in order and asks for a broken rule every 10 ms: the first instant (ms)
// one was reported, with its words, or nullopt up to `ateMs`.
std::optional<std::pair<int, QString>> PrimeiraViolacao(const std::vector<Evento>& eventos,
                                                        int ateMs) {
    PrazosTransferencia prazos(Regras(), kInicio);
    size_t proximo = 0;
    for (int ms = 0; ms <= ateMs; ms += 10) {
        for (; proximo < eventos.size() && eventos[proximo].ms <= ms; ++proximo) {
            const Evento& e = eventos[proximo];
            const auto quando = kInicio + std::chrono::milliseconds(e.ms);
            if (e.bytes > 0)
                prazos.Corpo(e.bytes, quando);
            else if (e.linha.isNull())
                prazos.Conectou(quando);
            else
                prazos.Cabecalho(e.linha, quando);
        }
        if (auto violacao = prazos.Violacao(kInicio + std::chrono::milliseconds(ms)))
            return std::pair{ms, *violacao};
    }
    return std::nullopt;
}

// Connected at 0, the head complete at 0, then porTique(i) body bytes at each 10 ms tick i.
std::vector<Evento> CorpoPorTique(const std::function<qint64(int)>& porTique, int tiques) {
    std::vector<Evento> eventos{{0, {}}, {0, "HTTP/1.1 200 OK\r\n"}, {0, "\r\n"}};
    for (int i = 0; i < tiques; ++i)
        if (const qint64 bytes = porTique(i))
            eventos.push_back({i * 10, {}, bytes});
    return eventos;
}

TEST(PrazosTransferencia, ATaxaEhJulgadaEmCadaJanelaDepoisQueOCorpoEncheuUma) {
    // Exactly the minimum never fails, whatever slice the window starts in.
    EXPECT_EQ(PrimeiraViolacao(CorpoPorTique([](int) { return 10; }, 1000), 10000), std::nullopt);

    // A tenth under it fails once the body has been arriving for a whole window, not sooner.
    const auto abaixo = PrimeiraViolacao(CorpoPorTique([](int) { return 9; }, 1000), 10000);
    ASSERT_TRUE(abaixo);
    EXPECT_GE(abaixo->first, 2000);
    EXPECT_LE(abaixo->first, 2100);
    EXPECT_TRUE(abaixo->second.contains("1000 bytes/s")) << abaixo->second.toStdString();

    // A fast start does not hide a trickle after it for longer than one window and a slice:
    // an average since the start would take a minute and a half to notice.
    const auto rajada =
        PrimeiraViolacao(CorpoPorTique([](int i) { return i == 0 ? 100000 : 1; }, 10000), 100000);
    ASSERT_TRUE(rajada);
    EXPECT_GT(rajada->first, 2000);
    EXPECT_LE(rajada->first, 2100);

    // Slowing down mid-transfer: 2000 bytes/s for 5 s, then 500 bytes/s.
    const auto queda =
        PrimeiraViolacao(CorpoPorTique([](int i) { return i < 500 ? 20 : 5; }, 2000), 20000);
    ASSERT_TRUE(queda);
    EXPECT_GT(queda->first, 5000 + 1300);
    EXPECT_LE(queda->first, 5000 + 1500);
}

struct CasoCabeca {
    const char* nome;
    std::vector<Evento> eventos;
    std::optional<int> violacaoMs; // when the head's limit is reported
};

void PrintTo(const CasoCabeca& caso, std::ostream* os) {
    *os << caso.nome;
}

class CabecaDaResposta : public ::testing::TestWithParam<CasoCabeca> {};

TEST_P(CabecaDaResposta, DeveChegarInteiraDentroDoSeuLimiteDaConexao) {
    const auto violacao = PrimeiraViolacao(GetParam().eventos, 4000);
    ASSERT_EQ(violacao.has_value(), GetParam().violacaoMs.has_value())
        << (violacao ? violacao->second.toStdString() : "none");
    if (violacao) {
        EXPECT_EQ(violacao->first, *GetParam().violacaoMs);
        EXPECT_TRUE(violacao->second.contains("cabeçalho")) << violacao->second.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, CabecaDaResposta,
    ::testing::Values(
        // A slow connection takes none of the head's time.
        CasoCabeca{"conexao_lenta",
                   {{2500, {}},
                    {2600, "HTTP/1.1 200 OK\r\n"},
                    {3400, "Content-Length: 1\r\n"},
                    {3490, "\r\n"},
                    {3500, {}, 1}},
                   std::nullopt},
        CasoCabeca{"linhas_gotejadas",
                   {{0, {}}, {100, "HTTP/1.1 200 OK\r\n"}, {600, "A: 1\r\n"}, {1100, "B: 2\r\n"}},
                   1000},
        // An interim answer's empty line does not end the head of the final one.
        CasoCabeca{"100_e_depois_lento",
                   {{0, {}},
                    {100, "HTTP/1.1 100 Continue\r\n"},
                    {100, "\r\n"},
                    {900, "HTTP/1.1 200 OK\r\n"},
                    {1200, "\r\n"}},
                   1000}),
    [](const auto& info) { return std::string(info.param.nome); });

// Shortened limits for the transfers against the test server.
LimitesHttp Curtos() {
    LimitesHttp limites = teste::SemBombeioPorTempo();
    limites.cabecalho = 1s;
    limites.semDados = 5s;
    limites.janelaVelocidade = 1s;
    limites.bytesPorSegundoMinimo = 1024;
    return limites;
}

// The download of a.se with the shortened limits: the error it threw, or nullopt.
std::optional<ErroDownload> Baixar(AmbienteDownload& amb) {
    try {
        amb.Cliente(Curtos())->BaixarArquivo("a.se", "a.se");
    } catch (const ErroDownload& e) {
        return e;
    }
    return std::nullopt;
}

TEST(PrazosDownload, LinhasDeCabecalhoGotejadasAlemDoLimiteFalhamODownload) {
    AmbienteDownload amb;
    // Each line well within the silence limit; the head would end after 5 s.
    amb.servidor.Rota("/download/a.se", Resposta("x", {{"gotejar_cabecalhos_ms", 100}}));

    const auto erro = Baixar(amb);

    ASSERT_TRUE(erro);
    EXPECT_STREQ(erro->what(), "Socket Error # 10060\r\nConnection timed out.");
    EXPECT_TRUE(QString::fromStdString(erro->detalheCurl()).contains("cabeçalho"))
        << erro->detalheCurl();
    EXPECT_EQ(teste::LerArquivo(amb.Local("a.se")), QByteArray());
    EXPECT_EQ(teste::Primeira(amb.janela.registro, "maximo:"), -1);
}

class CorpoLento : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpoLento, FalhaComoParadaQualquerQueSejaOStatus) {
    AmbienteDownload amb;
    // A quarter of the minimum, a few bytes every 20 ms: never silent for long, and whole
    // after 8 s.
    amb.servidor.Rota("/download/a.se", Resposta(teste::DadosDeExemplo(2 * 1024),
                                                 {{"status", GetParam()}, {"taxa_bps", 256}}));

    const auto erro = Baixar(amb);

    ASSERT_TRUE(erro);
    EXPECT_STREQ(erro->what(), "Socket Error # 10060\r\nConnection timed out.");
    EXPECT_TRUE(QString::fromStdString(erro->detalheCurl()).contains("1024 bytes/s"))
        << erro->detalheCurl();
    EXPECT_EQ(teste::LerArquivo(amb.Local("a.se")), QByteArray());
    EXPECT_EQ(amb.janela.registro.count("status:Finalizando ..."), 1);
}

INSTANTIATE_TEST_SUITE_P(Status, CorpoLento,
                         ::testing::Values("HTTP/1.1 200 OK", "HTTP/1.1 404 Not Found"));

TEST(PrazosDownload, CorpoAcimaDaTaxaMaisLongoQueUmaJanelaChegaInteiro) {
    AmbienteDownload amb;
    // Twice the minimum for a window and a half: what a plain time limit would cut.
    const QByteArray corpo = teste::DadosDeExemplo(3 * 1024);
    amb.servidor.Rota("/download/a.se", Resposta(corpo, {{"taxa_bps", 2048}}));

    const auto erro = Baixar(amb);

    EXPECT_FALSE(erro) << erro->what() << " " << erro->detalheCurl();
    EXPECT_EQ(teste::LerArquivo(amb.Local("a.se")), corpo);
}

} // namespace
