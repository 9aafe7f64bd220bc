// A download that fails on the way is tried again, and resumes where it broke off when the
// server can say the rest belongs to the same file: counted in requests, their headers and the
// file installed, against the scriptable server.
#include "base/log.h"
#include "tests/support/arquivos.h"
#include "tests/support/captura_log.h"
#include "tests/support/portas.h"
#include "tests/update/ambiente_download.h"
#include "update/download_erros_p.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using teste::AmbienteDownload;
using teste::FaixaDoPedido;

const QByteArray kArquivo = teste::DadosDeExemplo(300000);
const QString kEtag = QStringLiteral("ETag: \"v1\"");
const QString kData = QStringLiteral("Last-Modified: Wed, 21 Oct 2026 07:28:00 GMT");

// The file from a server that honours ranges, plus `extra`.
QJsonObject Arquivo(QJsonObject extra = {}) {
    extra.insert(QStringLiteral("corpo"), teste::Base64(kArquivo));
    extra.insert(QStringLiteral("faixas"), true);
    return extra;
}
// The same, cut by a reset after `bytes` of what this answer sends.
QJsonObject Cortado(qint64 bytes, const QStringList& cabecalhos) {
    return Arquivo({{"cabecalhos", QJsonArray::fromStringList(cabecalhos)},
                    {"cortar", bytes},
                    {"fim", "reset"}});
}
QJsonObject Inteiro(const QStringList& cabecalhos) {
    return Arquivo({{"cabecalhos", QJsonArray::fromStringList(cabecalhos)}});
}
QJsonObject Status(const char* linha, const QStringList& cabecalhos = {}) {
    return {{"status", linha},
            {"cabecalhos", QJsonArray::fromStringList(cabecalhos)},
            {"corpo", teste::Base64("pagina de erro")}};
}

// A request with its Range and If-Range lines left out.
QByteArray SemFaixa(const QByteArray& bruto) {
    QByteArray resto;
    for (const QByteArray& linha : bruto.split('\n'))
        if (!linha.startsWith("Range: ") && !linha.startsWith("If-Range: "))
            resto += linha + '\n';
    return resto;
}

// The short limits of these tests, changed by a case where it needs.
LimitesHttp Curtos(const std::function<void(LimitesHttp&)>& ajuste = {}) {
    LimitesHttp limites = teste::SemBombeioPorTempo();
    limites.maximoRetryAfter = 300ms;
    if (ajuste)
        ajuste(limites);
    return limites;
}

struct CasoRetomada {
    const char* nome;
    QList<QJsonObject> respostas;
    QStringList pedidos; // FaixaDoPedido() of each request the server saw, in order
    int tentativas;      // in the download's log line
    // nullopt: the file arrives whole; else the failure's message, always transient or not.
    std::optional<const char*> mensagem = std::nullopt;
    bool transitoria = true;
    LimitesHttp limites = Curtos();
    bool portaFechada = false;
};

void PrintTo(const CasoRetomada& caso, std::ostream* os) {
    *os << caso.nome;
}

class Retomada : public ::testing::TestWithParam<CasoRetomada> {};

TEST_P(Retomada, PedidosEResultado) {
    const CasoRetomada& caso = GetParam();
    AmbienteDownload amb;
    amb.servidor.Rota("/download/a.se", caso.respostas);
    const teste::CapturaLog log(QStringLiteral("morvena.download"));
    const QString url =
        caso.portaFechada
            ? QStringLiteral("http://127.0.0.1:%1/download/").arg(teste::PortaFechada())
            : QString();
    auto cliente = amb.Cliente(caso.limites, url);

    std::optional<ErroDownload> erro;
    try {
        cliente->BaixarArquivo("a.se", "a.se");
    } catch (const ErroDownload& e) {
        erro = e;
    }

    if (caso.mensagem) {
        ASSERT_TRUE(erro);
        EXPECT_STREQ(erro->what(), *caso.mensagem);
        EXPECT_EQ(erro->Transitoria(), caso.transitoria);
        EXPECT_EQ(teste::LerArquivo(amb.Local("a.se")), QByteArray());
    } else {
        EXPECT_FALSE(erro) << erro->what();
        EXPECT_TRUE(teste::LerArquivo(amb.Local("a.se")) == kArquivo);
    }
    const auto pedidos = amb.servidor.Pedidos();
    QStringList faixas;
    for (const auto& pedido : pedidos) {
        faixas << FaixaDoPedido(pedido.bruto);
        // A retry says what the first request said, and only adds its range.
        EXPECT_EQ(SemFaixa(pedido.bruto), SemFaixa(pedidos[0].bruto));
    }
    EXPECT_EQ(faixas, caso.pedidos);
    const QStringList linhas = log.Linhas().filter(QStringLiteral(", tentativas "));
    ASSERT_EQ(linhas.size(), 1) << log.Linhas().join('\n').toStdString();
    EXPECT_TRUE(linhas[0].contains(QStringLiteral(", tentativas %1").arg(caso.tentativas)))
        << linhas[0].toStdString();
}

