#pragma once

#include "update/limites.h"

#include <QByteArrayView>
#include <QDateTime>
#include <chrono>
#include <functional>
#include <optional>

class ErroDownload;

// When a failed download is tried again, and after how long. Pure bookkeeping on what it is
// given: the caller waits, logs and asks again.

// Whether another try may succeed: a transient failure (a reset, an early close, a stall, a
// 5xx, 408 or 429) once the connection was up. A host that cannot be resolved or reached is
// not tried again, transient as it is: offline, the product must start at once.
bool Retentavel(const ErroDownload& erro, bool conectou);

// The wait a Retry-After header asks for: whole seconds, or an HTTP date (IMF-fixdate) taken
// against `agora` (a date past is no wait). nullopt when the value is neither.
std::optional<std::chrono::milliseconds> LerRetryAfter(QByteArrayView valor,
                                                       const QDateTime& agora);

// The time one run spends retrying, all downloads together: the waits and the tries that
// followed a failure, never above `orcamentoRetentativas`.
class OrcamentoRetentativas {
public:
    explicit OrcamentoRetentativas(std::chrono::milliseconds total) : restante_(total) {}
    // Takes a wait from what is left; false, taking nothing, when it does not fit.
    bool Gastar(std::chrono::milliseconds espera);
    // Takes the time a retried try took, whether it fits or not: it is already spent.
    void Consumir(std::chrono::milliseconds tempo);

private:
    std::chrono::milliseconds restante_;
};

// The tries of one download.
class Retentativas {
public:
    // A number drawn uniformly from [0, 1): the jitter of each wait.
    using Sorteio = std::function<double()>;
    // Now, on a clock that only moves forward.
    using Relogio = std::function<std::chrono::steady_clock::time_point()>;

    Retentativas(const LimitesHttp& limites, OrcamentoRetentativas& orcamento, Sorteio sorteio,
                 Relogio relogio = std::chrono::steady_clock::now);

    // After a failed try: how long to wait before the next, or nullopt when the download
    // fails now (not retentável, `tentativasSemProgresso` tries in a row brought fewer than
    // `progressoMinimo` new bytes, or the run's retrying would pass its budget: the try that
    // just failed, when it was a retry, is charged to it first). `novos`: the
    // bytes this try took the file past any try before it. `retryAfter`: what the answer
    // asked for, when it did.
    std::optional<std::chrono::milliseconds>
    AposFalha(const ErroDownload& erro, bool conectou, qint64 novos,
              std::optional<std::chrono::milliseconds> retryAfter);

private:
    std::chrono::milliseconds Variar(std::chrono::milliseconds base) const;

    LimitesHttp limites_;
    OrcamentoRetentativas& orcamento_;
    Sorteio sorteio_;
    Relogio relogio_;
    int semProgresso_ = 0;
    // When the try after the last granted wait began.
    std::optional<std::chrono::steady_clock::time_point> retentativaDesde_;
};
