/*
 * Starts a private dbus-daemon for the tests: a session-style configuration is written into a
 * temporary folder, the daemon makes its socket there, and the constructor returns once the daemon
 * has printed its address into endereco_. The destructor stops the daemon, killing it if it won't
 * end in time. Construction throws std::runtime_error when the folder, the configuration, the
 * start or the address fails.
 */
#include "tests/support/barramento_particular.h"

#include <QFile>

#include <stdexcept>

namespace teste {
namespace {

// Generous: a sanitizer build on a busy machine starts slowly.
constexpr int EsperaMs = 20000;

// Everyone may own and call anything, as on a desktop's session bus; no <servicedir>, so a name
// nobody owns stays unowned.
constexpr char Configuracao[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// %1 becomes the folder, so the listening socket lives inside it.
QString EscreverConfiguracao(const QString& pasta) {
    const QString caminho = pasta + QStringLiteral("/barramento.conf");
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::WriteOnly) ||
        arquivo.write(QString::fromLatin1(Configuracao).arg(pasta).toUtf8()) < 0)
        throw std::runtime_error("não foi possível escrever a configuração do dbus-daemon");
    return caminho;
}

} // namespace

BarramentoParticular::BarramentoParticular() {
    if (!pasta_.isValid())
        throw std::runtime_error("não foi possível criar a pasta do barramento");
    // The daemon's stderr goes to the test's, leaving stdout for the address alone.
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + EscreverConfiguracao(pasta_.path()),
                   QStringLiteral("--print-address"), QStringLiteral("--nofork")});
    if (!daemon_.waitForStarted(EsperaMs))
        throw std::runtime_error("dbus-daemon não iniciou: " + daemon_.errorString().toStdString());
    // --print-address writes the address as one line; waiting for a whole line keeps a partial
    // read from becoming the address.
    while (!daemon_.canReadLine()) {
        if (!daemon_.waitForReadyRead(EsperaMs))
            throw std::runtime_error("dbus-daemon não informou seu endereço");
    }
    endereco_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

BarramentoParticular::~BarramentoParticular() {
    daemon_.terminate();
    // kill follows only if the daemon is still running after the wait that follows terminate.
    if (!daemon_.waitForFinished(EsperaMs)) {
        daemon_.kill();
        daemon_.waitForFinished(EsperaMs);
    }
}

} // namespace teste
