#pragma once

// Starting a file the way the desktop shell opens it. Plain C++ and the Win32 API, no Qt; any
// thread, COM or not.

#include <optional>
#include <string>

namespace plataforma::win {

// What AbrirPeloShell launched: whether anything was, and the process id where the shell
// started a process of its own and told it.
struct ProgramaIniciado {
    bool iniciado = false;
    std::optional<unsigned long> pid;
};

// Opens `caminho` with the shell's "open" verb, shown normally, with no parameters and this
// process's working directory; nothing is waited for. A file that cannot be opened (missing,
// no program for it) is not started, and the shell shows no dialog about it.
ProgramaIniciado AbrirPeloShell(const std::wstring& caminho);

} // namespace plataforma::win