const QString kReset = QStringLiteral("Socket Error # 10054\r\nConnection reset by peer.");

INSTANTIATE_TEST_SUITE_P(
    Casos, Retomada,
    ::testing::Values(
        CasoRetomada{"ResetComEtagForte",
                     {Cortado(100000, {kEtag}), Inteiro({kEtag})},
                     {"", "bytes=100000-|\"v1\""},
                     2},
        CasoRetomada{"ResetSoComData",
                     {Cortado(100000, {kData}), Inteiro({kData})},
                     {"", "bytes=100000-|Wed, 21 Oct 2026 07:28:00 GMT"},
                     2},
        CasoRetomada{"ResetSemValidador", {Cortado(100000, {}), Inteiro({})}, {"", ""}, 2},
        CasoRetomada{"ResetComEtagFraca",
                     {Cortado(100000, {"ETag: W/\"v1\""}), Inteiro({"ETag: W/\"v1\""})},
                     {"", ""},
                     2},
        CasoRetomada{"503EDepois200",
                     {Status("HTTP/1.1 503 Service Unavailable"), Inteiro({kEtag})},
                     {"", ""},
                     2},
        CasoRetomada{"404UmaVezSo",
                     {Status("HTTP/1.1 404 Not Found")},
                     {""},
                     1,
                     "HTTP/1.1 404 Not Found",
                     false},
        CasoRetomada{"ConexaoRecusadaUmaTentativa",
                     {},
                     {},
                     1,
                     "Socket Error # 10061\r\nConnection refused.",
                     true,
                     Curtos(),
                     true},
        CasoRetomada{"TresSemProgressoFalhamComOUltimoErro",
                     {Status("HTTP/1.1 500 Internal Server Error"),
                      Status("HTTP/1.1 502 Bad Gateway"),
                      {{"antes_status", "fechar"}}},
                     {"", "", ""},
                     3,
                     "Connection Closed Gracefully."},
        // Each try brings 70000 bytes more: four resets, and the fifth try ends the file.
        CasoRetomada{"ProgressoRecomecaAContagem",
                     {Cortado(70000, {kEtag}), Cortado(70000, {kEtag}), Cortado(70000, {kEtag}),
                      Cortado(70000, {kEtag}), Inteiro({kEtag})},
                     {"", "bytes=70000-|\"v1\"", "bytes=140000-|\"v1\"", "bytes=210000-|\"v1\"",
                      "bytes=280000-|\"v1\""},
                     5},
        // Fewer new bytes than progressoMinimo per try are no progress: a server that drips
        // a little before every reset is not tried without end.
        CasoRetomada{"PoucosBytesPorTentativaNaoSaoProgresso",
                     {Cortado(1000, {kEtag})},
                     {"", "bytes=1000-|\"v1\"", "bytes=2000-|\"v1\""},
                     3,
                     "Socket Error # 10054\r\nConnection reset by peer."},
        // The same bytes again are no progress: a server that always cuts at the same place
        // without a validator gets three more tries, not an endless run.
        CasoRetomada{"RecomecosQueNaoPassamDoMesmoPontoNaoSaoProgresso",
                     {Cortado(100000, {})},
                     {"", "", "", ""},
                     4,
                     "Socket Error # 10054\r\nConnection reset by peer."},
        CasoRetomada{"200AoPedidoDeFaixaRecomeca",
                     {Cortado(100000, {kEtag}),
                      {{"corpo", teste::Base64(kArquivo)}, {"cabecalhos", QJsonArray{kEtag}}}},
                     {"", "bytes=100000-|\"v1\""},
                     2},
        CasoRetomada{
            "416Recomeca",
            {Cortado(100000, {kEtag}),
             Status("HTTP/1.1 416 Range Not Satisfiable", {"Content-Range: bytes */300000"}),
             Inteiro({kEtag})},
            {"", "bytes=100000-|\"v1\"", ""},
            3},
        CasoRetomada{"ContentRangeDeOutroPontoRecomeca",
                     {Cortado(100000, {kEtag}),
                      {{"status", "HTTP/1.1 206 Partial Content"},
                       {"cabecalhos", QJsonArray{kEtag, "Content-Range: bytes 5-299999/300000"}},
                       {"corpo", teste::Base64(kArquivo.mid(5))}},
                      Inteiro({kEtag})},
                     {"", "bytes=100000-|\"v1\"", ""},
                     3},
        // The first wait takes the whole budget of the run: nothing is left for a second.
        CasoRetomada{"OrcamentoGastoSemMaisTentativas",
                     {{{"antes_status", "fechar"}}},
                     {"", ""},
                     2,
                     "Connection Closed Gracefully.",
                     true,
                     Curtos([](LimitesHttp& l) {
                         l.variacaoEspera = 0;
                         l.orcamentoRetentativas = l.primeiraEspera;
                     })}),
    [](const auto& info) { return std::string(info.param.nome); });

