#include "platform/notificacao.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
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

} // namespace

// The call on its way; the bus's own thread receives the answer, or makes the error of a
// call whose deadline passed.
struct NotificacaoEnviada::Estado {
    Estado(QDBusPendingCall pendente, QString chave)
        : pendente(std::move(pendente)), chave(std::move(chave)) {}

    QDBusPendingCall pendente;
    QString chave;
    std::optional<bool> aceita;
};

namespace {

NotificacaoEnviada Enviar(const QDBusConnection& barramento, const QString& nome,
                          const QString& titulo, const QString& corpo,
                          std::chrono::milliseconds prazo) {
    if (!barramento.isConnected())
        return {};
    const QString chave = barramento.name() + u'\n' + nome;
    // A name nobody owns and the bus cannot activate is answered at once by the bus itself, so
    // the call needs no separate look-up of the name first.
    const QDBusPendingCall pendente =
        barramento.asyncCall(PedidoDeNotificacao(Mostrados().Obter(chave), nome, titulo, corpo),
                             static_cast<int>(prazo.count()));
    return NotificacaoEnviada(std::make_shared<NotificacaoEnviada::Estado>(pendente, chave));
}

} // namespace

bool NotificacaoEnviada::Aguardar() noexcept {
    if (!estado_)
        return false;
    try {
        if (!estado_->aceita) {
            estado_->pendente.waitForFinished();
            const std::optional<uint> id = IdDaResposta(estado_->pendente.reply());
            if (id)
                Mostrados().Guardar(estado_->chave, *id);
            estado_->aceita = id.has_value();
        }
        return *estado_->aceita;
    } catch (...) {
        return false;
    }
}

QString NotificacaoEnviada::Falha() const {
    if (!estado_)
        return QStringLiteral("Nenhum barramento conectado");
    if (!estado_->aceita || *estado_->aceita)
        return {};
    const QDBusError erro = estado_->pendente.error();
    return erro.name() + QStringLiteral(": ") + erro.message();
}

NotificacaoEnviada EnviarNotificacao(const QDBusConnection& barramento, const QString& nome,
                                     const QString& titulo, const QString& corpo,
                                     std::chrono::milliseconds prazo) {
    try {
        return Enviar(barramento, nome, titulo, corpo, prazo);
    } catch (...) {
        return {};
    }
}

NotificacaoEnviada EnviarNotificacao(const QString& nome, const QString& titulo,
                                     const QString& corpo) {
    try {
        return Enviar(QDBusConnection::sessionBus(), nome, titulo, corpo, kPrazoNotificacao);
    } catch (...) {
        return {};
    }
}

void AguardarNotificacoesNaTela() noexcept {}

} // namespace plataforma
