/*
 * Starts torneira.py under python3, waits for its "pronto <port>" line on stdout and keeps that
 * port for clients. Parar kills and reaps the child. Falhar does the same before throwing, so a
 * failed constructor leaves no proxy running.
 */
#include "tests/support/torneira.h"

#include <QStringList>
#include <stdexcept>
#include <string>

namespace teste {

namespace {

// Generous: the proxy listens at once, but sanitizer builds and a busy machine are slow.
constexpr int kEsperaMs = 20000;

QStringList Argumentos(const QString& hostAlvo, int portaAlvo,
                       const std::optional<Torneira::Gotejamento>& gotejamento,
                       quint16 portaOuvir) {
    QStringList argumentos{
        QStringLiteral(MORVENA_TORNEIRA), QStringLiteral("%1:%2").arg(hostAlvo).arg(portaAlvo),
        QStringLiteral("--vigiar-entrada"), QStringLiteral("--porta"), QString::number(portaOuvir)};
    if (gotejamento)
        argumentos << QStringLiteral("--gotejar") << QString::number(gotejamento->intervalo.count())
                   << QStringLiteral("--apos") << QString::number(gotejamento->apos);
    return argumentos;
}

} // namespace

Torneira::Torneira(const QString& hostAlvo, int portaAlvo, std::optional<Gotejamento> gotejamento,
                   quint16 portaOuvir) {
    processo_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    processo_.start(QStringLiteral("python3"),
                    Argumentos(hostAlvo, portaAlvo, gotejamento, portaOuvir));
    if (!processo_.waitForStarted(kEsperaMs))
        throw std::runtime_error("torneira.py não iniciou: " +
                                 processo_.errorString().toStdString());
    // Falhar is used rather than a plain throw because the child is already running and a throwing
    // constructor never reaches the destructor.
    while (!processo_.canReadLine())
        if (!processo_.waitForReadyRead(kEsperaMs))
            Falhar("torneira.py não informou a porta");
    const QByteArray linha = processo_.readLine().trimmed();
    bool valida = false;
    // The 7 skips "pronto ", so "pronto 41234" gives 41234; a non-number, or 0, fails the check
    // below.
    if (linha.startsWith("pronto "))
        porta_ = static_cast<quint16>(linha.mid(7).toUInt(&valida));
    if (!valida || porta_ == 0)
        Falhar("torneira.py respondeu algo inesperado: " + linha.toStdString());
}

Torneira::~Torneira() {
    Parar();
}

void Torneira::Parar() {
    processo_.kill();
    processo_.waitForFinished(kEsperaMs);
}

void Torneira::Falhar(const std::string& mensagem) {
    Parar();
    throw std::runtime_error(mensagem);
}

} // namespace teste
