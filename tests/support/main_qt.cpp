#include <QApplication>
#include <gtest/gtest.h>

// For tests of widgets and of anything that pumps events: a real QApplication. CTest also
// runs these programs to list their tests, where no display may exist: the offscreen
// platform then stands in.
int main(int argc, char** argv) {
    // Every server of the tests listens on the loopback: a proxy set on the machine running
    // them must not stand between, nor reach the launchers the tests start. The proxy tests
    // set their own.
    for (const char* nome : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY", "HTTP_PROXY"})
        qunsetenv(nome);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication aplicacao(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
