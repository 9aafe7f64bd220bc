// The machine's proxy, followed exactly as libcurl reads the environment. A second scriptable
// server plays the proxy: it is asked in the proxy's form (the absolute URI as the path, a
// tunnel's "host:port"), and its routes are keyed by that.
#include "tests/support/arquivos.h"
#include "tests/update/ambiente_download.h"
#include "update/download_erros_p.h"
#include "update/download_proxy_p.h"

#include <QJsonArray>
#include <QList>
#include <QPair>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace {

using teste::AmbienteDownload;
using teste::Resposta;
using teste::ServidorHttp;

// Sets proxy variables for the life of this object, and puts back what stood before.
class VariaveisProxy {
public:
    explicit VariaveisProxy(const QList<QPair<const char*, QByteArray>>& variaveis) {
        for (const auto& [nome, valor] : variaveis) {
            antes_.append({nome, qEnvironmentVariableIsSet(nome)
                                     ? std::optional<QByteArray>(qgetenv(nome))
                                     : std::nullopt});
            qputenv(nome, valor);
        }
    }
    ~VariaveisProxy() {
        for (const auto& [nome, valor] : antes_) {
            if (valor)
                qputenv(nome, *valor);
            else
                qunsetenv(nome);
        }
    }
    VariaveisProxy(const VariaveisProxy&) = delete;
    VariaveisProxy& operator=(const VariaveisProxy&) = delete;

private:
    QList<QPair<const char*, std::optional<QByteArray>>> antes_;
};

// The origin server of AmbienteDownload and a proxy in front of nothing: each answers the
// same file with a body of its own, so the file shows which one served it.
struct ComProxy : AmbienteDownload {
    ServidorHttp proxy;
    QByteArray enderecoProxy = "127.0.0.1:" + QByteArray::number(proxy.porta());
    QString url = servidor.UrlBase() + QStringLiteral("a.se");

    ComProxy() {
        servidor.Rota(QStringLiteral("/download/a.se"), Resposta("direto"));
        proxy.Rota(url, Resposta("pelo proxy"));
    }
};

struct CasoProxy {
    const char* nome;
    // "%p" stands for the proxy's "host:port".
    QList<QPair<const char*, QByteArray>> variaveis;
    bool peloProxy;

    friend void PrintTo(const CasoProxy& caso, std::ostream* saida) { *saida << caso.nome; }
};

class ProxyDoAmbiente : public ::testing::TestWithParam<CasoProxy> {};

