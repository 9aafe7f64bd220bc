#pragma once

#include "tests/support/conexao_particular.h"
#include "tests/support/servidor_notificacoes.h"

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace teste {

// Every wait for the listener is for an event; only one that never comes runs into this
// deadline, and then the test fails. A loaded machine may be slow, never this slow.
constexpr std::chrono::milliseconds PrazoDeSeguranca{60000};

// A notification server on a connection and a thread of its own, so that it answers while the
// code under test blocks the test's thread.
class ServidorEmLinhaPropria {
public:
    ServidorEmLinhaPropria(const QString& endereco, ServidorNotificacoes::Modo modo)
        : conexao_(endereco) {
        servidor_ = std::make_unique<ServidorNotificacoes>(conexao_.Conexao(), modo);
        servidor_->AoReceber([this](const NotificacaoRecebida&) {
            // Taken first, so that a waiter between its check and its sleep cannot miss the call.
            { const std::lock_guard trava(mutex_); }
            recebeu_.notify_all();
        });
        servidor_->moveToThread(&linha_);
        linha_.start();
    }
    ~ServidorEmLinhaPropria() {
        linha_.quit();
        linha_.wait();
    }
    ServidorEmLinhaPropria(const ServidorEmLinhaPropria&) = delete;
    ServidorEmLinhaPropria& operator=(const ServidorEmLinhaPropria&) = delete;

    QList<NotificacaoRecebida> Recebidas() const { return servidor_->Recebidas(); }
    void Liberar() { servidor_->Liberar(); }

    // Whether the server got `quantas` calls before the safety deadline.
    bool EsperarRecebidas(qsizetype quantas) {
        std::unique_lock trava(mutex_);
        return recebeu_.wait_for(trava, PrazoDeSeguranca,
                                 [&] { return servidor_->Recebidas().size() >= quantas; });
    }

private:
    std::mutex mutex_;
    std::condition_variable recebeu_;
    ConexaoParticular conexao_;
    QThread linha_;
    std::unique_ptr<ServidorNotificacoes> servidor_;
};

} // namespace teste
