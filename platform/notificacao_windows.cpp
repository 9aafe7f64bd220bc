/*
 * The Windows side of the notification header, built on win::Balao. Sending creates a balloon,
 * records a deadline of kPrazoNotificacao from now, and adds the balloon to a process-wide list;
 * if the balloon's constructor throws, its message is kept instead. Aguardar waits only for
 * whatever time that deadline leaves and keeps the answer. AguardarNotificacoesNaTela empties the
 * list and waits for each balloon to end.
 */
#include "platform/notificacao.h"

#include "platform/windows/bandeja_win.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace plataforma {
namespace {

// Every balloon sent, until AguardarNotificacoesNaTela: its icon goes with the process, so the
// process owns them all.
class BaloesNaTela {
public:
    void Guardar(std::shared_ptr<win::Balao> balao) {
        const std::lock_guard trava(mutex_);
        baloes_.push_back(std::move(balao));
    }
    std::vector<std::shared_ptr<win::Balao>> Retirar() {
        const std::lock_guard trava(mutex_);
        // Hands over the whole list and leaves it empty, so balloons sent later start a new list.
        return std::exchange(baloes_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<win::Balao>> baloes_;
};

BaloesNaTela& NaTela() {
    static BaloesNaTela baloes;
    return baloes;
}

} // namespace

// The balloon on its way, or why none could be started.
struct NotificacaoEnviada::Estado {
    std::shared_ptr<win::Balao> balao;
    std::chrono::steady_clock::time_point prazo;
    QString falha;
    std::optional<bool> aceita;
};

bool NotificacaoEnviada::Aguardar() noexcept {
    if (!estado_)
        return false;
    try {
        // No balloon means sending failed: the answer is false at once, and Falha returns the kept
        // text.
        if (!estado_->aceita && !estado_->balao) {
            estado_->aceita = false;
        } else if (!estado_->aceita) {
            // Rounded up, so 0.4 ms left waits 1 ms; a deadline already past (Aguardar 2000 ms
            // after sending: 1500 - 2000 = -500) is clamped to 0 below.
            const auto restante = std::chrono::ceil<std::chrono::milliseconds>(
                estado_->prazo - std::chrono::steady_clock::now());
            estado_->aceita =
                estado_->balao->AguardarAceite(std::max(restante, std::chrono::milliseconds(0)));
        }
        return *estado_->aceita;
    } catch (...) {
        return false;
    }
}

QString NotificacaoEnviada::Falha() const {
    if (!estado_)
        return QStringLiteral("Nenhuma área de notificação");
    if (!estado_->aceita || *estado_->aceita)
        return {};
    if (!estado_->balao)
        return estado_->falha;
    const std::string falha = estado_->balao->Falha();
    // The balloon gave no error text, so the message reports the deadline instead.
    if (falha.empty())
        return QStringLiteral("A área de notificação não respondeu em %1 ms")
            .arg(kPrazoNotificacao.count());
    return QString::fromStdString(falha);
}

NotificacaoEnviada EnviarNotificacao(const QString& nome, const QString& titulo,
                                     const QString& corpo) {
    try {
        auto estado = std::make_shared<NotificacaoEnviada::Estado>();
        estado->prazo = std::chrono::steady_clock::now() + kPrazoNotificacao;
        // Only the balloon's own std::exception is kept here, and the state is still returned;
        // anything else, such as failing to allocate the state, reaches the outer catch and
        // returns an empty notification.
        try {
            estado->balao = std::make_shared<win::Balao>(nome.toStdWString(), titulo.toStdWString(),
                                                         corpo.toStdWString());
            NaTela().Guardar(estado->balao);
        } catch (const std::exception& erro) {
            estado->falha = QString::fromStdString(erro.what());
        }
        return NotificacaoEnviada(std::move(estado));
    } catch (...) {
        return {};
    }
}

void AguardarNotificacoesNaTela() noexcept {
    try {
        for (const std::shared_ptr<win::Balao>& balao : NaTela().Retirar())
            balao->AguardarFim();
    } catch (...) {
    }
}

} // namespace plataforma
