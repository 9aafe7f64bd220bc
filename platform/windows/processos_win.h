#pragma once

// The running program's folder and the processes of the machine by executable name. Plain C++
// and the Win32 API, no Qt; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace plataforma::win {

// The folder of the running executable, as Windows gives it ('\\' separators), ending in '\\'.
// Throws std::system_error (the Win32 code and text) when the executable's path cannot be read.
std::wstring PastaPrograma();

// The running executable's full path, as Windows gives it; the buffer starts at `tamanhoInicial`
// characters and grows while Windows cuts the answer. Throws as PastaPrograma.
std::wstring CaminhoDoExecutavel(std::size_t tamanhoInicial = 260);

// The folder part of an executable's path, ending in its last separator; a long-path prefix
// ("\\?\", "\\?\UNC\") is taken off, since the rest of the launcher never writes one.
std::wstring PastaDoCaminho(std::wstring_view caminhoDoExecutavel);

// True when a process's executable name answers to `procurado`: the name cut to the 260
// characters Windows keeps, then its file part (after the last '\\' or '/') or the whole name,
// compared with only ASCII a-z upper-cased. An empty name never answers.
bool NomeConfere(std::wstring_view nomeDoProcesso, std::wstring_view procurado);

// The ids of the running processes whose executable name answers to `nome` (NomeConfere);
// empty when the process list cannot be read.
std::vector<unsigned long> ProcessosComONome(std::wstring_view nome);

// True when a running process's executable name answers to `nome`; false when the process list
// cannot be read.
bool ProcessoAtivo(std::wstring_view nome);

} // namespace plataforma::win
