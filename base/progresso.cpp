/*
 * Counts bytes towards progress calls, and runs one blocking step on a worker thread while the
 * caller's thread keeps calling the progress. With no progress, or when no thread can start, the
 * step runs inline.
 */
#include "base/progresso.h"

#include <exception>
#include <future>
#include <optional>
#include <system_error>

namespace base {

void ContadorProgresso::Contar(qint64 bytes) {
    if (!progresso_)
        return;
    desdeUltimo_ += bytes;
    if (desdeUltimo_ < kPassoProgresso)
        return;
    // Bytes past the step are dropped at the reset: counting 600 KiB twice reaches 1.2 MiB, which
    // gives one call and a restart from 0, not from 176 KiB.
    desdeUltimo_ = 0;
    progresso_();
}

namespace {

std::optional<std::future<void>> IniciarEmParalelo(const std::function<void()>& trabalho) {
    try {
        return std::async(std::launch::async, trabalho);
    } catch (const std::system_error&) {
        // No thread to spare: the work runs here, only without progress.
        return std::nullopt;
    }
}

} // namespace

void ExecutarComProgresso(const std::function<void()>& trabalho, const Progresso& progresso) {
    std::optional<std::future<void>> resultado;
    if (progresso)
        resultado = IniciarEmParalelo(trabalho);
    if (!resultado) {
        trabalho();
        return;
    }
    std::exception_ptr falhaProgresso;
    while (resultado->wait_for(kIntervaloProgresso) != std::future_status::ready) {
        if (falhaProgresso)
            continue;
        try {
            progresso();
        } catch (...) {
            falhaProgresso = std::current_exception();
        }
    }
    // get() rethrows the work's own failure first, so a progress failure is lost when both fail.
    resultado->get();
    if (falhaProgresso)
        std::rethrow_exception(falhaProgresso);
}

} // namespace base
