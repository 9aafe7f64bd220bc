#pragma once

// What a kill, a power cut or a replacement of a file in use left beside product files on
// Windows, removed by a later run. Plain C++ and the Win32 API, no Qt.

#include <string>

namespace plataforma::win {

// Removes, directly inside `pasta` (no subfolders), every regular file or reparse point (removed
// as itself, its target untouched) named as a work file, and every "<name>.antigo" while
// "<name>" stands beside it; a read-only one has the attribute cleared first. One still in use
// (a program that runs from it) stays, as does everything when a reparse point stands at
// `pasta` itself. Failures are ignored. Answers how many were removed.
int RemoverSobrasDeTrabalho(const std::wstring& pasta) noexcept;

} // namespace plataforma::win
