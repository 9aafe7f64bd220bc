#pragma once

// The Windows core of the file operations the launcher trusts with a program folder that others
// may be able to write. None follows a reparse point (a symbolic link, a junction, a cloud
// placeholder) standing at the path it is given. Paths are full wide paths with '\\'. Failures
// throw std::system_error (texto_win.h): the Win32 code and the system's text. Plain C++ and the
// Win32 API, no Qt; any thread, each object used by one thread at a time.

#include "platform/windows/arquivo_aberto_win.h"

#include <string>

namespace plataforma::win {

// What stands at a path itself, its last component never followed.
enum class TipoEntrada { Nenhuma, Arquivo, Pasta, Link, Outra };

// The kind of entry Win32 file attributes describe: any reparse point is a link, whatever else
// is set, since following it would reach something else.
TipoEntrada TipoPelosAtributos(unsigned long atributos);

// Nenhuma when nothing stands there or a folder on the way is missing; throws for any other
// failure.
TipoEntrada TipoSemSeguir(const std::wstring& caminho);

// Makes `caminho` a real folder whose parent exists: a link there is removed as a link (its
// target untouched), a missing folder created. Throws when a file or a device stands there, when
// the name is one Windows reserves for a device (std::errc::invalid_argument), or when the
// folder cannot be made.
void GarantirPastaReal(const std::wstring& caminho);

// Removes the file (read-only or not) or the link at `caminho` itself. True when nothing stands
// there afterwards; false for a real folder, which stays, or when the removal failed.
bool RemoverSemSeguir(const std::wstring& caminho) noexcept;

// Removes every file and link directly inside `caminho`, read-only and hidden ones included;
// subfolders stay. A link at `caminho` itself is removed and nothing behind it touched. Failures
// are ignored.
void EsvaziarPasta(const std::wstring& caminho) noexcept;

// Renames `origem` (a file, a link, a folder) to `destino`, replacing a file or a link there;
// an empty folder there is removed first. Throws when `destino` is a folder with content (both
// then untouched) or the rename fails.
void Afastar(const std::wstring& origem, const std::wstring& destino);

// The size of the volume holding `caminho` (a folder or a file) and the bytes this process may
// still write there.
struct EspacoVolume {
    long long total = 0;
    long long livre = 0;
};
EspacoVolume EspacoDoVolume(const std::wstring& caminho);

// A regular file opened for appending only, created when missing: every write lands at its end,
// also with other appenders at the same time. Throws when anything but a regular file stands at
// the path; nothing behind a link is opened or changed.
class ArquivoAcrescimo {
public:
    explicit ArquivoAcrescimo(const std::wstring& caminho);

    // Throws when the size cannot be read.
    long long Tamanho() const;
    // Throws when the system refuses a write (a full disk, say).
    void Acrescentar(const char* dados, long long tamanho);

private:
    std::wstring caminho_;
    ArquivoAberto arquivo_;
};

// An exclusive lock on one byte of the file `caminho`, created when missing and kept. A link
// at the path is replaced by a file first. The system releases it when the process ends.
class TravaExclusiva {
public:
    // Throws when the file cannot be opened or created.
    explicit TravaExclusiva(const std::wstring& caminho);
    ~TravaExclusiva();
    TravaExclusiva(const TravaExclusiva&) = delete;
    TravaExclusiva& operator=(const TravaExclusiva&) = delete;

    // Takes the lock unless another handle holds it; never waits. True while it is held.
    bool Tentar();

private:
    std::wstring caminho_;
    ArquivoAberto arquivo_;
    bool travada_ = false;
};

} // namespace plataforma::win
