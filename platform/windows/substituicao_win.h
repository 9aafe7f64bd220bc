#pragma once

// How a new file takes the place of a product file on Windows, which refuses to overwrite a
// running program, a loaded library or a read-only file, and briefly a file an antivirus holds.
// Plain C++ and the Win32 API, no Qt; any thread.

#include <chrono>
#include <functional>
#include <string>

namespace plataforma::win {

// How long a target held open without sharing is tried again before the rename gives up: an
// antivirus scans a file it just saw change in well under this.
inline constexpr std::chrono::milliseconds kEsperaPorArquivoPreso{2000};
// The pause between two tries while the target is held.
inline constexpr std::chrono::milliseconds kPassoDaEspera{50};

struct OpcoesSubstituicao {
    std::chrono::milliseconds espera = kEsperaPorArquivoPreso;
    // Called with the system's error after each try that failed because the target was in use,
    // before the pause: lets a test release the target at a known moment.
    std::function<void(unsigned long erro)> aoFalharTentativa;
};

// Renames the file `novo` over `destino` (MOVEFILE_WRITE_THROUGH, so the rename is durable on
// return), never following a reparse point at `destino`: a link there is replaced as a link.
// A target in use is set aside to "<destino>.antigo" (replacing an earlier one) and `novo`
// renamed into place, the target renamed back should that fail; a read-only target has the
// attribute cleared first; a target held open without sharing is tried again until
// `opcoes.espera` has passed. Throws ErroDoSistema with the last error; `destino` is then as it
// was and `novo` still there, for the caller to remove.
void Substituir(const std::wstring& novo, const std::wstring& destino,
                const OpcoesSubstituicao& opcoes = {});

// Clears FILE_ATTRIBUTE_READONLY of the entry at `caminho` itself, a reparse point never
// followed. False when it cannot be opened or changed.
bool LimparSomenteLeitura(const std::wstring& caminho) noexcept;

} // namespace plataforma::win
