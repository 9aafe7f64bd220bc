#pragma once

#include "app/sequencia_inicial.h"
#include "update/atualizacao.h"

#include <QString>
#include <functional>
#include <optional>

// The runs in a row whose update step failed, and why the last one did, kept in
// "update.falhas_seguidas" (CaminhoFalhasSeguidas) so that updates that keep failing are told
// to the user instead of failing silently at every start.
struct FalhasSeguidas {
    int vezes = 0;
    QString motivo;

    bool operator==(const FalhasSeguidas&) const = default;
};

// What the program folder holds; nothing, or anything unreadable, counts as no failure.
// Never follows a link. Never throws.
FalhasSeguidas LerFalhasSeguidas(const QString& pastaPrograma) noexcept;

// Writes `falhas` beside the file and renames it into place, or removes the file when `vezes`
// is 0. A file that cannot be written is dropped: false. Never throws.
bool GravarFalhasSeguidas(const QString& pastaPrograma, const FalhasSeguidas& falhas) noexcept;

// How an update step ended when it returned: the failure's message, or nothing when it
// succeeded, found nothing to do or the user declined.
using PassoComDesfecho = std::function<std::optional<QString>(const QString& pastaPrograma)>;

// Every this many failed runs in a row the user is told: an offline machine hears of it, but
// not at every start.
constexpr int kFalhasParaAvisar = 3;

// `passo` as the start-up sequence's update step, counting its outcome: a failure (returned,
// or thrown: its what()) adds one to the runs in a row that failed and keeps its reason; a run
// that ended well sets the count back to zero. At the kFalhasParaAvisar-th failure in a row,
// and every kFalhasParaAvisar-th after, hands `notificar` the notice "Não foi possível
// atualizar o Morvena" with the reason on one line and the full path of the run's log. A run
// whose step is never called (it waited for another launcher) leaves the count alone. The step
// returned never throws.
PassoAtualizacao ContarFalhasSeguidas(PassoComDesfecho passo, Notificar notificar);
