#include "tests/support/esperar.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace teste {

namespace {

// Waits in an event loop, so that what the test drives (a window, a process, a socket) goes on
// while the condition is looked at on each turn of a short timer.
bool EsperarNoLaco(const std::function<bool()>& condicao, const QDeadlineTimer& prazo) {
    if (condicao())
        return true;
    bool cumprida = false;
    QEventLoop laco;
    QTimer relogio;
    QObject::connect(&relogio, &QTimer::timeout, &laco, [&] {
        cumprida = condicao();
        if (cumprida || prazo.hasExpired())
            laco.quit();
    });
    relogio.start(10);
    laco.exec();
    return cumprida;
}

} // namespace

bool EsperarAte(const std::function<bool()>& condicao, int milissegundos) {
    const QDeadlineTimer prazo(milissegundos);
    if (QCoreApplication::instance() != nullptr)
        return EsperarNoLaco(condicao, prazo);
    // A test without an application object gets one for the wait: an event loop needs it.
    int argc = 1;
    char nome[] = "teste";
    char* argv[] = {nome, nullptr};
    QCoreApplication aplicacao(argc, argv);
    return EsperarNoLaco(condicao, prazo);
}

} // namespace teste
