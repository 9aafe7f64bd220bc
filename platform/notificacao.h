#pragma once

#include <QString>

#include <chrono>
#include <memory>

#ifdef Q_OS_LINUX
QT_BEGIN_NAMESPACE
class QDBusConnection;
QT_END_NAMESPACE
#endif

// The desktop notification. One source per OS implements this header.
namespace plataforma {

// How long the desktop has to accept a notification, counted from its sending. The notification
// is a courtesy at the end of an update: the launcher's end must not wait for a desktop that is
// slow, hung or still starting its notification server.
constexpr std::chrono::milliseconds kPrazoNotificacao{1500};

// A notification handed to the desktop, whose answer may still be on its way. Copies share the
// one answer. Used on the thread that sent it.
class NotificacaoEnviada {
public:
    // A notification that went nowhere: Aguardar answers false at once.
    NotificacaoEnviada() = default;

    // Waits for the desktop's answer, at most until the deadline set at the sending; true when
    // the desktop accepted the notification. Later calls answer the same at once. Never throws.
    bool Aguardar() noexcept;

    // Why the desktop did not accept it, once Aguardar has returned false: the error's name
    // and message; empty otherwise.
    QString Falha() const;

    struct Estado;
    explicit NotificacaoEnviada(std::shared_ptr<Estado> estado) : estado_(std::move(estado)) {}

private:
    std::shared_ptr<Estado> estado_;
};

// Hands the desktop a notification with `titulo` on its first line and `corpo` on the second,
// for the desktop's default time and with its default sound, and returns without waiting for
// the desktop's answer. `nome` is not shown: it identifies the notification, so a later one of
// the same name replaces an earlier one still on screen once the earlier one's answer has been
// waited for. Where the desktop offers no notifications nothing is shown, and Aguardar answers
// false. Never throws.
NotificacaoEnviada EnviarNotificacao(const QString& nome, const QString& titulo,
                                     const QString& corpo);

// Called once the product has started, before the launcher exits: keeps the process until every
// notification sent can do without it. On Windows the balloon belongs to the launcher's icon in
// the notification area, which goes with the process: this waits until each balloon has been
// shown for a few seconds, clicked or closed (at most some seconds), then removes the icon. On
// Linux the desktop keeps the notification, and this returns at once. Never throws.
void AguardarNotificacoesNaTela() noexcept;

#ifdef Q_OS_LINUX
// The same, through `barramento` rather than the session bus, so that a caller may choose the
// bus the notification server is on, and with the deadline `prazo`. A bus that is not connected
// shows nothing.
NotificacaoEnviada EnviarNotificacao(const QDBusConnection& barramento, const QString& nome,
                                     const QString& titulo, const QString& corpo,
                                     std::chrono::milliseconds prazo = kPrazoNotificacao);
#endif

} // namespace plataforma