TEST_P(ProxyDoAmbiente, SeguidoComoALibcurlOLe) {
    ComProxy amb;
    QList<QPair<const char*, QByteArray>> variaveis;
    for (auto [nome, valor] : GetParam().variaveis)
        variaveis.append({nome, valor.replace("%p", amb.enderecoProxy)});
    const VariaveisProxy proxy(variaveis);

    amb.Cliente()->BaixarArquivo(QStringLiteral("a.se"), QStringLiteral("a.se"));

    const bool peloProxy = GetParam().peloProxy;
    EXPECT_EQ(teste::LerArquivo(amb.Local("a.se")), peloProxy ? "pelo proxy" : "direto");
    EXPECT_EQ(amb.proxy.Pedidos().size(), peloProxy ? 1 : 0);
    EXPECT_EQ(amb.servidor.Pedidos().size(), peloProxy ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProxyDoAmbiente,
    ::testing::Values(CasoProxy{"HttpProxy", {{"http_proxy", "http://%p"}}, true},
                      CasoProxy{"HttpProxySemEsquema", {{"http_proxy", "%p"}}, true},
                      CasoProxy{"AllProxy", {{"all_proxy", "http://%p"}}, true},
                      // A CGI program gets the request's "Proxy:" header as HTTP_PROXY: libcurl
                      // never trusts the upper-case name.
                      CasoProxy{"HttpProxyMaiusculoIgnorado", {{"HTTP_PROXY", "http://%p"}}, false},
                      CasoProxy{"HttpsProxySoParaHttps", {{"https_proxy", "http://%p"}}, false},
                      CasoProxy{"NoProxyExcluiOHost",
                                {{"http_proxy", "http://%p"}, {"no_proxy", "localhost,127.0.0.1"}},
                                false}),
    [](const auto& info) { return std::string(info.param.nome); });

// Where the system keeps a proxy setting of its own (Windows' Internet settings), it is used
// only while the environment names no proxy: the environment is what every tool of the machine
// follows, and what support changes first.
struct CasoSistema {
    const char* nome;
    // "%p" stands for the proxy's "host:port" in the variables and the system's setting.
    QList<QPair<const char*, QByteArray>> variaveis;
    plataforma::ConfiguracaoProxy sistema;
    bool peloProxy;

    friend void PrintTo(const CasoSistema& caso, std::ostream* saida) { *saida << caso.nome; }
};

class ProxyDoSistema : public ::testing::TestWithParam<CasoSistema> {};

TEST_P(ProxyDoSistema, UsadoSoQuandoOAmbienteNaoDiz) {
    ComProxy amb;
    const auto trocar = [&amb](QString texto) {
        return texto.replace(QStringLiteral("%p"), QString::fromLatin1(amb.enderecoProxy));
    };
    QList<QPair<const char*, QByteArray>> variaveis;
    for (auto [nome, valor] : GetParam().variaveis)
        variaveis.append({nome, valor.replace("%p", amb.enderecoProxy)});
    const VariaveisProxy proxy(variaveis);
    const plataforma::ConfiguracaoProxy& caso = GetParam().sistema;
    auto cliente = amb.Cliente();
    cliente->UsarProxyDoSistema(
        plataforma::ConfiguracaoProxy{trocar(caso.http), trocar(caso.https), caso.semProxy});

    cliente->BaixarArquivo(QStringLiteral("a.se"), QStringLiteral("a.se"));

    const bool peloProxy = GetParam().peloProxy;
    EXPECT_EQ(teste::LerArquivo(amb.Local("a.se")), peloProxy ? "pelo proxy" : "direto");
    EXPECT_EQ(amb.proxy.Pedidos().size(), peloProxy ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProxyDoSistema,
    ::testing::Values(
        CasoSistema{"ProxyParaHttp", {}, {"http://%p", "http://%p", ""}, true},
        CasoSistema{"SoParaHttps", {}, {"", "http://%p", ""}, false},
        CasoSistema{
            "ExcecaoParaOHost", {}, {"http://%p", "http://%p", "localhost,127.0.0.1"}, false},
        CasoSistema{"AmbienteSemProxyDecide", {{"no_proxy", "*"}}, {"http://%p", "", ""}, false},
        CasoSistema{"AmbienteComProxyDecide", {{"http_proxy", "http://%p"}}, {"", "", ""}, true}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(ProxyDoSistema, DescritoNoRegistroSemCredenciais) {
    const QString descricao = DescreverProxy(plataforma::ConfiguracaoProxy{
        "http://usuario:s3nh@@proxy:3128", "", "<local>,.empresa.com.br"});
    EXPECT_EQ(descricao.toStdString(),
              "do sistema: http=http://proxy:3128, https=direto, exceções=<local>,.empresa.com.br");
    EXPECT_EQ(DescreverProxy(std::nullopt), DescreverProxyDoAmbiente());
}

TEST(PedidoPeloProxy, EhOPedidoDoLauncherNaFormaDeProxyComAsCredenciaisEOsCookies) {
    ComProxy amb;
    amb.proxy.Rota(amb.url, Resposta("primeiro", {{"cabecalhos", QJsonArray{"Set-Cookie: s=1"}}}));
    const VariaveisProxy proxy({{"http_proxy", "http://usuario:s%40nha@" + amb.enderecoProxy}});
    auto cliente = amb.Cliente();

    cliente->BaixarArquivo(QStringLiteral("a.se"), QStringLiteral("a.se"));
    cliente->BaixarArquivo(QStringLiteral("a.se"), QStringLiteral("a.se"));

    const auto pedidos = amb.proxy.Pedidos();
    ASSERT_EQ(pedidos.size(), 2);
    const QByteArray porta = QByteArray::number(amb.servidor.porta());
    const QByteArray pedido =
        "GET http://127.0.0.1:" + porta + "/download/a.se HTTP/1.1\r\nHost: 127.0.0.1:" + porta +
        "\r\nProxy-Authorization: Basic " + QByteArray("usuario:s@nha").toBase64() +
        "\r\nProxy-Connection: Keep-Alive\r\nAccept: "
        "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
        "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
    EXPECT_EQ(pedidos[0].bruto.toStdString(), (pedido + "\r\n").toStdString());
    EXPECT_EQ(pedidos[1].bruto.toStdString(), (pedido + "Cookie: s=1\r\n\r\n").toStdString());
    EXPECT_NE(pedidos[0].conexao, pedidos[1].conexao);
}

// Support must read at once that the machine's proxy wants a login, over plain HTTP (the
// proxy's own answer) and through a tunnel (its answer to CONNECT, which libcurl reports as a
// failed transfer). Nothing is retried: the proxy would ask again.
struct CasoCredenciais {
    const char* nome;
    const char* variavel;
    const char* urlBase;
    const char* rotaProxy;

    friend void PrintTo(const CasoCredenciais& caso, std::ostream* saida) { *saida << caso.nome; }
};

class ProxyPedeCredenciais : public ::testing::TestWithParam<CasoCredenciais> {};

TEST_P(ProxyPedeCredenciais, FalhaDizendoQueOProxyExigeAutenticacao) {
    ComProxy amb;
    const CasoCredenciais& caso = GetParam();
    amb.proxy.Rota(QString::fromLatin1(caso.rotaProxy),
                   {{"status", "HTTP/1.1 407 Proxy Authentication Required"},
                    {"cabecalhos", QJsonArray{"Proxy-Authenticate: Basic realm=\"empresa\""}}});
    const VariaveisProxy proxy({{caso.variavel, "http://" + amb.enderecoProxy}});
    auto cliente = amb.Cliente(teste::SemBombeioPorTempo(), QString::fromLatin1(caso.urlBase));

    try {
        cliente->BaixarArquivo(QStringLiteral("a.se"), QStringLiteral("a.se"));
        FAIL() << "the download went through";
    } catch (const ErroDownload& erro) {
        EXPECT_TRUE(QString::fromUtf8(erro.what()).contains(QStringLiteral("407"))) << erro.what();
        EXPECT_TRUE(
            QString::fromUtf8(erro.what()).contains(QStringLiteral("O proxy exige autenticação")))
            << erro.what();
        EXPECT_FALSE(erro.Transitoria());
    }
    EXPECT_EQ(amb.proxy.Pedidos().size(), 1);
    EXPECT_EQ(teste::LerArquivo(amb.Local("a.se")), "");
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProxyPedeCredenciais,
    ::testing::Values(CasoCredenciais{"Http", "http_proxy", "http://publicador.invalid/download/",
                                      "http://publicador.invalid/download/a.se"},
                      CasoCredenciais{"Tunel", "https_proxy",
                                      "https://publicador.invalid/download/",
                                      "publicador.invalid:443"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(ProxyNoLog, DescreveAsVariaveisSemUsuarioNemSenha) {
    const VariaveisProxy proxy({{"http_proxy", "http://usuario:segredo@proxy.empresa:3128"},
                                {"https_proxy", "usuario:se@gredo@proxy.empresa:3129"},
                                {"no_proxy", "localhost"}});
    const QString descricao = DescreverProxyDoAmbiente();
    EXPECT_TRUE(descricao.contains(QStringLiteral("http_proxy=http://proxy.empresa:3128")))
        << descricao.toStdString();
    EXPECT_TRUE(descricao.contains(QStringLiteral("https_proxy=proxy.empresa:3129")))
        << descricao.toStdString();
    EXPECT_TRUE(descricao.contains(QStringLiteral("no_proxy=localhost")));
    EXPECT_FALSE(descricao.contains(QStringLiteral("usuario")));
    EXPECT_FALSE(descricao.contains(QStringLiteral("gredo")));
}

} // namespace
