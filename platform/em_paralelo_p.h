#pragma once

// Internal to platform/: one piece of work per item, run side by side, in plain C++ with no Qt,
// so that the Linux sources and the Windows core share it.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace plataforma {

// Calls `fazer(i)` once for every i below `quantos`, from up to `linhas` threads, the calling
// one among them, and returns once every call has. Threads the system refuses leave their share
// to the others. `fazer` must not throw.
template <class Fazer> void EmParalelo(std::size_t quantos, unsigned linhas, const Fazer& fazer) {
    if (quantos == 0)
        return;
    std::atomic<std::size_t> proximo{0};
    const auto trabalhar = [&] {
        for (std::size_t i = proximo++; i < quantos; i = proximo++)
            fazer(i);
    };
    std::vector<std::thread> ajudantes;
    try {
        for (std::size_t i = 1; i < std::min<std::size_t>(linhas, quantos); ++i)
            ajudantes.emplace_back(trabalhar);
    } catch (const std::system_error&) {
        // No thread to spare: the threads already started and this one do the rest.
    }
    trabalhar();
    for (std::thread& ajudante : ajudantes)
        ajudante.join();
}

} // namespace plataforma
