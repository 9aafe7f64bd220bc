#pragma once

#include "update/banco_dados.h"
#include "update/janela_atualizacao.h"
#include "update/tabela_versoes.h"

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// The publisher's version rows, read from the remote database while the window stays alive.

namespace detalhe {
void ExecutarTarefaComJanelaViva(JanelaAtualizacao& janela, const std::function<void()>& tarefa);
}

// Runs `tarefa` (database work) on a worker thread while the calling thread, the interface
// thread, pumps the window at least every 100 ms with the busy pointer shown; the pointer is
// restored however the task ends. Returns the task's result or rethrows its exception here.
// Only one runs at a time: a call made while another is under way (re-entered through the
// pumping, or from another thread) throws ErroBanco at once and runs nothing.
template <class Tarefa>
std::invoke_result_t<Tarefa&> ExecutarComJanelaViva(JanelaAtualizacao& janela, Tarefa tarefa) {
    using Resultado = std::invoke_result_t<Tarefa&>;
    if constexpr (std::is_void_v<Resultado>) {
        detalhe::ExecutarTarefaComJanelaViva(janela, [&tarefa] { tarefa(); });
    } else {
        std::optional<Resultado> resultado;
        detalhe::ExecutarTarefaComJanelaViva(janela, [&] { resultado.emplace(tarefa()); });
        return std::move(*resultado);
    }
}

// Connects to `banco` and reads "select * from versao", both on a worker
// thread (see ExecutarComJanelaViva). Every column is kept in the server's order, extra ones
// too; id is an integer, arquivo text of 100 characters, versao, path and diretorio text of
// 600, longer texts cut to that many characters. Rows in the server's order.
// The whole step ends within limites.Total() however the server drips (ErroBanco with
// ErroBanco::kPrazoEsgotado), a silence longer than a single wait's limit sooner.
// Throws ErroBanco with the server's or library's message, naming a missing field, or saying
// why the table could not be recorded in the applied-versions file (ExigirTabelaGravavel).
TabelaVersoes AbrirVersoes(const ConfiguracaoBanco& banco, JanelaAtualizacao& janela,
                           LimitesBanco limites = {});
