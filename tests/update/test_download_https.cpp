#include "tests/support/arquivos.h"
#include "tests/support/capturar.h"
#include "tests/update/ambiente_download.h"
#include "update/download_erros_p.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

using teste::AmbienteDownload;
using teste::OpcoesServidorHttp;
using teste::Resposta;

const QString kCertificados = QStringLiteral(MORVENA_PASTA_CERTIFICADOS "/");

// The PEM of the test CA: what a test deployment bakes in as MORVENA_CA_ARQUIVO.
QByteArray AutoridadeDeTeste() {
    return teste::LerArquivo(kCertificados + QStringLiteral("ca.pem"));
}

OpcoesServidorHttp ComCertificado(const QString& nome, quint16 porta = 0) {
    return {porta, kCertificados + nome + QStringLiteral(".pem"),
            kCertificados + nome + QStringLiteral(".key")};
}

std::unique_ptr<ClienteHttp> ClienteHttps(AmbienteDownload& amb, const QString& urlBase,
                                          const QByteArray& autoridades) {
    return std::make_unique<ClienteHttp>(amb.janela, urlBase, amb.pastaPrograma,
                                         teste::SemBombeioPorTempo(), plataforma::ReservaDisco{},
                                         autoridades);
}

QByteArray PedidoEsperado(const QByteArray& host) {
    return "GET /download/a.se HTTP/1.1\r\nHost: " + host +
           "\r\nAccept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
           "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";
}

// A server whose certificate the launcher accepts gets exactly the request it gets over http,
// on a new connection for every file.
struct CasoAceito {
    const char* nome;
    QString host; // as the download base names the server
};

void PrintTo(const CasoAceito& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class HttpsAceito : public testing::TestWithParam<CasoAceito> {};

TEST_P(HttpsAceito, BaixaComOMesmoPedidoDoHttp) {
    AmbienteDownload amb;
    teste::ServidorHttp servidor(ComCertificado(QStringLiteral("servidor")));
    servidor.Rota("/download/a.se", Resposta("conteúdo protegido"));
    auto cliente = ClienteHttps(amb, servidor.UrlBase(GetParam().host), AutoridadeDeTeste());

    // Twice: the second connection must trust the baked authority as the first did.
    cliente->BaixarArquivo("a.se", "a.se");
    cliente->BaixarArquivo("a.se", "a.se");

    EXPECT_EQ(teste::LerArquivo(amb.Local("a.se")), "conteúdo protegido");
    const auto pedidos = servidor.Pedidos();
    ASSERT_EQ(pedidos.size(), 2);
    const QByteArray host = GetParam().host.toUtf8() + ':' + QByteArray::number(servidor.porta());
    EXPECT_EQ(pedidos[0].bruto, PedidoEsperado(host));
    EXPECT_NE(pedidos[0].conexao, pedidos[1].conexao);
}

INSTANTIATE_TEST_SUITE_P(Casos, HttpsAceito,
                         testing::Values(CasoAceito{"PorEndereco", QStringLiteral("127.0.0.1")},
                                         CasoAceito{"PorNome", QStringLiteral("localhost")}),
                         [](const auto& info) { return std::string(info.param.nome); });

// A certificate the launcher must refuse: the download fails, permanently, with libcurl's own
// reason, before a request went out, and leaves the local file empty.
struct CasoRecusado {
    const char* nome;
    QString certificado;
    bool comAutoridade; // whether the launcher was built with the test CA
    const char* motivo; // part of libcurl's message
};

void PrintTo(const CasoRecusado& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class HttpsRecusado : public testing::TestWithParam<CasoRecusado> {};

TEST_P(HttpsRecusado, FalhaODownloadSemEnviarOPedido) {
    const CasoRecusado& caso = GetParam();
    AmbienteDownload amb;
    teste::ServidorHttp servidor(ComCertificado(caso.certificado));
    servidor.Rota("/download/a.se", Resposta("não deveria chegar"));
    auto cliente = ClienteHttps(amb, servidor.UrlBase(),
                                caso.comAutoridade ? AutoridadeDeTeste() : QByteArray());

    const auto erro =
        teste::Capturar<ErroDownload>([&] { cliente->BaixarArquivo("a.se", "a.se"); });

    ASSERT_TRUE(erro);
    EXPECT_EQ(erro->codigo(), CURLE_PEER_FAILED_VERIFICATION) << erro->what();
    EXPECT_FALSE(erro->Transitoria());
    EXPECT_TRUE(QString::fromUtf8(erro->what()).contains(QLatin1String(caso.motivo)))
        << erro->what();
    EXPECT_TRUE(servidor.Pedidos().isEmpty());
    EXPECT_EQ(teste::LerArquivo(amb.Local("a.se")), QByteArray());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, HttpsRecusado,
    testing::Values(
        CasoRecusado{"NomeErrado", QStringLiteral("nome-errado"), true, "127.0.0.1"},
        // Signed by a second CA installed nowhere: the baked CA is trusted besides the
        // system's store, never in place of every check.
        CasoRecusado{"AutoridadeDesconhecida", QStringLiteral("desconhecido"), true,
                     "unable to get local issuer certificate"},
        CasoRecusado{"Expirado", QStringLiteral("expirado"), true, "certificate has expired"},
        // The good certificate with no CA baked in: the system's store alone does not know it.
        CasoRecusado{"SemAutoridadeEmbutida", QStringLiteral("servidor"), false,
                     "unable to get local issuer certificate"}),
    [](const auto& info) { return std::string(info.param.nome); });

// On https's own port the Host line carries no port, as on http's. Port 443 is privileged and
// may be taken: then there is nothing to test here.
TEST(PedidoHttps, PortaPadraoFicaForaDoHost) {
    AmbienteDownload amb;
    std::unique_ptr<teste::ServidorHttp> servidor;
    try {
        servidor =
            std::make_unique<teste::ServidorHttp>(ComCertificado(QStringLiteral("servidor"), 443));
    } catch (const teste::PortaIndisponivel& erro) {
        GTEST_SKIP() << "porta 443 indisponível: " << erro.what();
    }
    servidor->Rota("/download/a.se", Resposta("x"));
    ASSERT_EQ(servidor->UrlBase(), QStringLiteral("https://127.0.0.1/download/"));

    ClienteHttps(amb, servidor->UrlBase(), AutoridadeDeTeste())->BaixarArquivo("a.se", "a.se");

    ASSERT_EQ(servidor->Pedidos().size(), 1);
    EXPECT_EQ(servidor->Pedidos()[0].bruto, PedidoEsperado("127.0.0.1"));
}

// A baked text that holds no readable certificate fails the client's creation, before any
// download: the update then ends like any failed download.
TEST(AutoridadesEmbutidas, TextoIlegivelFalhaAoCriarOCliente) {
    AmbienteDownload amb;
    QByteArray danificado = AutoridadeDeTeste();
    danificado.replace(40, 8, "@@@@@@@@");
    const auto erro = teste::Capturar<ErroDownload>(
        [&] { ClienteHttps(amb, QStringLiteral("https://127.0.0.1/download/"), danificado); });
    ASSERT_TRUE(erro);
    EXPECT_EQ(erro->codigo(), CURLE_SSL_CACERT_BADFILE);
    EXPECT_TRUE(QString::fromUtf8(erro->what()).contains(QStringLiteral("ilegível")))
        << erro->what();
}

} // namespace
