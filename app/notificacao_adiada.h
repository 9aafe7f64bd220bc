#pragma once

#include "platform/notificacao.h"
#include "update/atualizacao.h"

#include <QList>
#include <QString>
#include <functional>

// The update's desktop notification, sent the moment the update hands it over and waited for
// only once the product has been started, so that a slow or hung desktop holds neither the
// window nor the product's start. Owns the notifications on their way. Used on the
// user-interface thread.
class NotificacaoAdiada {
public:
    // How one notification is sent: at once, without waiting for the desktop's answer.
    using Enviar = std::function<plataforma::NotificacaoEnviada(
        const QString& nome, const QString& titulo, const QString& corpo)>;

    // Without `enviar`, through the desktop's session bus.
    explicit NotificacaoAdiada(Enviar enviar = {});

    // What the update run is given to show its notification; it never waits. Valid while this
    // object lives.
    Notificar Notificador();

    // Waits for every notification sent so far, each at most until its own deadline; true when
    // the desktop accepted them all. Never throws.
    bool Concluir() noexcept;

private:
    Enviar enviar_;
    QList<plataforma::NotificacaoEnviada> enviadas_;
};
