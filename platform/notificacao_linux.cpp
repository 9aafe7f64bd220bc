#include "platform/notificacao.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QStringList>
#include <QVariantMap>

#include <mutex>
#include <optional>

namespace plataforma {
namespace {

const QString Servico = QStringLiteral("org.freedesktop.Notifications");
const QString Caminho = QStringLiteral("/org/freedesktop/Notifications");
const QString NomeDoAplicativo = QStringLiteral("Morvena");

// The notification is a courtesy at the end of an update: the product's start must not wait
// for a server that is slow, hung or still being started by the bus.
constexpr int PrazoMs = 1500;

// Lets the server pick its own duration.
constexpr int ExpiracaoPadrao = -1;

// The id a server gave to the last notification of each name, per bus: ids mean something only
// to the server that issued them. A notification of an earlier run is replaced through the
// stacking hints instead.
class IdsMostrados {
public:
    uint Obter(const QString& chave) {
        const std::lock_guard trava(mutex_);
        return ids_.value(chave, 0);
    }
    void Guardar(const QString& chave, uint id) {
        const std::lock_guard trava(mutex_);
        ids_.insert(chave, id);
    }

private:
    std::mutex mutex_;
    QHash<QString, uint> ids_;
};

IdsMostrados& Mostrados() {
    static IdsMostrados ids;
    return ids;
}

// Servers that keep one notification per tag replace on these, whatever the id; no sound hint
// is sent, so the server plays its default.
QVariantMap DicasDeEmpilhamento(const QString& nome) {
    return {{QStringLiteral("x-canonical-private-synchronous"), nome},
            {QStringLiteral("x-dunst-stack-tag"), nome}};
}

QDBusMessage PedidoDeNotificacao(uint substitui, const QString& nome, const QString& titulo,
                                 const QString& corpo) {
    QDBusMessage pedido =
        QDBusMessage::createMethodCall(Servico, Caminho, Servico, QStringLiteral("Notify"));
    pedido << NomeDoAplicativo << substitui << QString() << titulo << corpo << QStringList()
           << DicasDeEmpilhamento(nome) << ExpiracaoPadrao;
    return pedido;
}

std::optional<uint> IdDaResposta(const QDBusMessage& resposta) {
    if (resposta.type() != QDBusMessage::ReplyMessage || resposta.arguments().size() != 1)
        return std::nullopt;
    bool ok = false;
    const uint id = resposta.arguments().constFirst().toUInt(&ok);
    return ok ? std::optional(id) : std::nullopt;
}

bool Notificar(const QDBusConnection& barramento, const QString& nome, const QString& titulo,
               const QString& corpo) {
    if (!barramento.isConnected())
        return false;
    const QString chave = barramento.name() + u'\n' + nome;
    // A name nobody owns and the bus cannot activate is answered at once by the bus itself, so
    // the call needs no separate look-up of the name first.
    const QDBusMessage resposta = barramento.call(
        PedidoDeNotificacao(Mostrados().Obter(chave), nome, titulo, corpo), QDBus::Block, PrazoMs);
    const std::optional<uint> id = IdDaResposta(resposta);
    if (!id)
        return false;
    Mostrados().Guardar(chave, *id);
    return true;
}

} // namespace

bool MostrarNotificacao(const QDBusConnection& barramento, const QString& nome,
                        const QString& titulo, const QString& corpo) {
    try {
        return Notificar(barramento, nome, titulo, corpo);
    } catch (...) {
        return false;
    }
}

bool MostrarNotificacao(const QString& nome, const QString& titulo, const QString& corpo) {
    try {
        return Notificar(QDBusConnection::sessionBus(), nome, titulo, corpo);
    } catch (...) {
        return false;
    }
}

} // namespace plataforma
