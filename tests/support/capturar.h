#pragma once

#include <gtest/gtest.h>
#include <optional>

namespace teste {

// The error `acao` throws as `Erro`; nothing (and a failed test) when it does not throw.
// Errors of another type escape, which fails the test with their message.
template <class Erro, class Acao> std::optional<Erro> Capturar(Acao&& acao) {
    try {
        acao();
    } catch (const Erro& erro) {
        return erro;
    }
    ADD_FAILURE() << "nenhum erro foi lançado";
    return std::nullopt;
}

} // namespace teste