// Growing waits, and a server's Retry-After honoured up to the limit.
TEST(RetomadaEsperas, CrescemERetryAfterValeAteOLimite) {
    AmbienteDownload amb;
    amb.servidor.Rota(
        "/download/a.se",
        QList<QJsonObject>{
            Status("HTTP/1.1 503 Service Unavailable"), Status("HTTP/1.1 408 Request Timeout"),
            Status("HTTP/1.1 429 Too Many Requests", {"Retry-After: 3600"}), Inteiro({})});
    const teste::CapturaLog log(QStringLiteral("morvena.download"));
    const LimitesHttp limites = Curtos([](LimitesHttp& l) {
        l.variacaoEspera = 0;
        l.tentativasSemProgresso = 4;
    });

    amb.Cliente(limites)->BaixarArquivo("a.se", "a.se");

    EXPECT_EQ(amb.servidor.Pedidos().size(), 4);
    EXPECT_TRUE(teste::LerArquivo(amb.Local("a.se")) == kArquivo);
    QStringList esperas;
    static const QRegularExpression espera(QStringLiteral("nova tentativa em (\\d+) ms"));
    for (const QString& linha : log.Linhas())
        if (const auto m = espera.match(linha); m.hasMatch())
            esperas << m.captured(1);
    EXPECT_EQ(esperas, QStringList({"10", "30", "300"})) << log.Linhas().join('\n').toStdString();
}

// The user-interface thread waits for the next try: the window is pumped all along, never
// left for the whole wait.
TEST(RetomadaEsperas, AJanelaEhBombeadaDuranteAEspera) {
    AmbienteDownload amb;
    amb.servidor.Rota(
        "/download/a.se",
        QList<QJsonObject>{{{"status", "HTTP/1.1 503 Service Unavailable"}}, Inteiro({})});
    LimitesHttp limites = Curtos([](LimitesHttp& l) {
        l.primeiraEspera = 1000ms;
        l.variacaoEspera = 0;
        l.intervaloBombeio = 1ms;
    });

    amb.Cliente(limites)->BaixarArquivo("a.se", "a.se");

    // The 503 has no body: everything before the second answer's first event is the first
    // try's few milliseconds on the socket and the second's wait.
    const QStringList& r = amb.janela.registro;
    const qsizetype inicio = teste::Primeira(r, "maximo:");
    ASSERT_GT(inicio, 0);
    EXPECT_GE(r.mid(0, inicio).count("bombear"), 50) << r.mid(0, inicio).size();
}

