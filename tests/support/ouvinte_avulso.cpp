/*
 * Starts the standalone notification listener as a child process on a given bus and reads back
 * what it recorded. The constructor blocks until the child prints its ready line, so a test may
 * send notifications right after construction. The destructor kills the child. The record lives in
 * this object's temporary folder, which Arquivo names and Notificacoes reads.
 */
#include "tests/support/ouvinte_avulso.h"

#include <QFile>
#include <QProcessEnvironment>
#include <stdexcept>

namespace teste {
namespace {

// Generous: a sanitizer build on a busy machine starts slowly.
constexpr int kEsperaMs = 20000;

// Waits only until a whole line is available. A timeout gives false, and so does any first line
// other than "pronto".
bool Pronto(QProcess& processo) {
    while (!processo.canReadLine()) {
        if (!processo.waitForReadyRead(kEsperaMs))
            return false;
    }
    return processo.readLine() == "pronto\n";
}

} // namespace

OuvinteAvulso::OuvinteAvulso(const QString& enderecoBarramento) {
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), enderecoBarramento);
    processo_.setProcessEnvironment(ambiente);
    // The child's stderr goes to the test's output, while stdout carries only the ready line that
    // Pronto reads.
    processo_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    processo_.start(QStringLiteral(OUVINTE_NOTIFICACOES), {Arquivo()});
    if (!Pronto(processo_)) {
        processo_.kill();
        processo_.waitForFinished(kEsperaMs);
        throw std::runtime_error("o ouvinte de notificações não ficou pronto: " +
                                 processo_.errorString().toStdString());
    }
}

OuvinteAvulso::~OuvinteAvulso() {
    processo_.kill();
    processo_.waitForFinished(kEsperaMs);
}

QString OuvinteAvulso::Arquivo() const {
    return pasta_.filePath(QStringLiteral("notificacoes.txt"));
}

QStringList OuvinteAvulso::Notificacoes() const {
    QFile arquivo(Arquivo());
    // Before the first notification the file may not exist yet, and the list is then empty.
    if (!arquivo.open(QIODevice::ReadOnly))
        return {};
    // SkipEmptyParts drops the empty piece after the final newline.
    return QString::fromUtf8(arquivo.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace teste
