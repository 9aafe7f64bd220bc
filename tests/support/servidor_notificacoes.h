#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <mutex>

namespace teste {

// One Notify call as the server received it.
struct NotificacaoRecebida {
    QString aplicativo;
    uint substitui = 0;
    QString icone;
    QString titulo;
    QString corpo;
    QStringList acoes;
    QVariantMap dicas;
    int expiracao = 0;
};

// Stands in for a desktop's notification server: owns org.freedesktop.Notifications on the
// bus it is given and records every Notify call. New notifications get ids 1, 2, 3 …; one that
// replaces another keeps that one's id, as real servers answer. In Modo::Reter it records each
// call but holds the answer back until Liberar, as a hung server would. Calls arrive on the
// thread the object lives in; what it recorded may be read, and Liberar called, from any
// thread. Throws std::runtime_error when the service name cannot be taken.
class ServidorNotificacoes : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    enum class Modo { Responder, Reter };

    explicit ServidorNotificacoes(QDBusConnection barramento, Modo modo = Modo::Responder);
    ~ServidorNotificacoes() override;

    QList<NotificacaoRecebida> Recebidas() const;
    // Sends the answers held back so far; calls after this are held again.
    void Liberar();
    // Called on the object's thread for each call, after it is recorded.
    void AoReceber(std::function<void(const NotificacaoRecebida&)> acao);

public slots:
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expire_timeout);
    QStringList GetCapabilities();

private:
    uint Registrar(const NotificacaoRecebida& recebida);

    QDBusConnection barramento_;
    const Modo modo_;
    mutable std::mutex mutex_;
    QList<NotificacaoRecebida> recebidas_;
    QList<QDBusMessage> retidas_;
    uint ultimoId_ = 0;
    std::function<void(const NotificacaoRecebida&)> aoReceber_;
};

} // namespace teste
