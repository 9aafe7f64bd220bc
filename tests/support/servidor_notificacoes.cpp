/*
 * Exports this object on the given bus as the freedesktop notification service and records each
 * Notify call in a list guarded by a mutex. Notify hands each call to Registrar, which stores it
 * and picks its id. In Reter mode Registrar also queues a ready-made reply, which Liberar later
 * sends. The test's callback runs after the lock is released.
 */
#include "tests/support/servidor_notificacoes.h"

#include <stdexcept>
#include <utility>

namespace teste {
namespace {

const QString Servico = QStringLiteral("org.freedesktop.Notifications");
const QString Caminho = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

ServidorNotificacoes::ServidorNotificacoes(QDBusConnection barramento, Modo modo)
    : barramento_(std::move(barramento)), modo_(modo) {
    // The object is registered before the name, so a caller that finds the name also finds the
    // object. If the name cannot be taken, the object is unregistered again, because a throwing
    // constructor never runs the destructor.
    if (!barramento_.registerObject(Caminho, this, QDBusConnection::ExportAllSlots))
        throw std::runtime_error("o ouvinte não registrou seu objeto no barramento");
    if (!barramento_.registerService(Servico)) {
        barramento_.unregisterObject(Caminho);
        throw std::runtime_error("o ouvinte não obteve o nome " + Servico.toStdString() + ": " +
                                 barramento_.lastError().message().toStdString());
    }
}

ServidorNotificacoes::~ServidorNotificacoes() {
    barramento_.unregisterService(Servico);
    barramento_.unregisterObject(Caminho);
}

QList<NotificacaoRecebida> ServidorNotificacoes::Recebidas() const {
    const std::lock_guard trava(mutex_);
    return recebidas_;
}

void ServidorNotificacoes::AoReceber(std::function<void(const NotificacaoRecebida&)> acao) {
    const std::lock_guard trava(mutex_);
    aoReceber_ = std::move(acao);
}

uint ServidorNotificacoes::Notify(const QString& app_name, uint replaces_id,
                                  const QString& app_icon, const QString& summary,
                                  const QString& body, const QStringList& actions,
                                  const QVariantMap& hints, int expire_timeout) {
    // The caller sees a server that took the call and hung, until the test lets it answer.
    if (modo_ == Modo::Reter)
        setDelayedReply(true);
    // Under setDelayedReply, Qt D-Bus ignores the returned id; the reply queued by Registrar
    // carries it instead.
    return Registrar(
        {app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout});
}

void ServidorNotificacoes::Liberar() {
    QList<QDBusMessage> respostas;
    {
        const std::lock_guard trava(mutex_);
        // Swapping under the lock hands each held reply to exactly one Liberar, and the replies
        // are sent after the lock is dropped.
        respostas.swap(retidas_);
    }
    for (const QDBusMessage& resposta : respostas)
        barramento_.send(resposta);
}

QStringList ServidorNotificacoes::GetCapabilities() {
    return {QStringLiteral("body")};
}

uint ServidorNotificacoes::Registrar(const NotificacaoRecebida& recebida) {
    std::function<void(const NotificacaoRecebida&)> acao;
    uint id = 0;
    {
        const std::lock_guard trava(mutex_);
        recebidas_.append(recebida);
        // A replacement keeps its id without moving the counter: a new call, a new call and then
        // replaces_id 1 get 1, 2 and 1, and the next new call gets 3.
        id = recebida.substitui != 0 ? recebida.substitui : ++ultimoId_;
        // Held in the same step as recorded: a Liberar that sees the call also answers it.
        if (modo_ == Modo::Reter)
            retidas_.append(message().createReply(QVariant(id)));
        // The callback is copied here and run outside the lock, so it may call Recebidas or
        // AoReceber without deadlocking on the non-recursive mutex.
        acao = aoReceber_;
    }
    if (acao)
        acao(recebida);
    return id;
}

} // namespace teste