// The window's progress runs on over the tries as one transfer of the whole file.
TEST(RetomadaProgresso, UmaBarraDoArquivoInteiroQueNaoVolta) {
    AmbienteDownload amb;
    amb.servidor.Rota("/download/a.se",
                      QList<QJsonObject>{Cortado(100000, {kEtag}), Inteiro({kEtag})});

    amb.Cliente()->BaixarArquivo("a.se", "a.se");

    const QStringList& r = amb.janela.registro;
    // The 206 announces 200000 bytes; its Content-Range, the file's 300000.
    const QStringList maximos = r.filter(QRegularExpression("^maximo:"));
    ASSERT_FALSE(maximos.isEmpty());
    EXPECT_EQ(maximos.count("maximo:300000"), maximos.size()) << maximos.join(' ').toStdString();
    qint64 anterior = -1;
    for (const QString& valor : r.filter(QRegularExpression("^valor:"))) {
        const qint64 v = valor.mid(6).toLongLong();
        EXPECT_GE(v, anterior) << r.join(' ').toStdString();
        anterior = v;
    }
    EXPECT_EQ(anterior, 300000);
    EXPECT_TRUE(r.contains("download:Download em ... 100%"));
    EXPECT_EQ(r.count("status:Finalizando ..."), 1);
}

// The summary line of each download, in the form the run's log is read in.
TEST(RetomadaLog, UmaLinhaPorDownloadSemValorDeCabecalho) {
    AmbienteDownload amb;
    const QString cookie = QStringLiteral("Set-Cookie: sessao=segredo; Path=/");
    amb.servidor.Rota("/download/a.se",
                      QList<QJsonObject>{Cortado(70000, {kEtag, cookie}), Cortado(70000, {kEtag}),
                                         Inteiro({kEtag})});
    amb.servidor.Rota("/download/b.se", Status("HTTP/1.1 404 Not Found"));
    const teste::CapturaLog log(QStringLiteral("morvena.download"));
    auto cliente = amb.Cliente();
    cliente->BaixarArquivo("a.se", "a.se");
    EXPECT_THROW(cliente->BaixarArquivo("b.se", "b.se"), ErroDownload);
    auto semServidor = amb.Cliente(
        Curtos(), QStringLiteral("http://127.0.0.1:%1/download/").arg(teste::PortaFechada()));
    EXPECT_THROW(semServidor->BaixarArquivo("c.se", "c.se"), ErroDownload);

    const QString base = amb.servidor.UrlBase();
    const QStringList resumos = log.Linhas().filter(QStringLiteral(", tentativas "));
    ASSERT_EQ(resumos.size(), 3) << log.Linhas().join('\n').toStdString();
    const QStringList esperados{
        QStringLiteral("^info download %1a\\.se: status 206, 300000 bytes, \\d+ ms, tentativas 3, "
                       "retomado em 70000, 140000$")
            .arg(QRegularExpression::escape(base)),
        QStringLiteral("^warning download %1b\\.se: status 404, 0 bytes, \\d+ ms, tentativas 1 — "
                       "HTTP/1\\.1 404 Not Found$")
            .arg(QRegularExpression::escape(base)),
        QStringLiteral("^warning download http://127\\.0\\.0\\.1:\\d+/download/c\\.se: status 0, "
                       "0 bytes, \\d+ ms, tentativas 1 — Socket Error # 10061 Connection "
                       "refused\\.$")};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(QRegularExpression(esperados[i]).match(resumos[i]).hasMatch())
            << resumos[i].toStdString();
    const QStringList retentativas = log.Linhas().filter(QStringLiteral("nova tentativa"));
    ASSERT_EQ(retentativas.size(), 2);
    EXPECT_TRUE(retentativas[0].startsWith(
        QStringLiteral("info download %1a.se: tentativa 1 falhou (Socket Error # 10054 Connection "
                       "reset by peer.); nova tentativa em ")
            .arg(base)))
        << retentativas[0].toStdString();
    EXPECT_TRUE(retentativas[1].endsWith(QStringLiteral("retomando em 140000")))
        << retentativas[1].toStdString();
    for (const QString& linha : log.Linhas()) {
        EXPECT_FALSE(linha.contains(QStringLiteral("segredo"))) << linha.toStdString();
        EXPECT_FALSE(linha.contains(QStringLiteral("v1"))) << linha.toStdString();
    }
}

} // namespace
