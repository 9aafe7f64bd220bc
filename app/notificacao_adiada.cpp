/*
 * Sends each notification at once through enviar_, keeps the returned handle in enviadas_, and
 * waits on them all only in Concluir.
 */
#include "app/notificacao_adiada.h"

NotificacaoAdiada::NotificacaoAdiada(Enviar enviar) : enviar_(std::move(enviar)) {
    if (!enviar_)
        enviar_ = [](const QString& nome, const QString& titulo, const QString& corpo) {
            return plataforma::EnviarNotificacao(nome, titulo, corpo);
        };
}

Notificar NotificacaoAdiada::Notificador() {
    return [this](const QString& nome, const QString& titulo, const QString& corpo) {
        enviadas_.append(enviar_(nome, titulo, corpo));
    };
}

bool NotificacaoAdiada::Concluir() noexcept {
    bool todas = true;
    for (plataforma::NotificacaoEnviada& enviada : enviadas_)
        todas = enviada.Aguardar() && todas;
    return todas;
}
