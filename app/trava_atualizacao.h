#pragma once

#include "platform/arquivos.h"

#include <QString>
#include <memory>

class JanelaAtualizacao;

// The program folder's update lock ("update.lock"), so that one launcher at a time updates
// the folder: held from construction until destruction, or until the process ends or dies.
// Used on the user-interface thread.
class TravaAtualizacao {
public:
    // Takes the lock. While another launcher holds it, shows "Aguardando outra
    // atualização..." and waits for its release, pumping the window about every 100 ms.
    // Never throws.
    TravaAtualizacao(JanelaAtualizacao& janela, const QString& pastaPrograma) noexcept;

    // False after a wait: the other launcher has just updated, or failed to. True when the lock
    // was free, or when no lock file could be used at all (a read-only folder, say), so that
    // such a folder still gets its update.
    bool PodeAtualizar() const { return podeAtualizar_; }

private:
    void Aguardar(JanelaAtualizacao& janela);

    std::unique_ptr<plataforma::TravaExclusiva> trava_;
    bool podeAtualizar_ = true;
};
