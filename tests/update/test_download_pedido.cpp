/*
 * Checks the exact bytes of the GET the download client sends, that a cookie set by the server
 * goes only on later requests of the same client, that every file opens its own connection, and
 * how MontarUrlDownload percent-encodes a relative name. PedidoEsperado rebuilds the request so
 * that any change in header text, order or line endings fails.
 */
#include "tests/support/arquivos.h"
#include "tests/update/ambiente_download.h"
#include "update/download_url_p.h"

#include <gtest/gtest.h>

namespace {

using teste::AmbienteDownload;
using teste::Resposta;

// Host carries the port because the test server never listens on 80; Cookie, when present, comes
// after User-Agent, and a blank line closes the request.
QByteArray PedidoEsperado(quint16 porta, const QByteArray& caminho, const QByteArray& cookie) {
    QByteArray pedido =
        "GET " + caminho + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(porta) +
        "\r\nAccept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
        "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
    // An empty cookie means no Cookie line at all, not an empty one.
    if (!cookie.isEmpty())
        pedido += "Cookie: " + cookie + "\r\n";
    return pedido + "\r\n";
}

TEST(PedidoHttp, EhExatamenteOPedidoDoLauncherEEnviaSoCookiesRecebidosNestaExecucao) {
    AmbienteDownload amb;
    amb.servidor.Rota(
        "/download/Aplicacao/a.se",
        Resposta("primeiro", {{"cabecalhos", QJsonArray{"Set-Cookie: sessao=abc123; Path=/"}}}));
    amb.servidor.Rota("/download/Aplicacao/b.se", Resposta("segundo"));
    auto cliente = amb.Cliente();

    // The reply for a.se sets the cookie, so the request for b.se is the first that can carry it.
    cliente->BaixarArquivo("Aplicacao\\a.se", "a.se"); // a backslash goes out as '/'
    cliente->BaixarArquivo("Aplicacao/b.se", "b.se");

    const auto pedidos = amb.servidor.Pedidos();
    ASSERT_EQ(pedidos.size(), 2);
    const quint16 porta = amb.servidor.porta();
    EXPECT_EQ(pedidos[0].bruto, PedidoEsperado(porta, "/download/Aplicacao/a.se", {}));
    EXPECT_EQ(pedidos[1].bruto, PedidoEsperado(porta, "/download/Aplicacao/b.se", "sessao=abc123"));
    EXPECT_EQ(teste::LerArquivo(amb.Local("b.se")), "segundo");

    // Cookies live in memory for one run: a new client is a new run.
    amb.Cliente()->BaixarArquivo("Aplicacao/b.se", "b.se");
    // value(2) gives an empty request if no third one arrived, so the comparison fails instead of
    // reading out of range.
    EXPECT_EQ(amb.servidor.Pedidos().value(2).bruto,
              PedidoEsperado(porta, "/download/Aplicacao/b.se", {}));
}

TEST(PedidoHttp, CadaArquivoEmSuaPropriaConexaoMesmoQuandoOServidorAsMantem) {
    AmbienteDownload amb;
    // The server keeps the connection open and announces keep-alive, yet the client must open a
    // second connection for b.se.
    const QJsonObject manter{{"fim", "manter"},
                             {"cabecalhos", QJsonArray{"Connection: keep-alive"}}};
    amb.servidor.Rota("/download/a.se", Resposta("um", manter));
    amb.servidor.Rota("/download/b.se", Resposta("dois", manter));
    auto cliente = amb.Cliente();

    cliente->BaixarArquivo("a.se", "a.se");
    cliente->BaixarArquivo("b.se", "b.se");

    const auto pedidos = amb.servidor.Pedidos();
    ASSERT_EQ(pedidos.size(), 2);
    EXPECT_NE(pedidos[0].conexao, pedidos[1].conexao);
    EXPECT_EQ(amb.servidor.Conexoes(), 2);
    EXPECT_EQ(teste::LerArquivo(amb.Local("b.se")), "dois");
}

TEST(PedidoHttp, NomeAcentuadoEhBaixadoCodificadoComPorcento) {
    AmbienteDownload amb;
    // The route is registered under the percent-encoded UTF-8 path, while the local file keeps the
    // accented name.
    amb.servidor.Rota("/download/Relat%C3%B3rio.se", Resposta("acentuado"));

    amb.Cliente()->BaixarArquivo(QStringLiteral("Relatório.se"), QStringLiteral("Relatório.se"));

    EXPECT_TRUE(amb.servidor.Pedidos().value(0).bruto.startsWith(
        "GET /download/Relat%C3%B3rio.se HTTP/1.1\r\n"));
    EXPECT_EQ(teste::LerArquivo(amb.Local(QStringLiteral("Relatório.se"))), "acentuado");
}

struct CasoUrl {
    const char* sufixo;
    const char* url;
};

class UrlDownload : public ::testing::TestWithParam<CasoUrl> {};

TEST_P(UrlDownload, CodificaSoOQueNaoPodeFicarNumCaminho) {
    EXPECT_EQ(MontarUrlDownload("http://h/download/", QString::fromUtf8(GetParam().sufixo)),
              QByteArray(GetParam().url));
}

// Letters, digits, '-', '.', '_' and '/' stay as they are, and '\' becomes '/'; non-ASCII text
// goes out as percent-encoded UTF-8; space, '?', '#' and '%' are encoded; + ( ) , ; = are kept;
// quotes, angle brackets, square brackets, caret, backtick, braces and pipe are encoded.
INSTANTIATE_TEST_SUITE_P(
    Casos, UrlDownload,
    ::testing::Values(CasoUrl{"Aplicacao/Morvena-1.0_b.se",
                              "http://h/download/Aplicacao/Morvena-1.0_b.se"},
                      CasoUrl{"SchemasNFe\\nfe_v4.se", "http://h/download/SchemasNFe/nfe_v4.se"},
                      CasoUrl{"Relatório.se", "http://h/download/Relat%C3%B3rio.se"},
                      CasoUrl{"a b?c#d%e.se", "http://h/download/a%20b%3Fc%23d%25e.se"},
                      CasoUrl{"a+b(1),c;d=e.se", "http://h/download/a+b(1),c;d=e.se"},
                      CasoUrl{"\"<>[]^`{|}", "http://h/download/%22%3C%3E%5B%5D%5E%60%7B%7C%7D"}));

} // namespace
