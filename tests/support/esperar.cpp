#include "tests/support/esperar.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace teste {

bool EsperarAte(const std::function<bool()>& condicao, int milissegundos) {
    const QDeadlineTimer prazo(milissegundos);
    while (!condicao()) {
        if (prazo.hasExpired())
            return false;
        // Without an event loop (a test with no application object) this does nothing.
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return true;
}

} // namespace teste
