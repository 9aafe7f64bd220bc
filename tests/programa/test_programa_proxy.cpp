// The real launcher behind a corporate proxy: the machine's proxy environment is the only way
// to the publisher's download server.
#include "tests/programa/programa_completo.h"
#include "tests/support/arquivos.h"
#include "tests/support/portas.h"
#include "tests/support/torneira.h"

#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

using namespace teste;

// Requests the web server has answered in the proxy's form, the whole URL in the request line.
qsizetype PeloProxy() {
    const QByteArray acessos = LerArquivo(PastaServidores() + QStringLiteral("/web/access.log"));
    return acessos.count(
        QStringLiteral("GET http://127.0.0.1:%1/download/").arg(PORTA_TORNEIRA_WEB).toLatin1());
}

TEST_F(ProgramaCompleto, ProxyDoAmbienteServeTodosOsArquivosQuandoODownloadNaoTemCaminhoDireto) {
    // This launcher reaches both servers through the hostile tests' relays: its database gets
    // one, its download port none, so every file must come through the machine's proxy.
    const Torneira banco(QStringLiteral("127.0.0.1"), PORTA_BANCO, std::nullopt,
                         PORTA_TORNEIRA_BANCO);
    ASSERT_FALSE(AlguemOuve(PORTA_TORNEIRA_WEB));
    publicador_.Publicar("Financeiro", "1", "Financeiro.exe", "programa v1");
    publicador_.Publicar("Boletos", "1", "Boletos.dll", "biblioteca v1");
    // A plain TCP relay to the web server stands for the proxy: the server then gets the
    // request in the proxy's form, the whole URL in its request line, and answers it.
    const Torneira proxy(QStringLiteral("127.0.0.1"), PORTA_WEB);
    QProcessEnvironment variaveis;
    variaveis.insert(QStringLiteral("http_proxy"),
                     QStringLiteral("http://127.0.0.1:%1").arg(proxy.porta()));
    Programa programa(QStringLiteral(LAUNCHER_TORNEIRA));
    const qsizetype antes = PeloProxy();

    Executar(programa, variaveis);

    EXPECT_EQ(programa.Arquivo("Financeiro.exe"), "programa v1");
    EXPECT_EQ(programa.Arquivo("Boletos.dll"), "biblioteca v1");
    EXPECT_EQ(Aplicadas(programa), QStringList({"Financeiro=1", "Boletos=1"}));
    EXPECT_EQ(PeloProxy() - antes, 2);
    ProdutoIniciado(programa);
}

} // namespace
