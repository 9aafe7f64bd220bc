#pragma once

// New files confirmed together on Windows: the core of plataforma::LoteDescarga. Plain C++ and
// the Win32 API, no Qt.

#include "platform/windows/arquivo_novo_win.h"

#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace plataforma::win {

// Work files whose flushes run side by side, each renamed over its target only once every flush
// is done, in the order they were added (a later file for the same target wins). Destroyed
// before Concluir(), it removes the work files it still holds. Used by one thread at a time.
class LoteDescarga {
public:
    // Work files kept open at most: past this many, the open ones are flushed and closed.
    static constexpr std::size_t kMaximoAbertos = 64;

    // A file that did not reach its target; the target keeps its old entry.
    struct Falha {
        std::size_t indice = 0; // its place among the files added since the last Concluir()
        std::wstring destino;
        std::error_code codigo;
        std::string mensagem; // Falha ao <ação> "<destino>": <the system's text>
    };

    LoteDescarga();
    ~LoteDescarga();
    LoteDescarga(const LoteDescarga&) = delete;
    LoteDescarga& operator=(const LoteDescarga&) = delete;

    // Takes over the open work file of `arquivo` and applies its attributes now; throws as
    // ArquivoNovo::AplicarAtributos() does, the work file then removed. When kMaximoAbertos files
    // are open, flushes them first.
    void Acrescentar(std::unique_ptr<ArquivoNovo> arquivo);

    // Whether the next Acrescentar() flushes first.
    bool Cheio() const;

    // Flushes every open work file and closes it. A file that fails is removed and its failure
    // kept for Concluir().
    void DescarregarAbertos() noexcept;

    // Flushes what is still open, then renames every flushed file in the order added. Returns
    // the files that did not reach their target; the batch is empty afterwards.
    std::vector<Falha> Concluir(const OpcoesSubstituicao& opcoes = {});

    // The folders (the targets' paths without the last separator) where a rename put a file,
    // each once, since the batch was made.
    const std::vector<std::wstring>& PastasRecebidas() const { return pastas_; }

    // The files added since the last Concluir(), and their bytes together.
    std::size_t Arquivos() const { return pendentes_.size(); }
    long long Bytes() const;

private:
    struct Pendente {
        std::unique_ptr<ArquivoNovo> arquivo;
        unsigned long erro = 0; // set by whichever thread flushed it, read after the join
        std::string acao;       // what failed, for the message
    };

    void Renomear(Pendente& pendente, const OpcoesSubstituicao& opcoes, std::vector<Falha>& falhas,
                  std::size_t indice);

    std::vector<Pendente> pendentes_;
    std::size_t abertos_ = 0;
    std::vector<std::wstring> pastas_;
};

} // namespace plataforma::win
