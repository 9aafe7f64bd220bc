#pragma once

#include <utility>

// Runs one step of the start-up sequence and drops whatever it throws: whatever fails, the
// steps after it still run and the product is still started.
template <typename Passo> void SemFalhar(Passo&& passo) noexcept {
    try {
        std::forward<Passo>(passo)();
    } catch (...) {
    }
}
