#pragma once

#include <QDateTime>
#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <system_error>
#include <vector>

// The file operations the launcher trusts with a program folder that others may be able to
// write. None of them follows a link at the path it is given (on Windows: a symbolic link, a
// junction or any other reparse point), and what they write appears whole or not at all.
// One header, one source per OS. Paths are full paths with '/' separators. Failures throw
// std::system_error carrying the system's error code, with a Portuguese message that names
// the path and embeds the system's own text.
namespace plataforma {

// What stands at a path itself, its last component never followed.
enum class TipoEntrada {
    Nenhuma, // nothing there
    Arquivo, // a regular file
    Pasta,   // a real folder
    Link,    // a symbolic link (on Windows any reparse point, a junction included)
    Outra,   // a device, a socket, a pipe ...
};

// Throws only for a failure other than "nothing there" (a folder on the way that cannot be
// searched, for instance).
TipoEntrada TipoSemSeguir(const QString& caminho);

// Makes `caminho` a real folder whose parent already exists: a link standing there is removed
// as a link (its target untouched) and a missing folder is created. Throws when anything else
// stands there (a file, a device) or the folder cannot be created.
void GarantirPastaReal(const QString& caminho);

// Removes the file or link at `caminho` itself, never following it. True when nothing stands
// there afterwards; false for a folder, which stays, or when the removal failed.
bool RemoverSemSeguir(const QString& caminho) noexcept;

// Empties a work folder: unlinks every regular file and every link directly inside `caminho`,
// hidden ones included, following none; subfolders and their content stay. A link standing at
// `caminho` itself is unlinked, and nothing behind it is touched. Failures are ignored: what
// stays goes with the next run.
void EsvaziarPasta(const QString& caminho) noexcept;

// Moves whatever stands at `origem` (a file, a link, a folder) aside to `destino` by a rename,
// never following a link and never deleting a folder's content: a file or link at `destino` is
// replaced, an empty folder there is removed first. Throws when `destino` is a folder that is
// not empty or the rename fails.
void Afastar(const QString& origem, const QString& destino);

// The volume that holds `caminho`: its size and the bytes this process may still write there.
struct EspacoVolume {
    qint64 total = 0;
    qint64 livre = 0;
};
EspacoVolume EspacoDoVolume(const QString& caminho);

// Free space a volume keeps for the rest of the machine: the smaller of `maxima` bytes and
// `percentual` per cent of the volume's size. The default keeps nothing beyond a full disk.
struct ReservaDisco {
    qint64 maxima = 0;
    int percentual = 0;

    qint64 EmBytes(qint64 tamanhoVolume) const {
        return std::min(maxima, tamanhoVolume / 100 * percentual);
    }
};

class LoteDescarga;

// A new file for `destino`, written beside it in the same folder under a name of its own and
// renamed over `destino` by Confirmar(): `destino` is the old entry or the whole new file, and a
// link standing at `destino` is replaced as a link, its target never opened, truncated or
// changed. Destroyed without Confirmar() (because something threw), it removes its work file.
// Writing stops with std::system_error (std::errc::no_space_on_device) before the volume would
// keep less free space than `reserva`. A failed Gravar() or Confirmar() removes the work file at
// once; every later Gravar() or Confirmar() then throws. Used by one thread.
//
// The rename follows one rule on every system. Linux replaces a running program's entry and the
// program keeps its file, so the rename simply succeeds. Windows refuses to overwrite a running
// program or a loaded library but allows renaming it: such a target is renamed aside to
// "<name>.antigo" (replacing an earlier one) and the new file renamed into place; should that
// fail, the target is renamed back. A read-only target has the attribute cleared first, and a
// target another program holds open without sharing (an antivirus, briefly) is tried again for
// up to two seconds before the rename fails. The next run removes what was set aside
// (RemoverSobrasDeTrabalho). A target whose name Windows reserves for a device (CON, NUL.txt,
// COM1 ...) is refused there, before anything is written.
class ArquivoNovo {
public:
    // Whether Confirmar() flushes the content to the disk before the rename. A file that the
    // same run reads back and throws away (a download in the work folder) needs no flush: a
    // power cut loses it either way, and the flush would only cost time.
    enum class Descarga { Sincronizar, Dispensar };

    // Creates the work file. It starts with the permissions of the regular file at `destino`,
    // when there is one, or else those of a new file (0666 less the umask on Linux).
    explicit ArquivoNovo(const QString& destino, const ReservaDisco& reserva = {},
                         Descarga descarga = Descarga::Sincronizar);
    ~ArquivoNovo();
    ArquivoNovo(const ArquivoNovo&) = delete;
    ArquivoNovo& operator=(const ArquivoNovo&) = delete;

    void Gravar(const char* dados, qint64 tamanho);

    // What the new file will have; applied to the work file itself, never to `destino`. The
    // owner's bits stand in both the Owner and the User flags, and either sets them. Only the
    // permission bits count: set-id bits are never given. An invalid date leaves the time of the
    // writing.
    QFileDevice::Permissions Permissoes() const;
    void DefinirPermissoes(QFileDevice::Permissions permissoes);
    void DefinirDataModificacao(const QDateTime& data);

    // Flushes the content to the disk (unless dispensed), then renames the work file over
    // `destino`. Throws when
    // either fails; the work file is then removed and `destino` left as it was.
    void Confirmar();

    const QString& Destino() const { return destino_; }

private:
    friend class LoteDescarga;
    struct Estado;
    QString destino_;
    std::unique_ptr<Estado> estado_;
};

// New files confirmed together: their flushes to the disk are started at once and waited for
// together, so a batch costs about one wait on the disk instead of one per file, and only once
// every flush is done are the work files renamed over their targets, in the order they were
// added (a later file for the same target wins). Until then every target keeps its old entry.
// What a rename needs is what ArquivoNovo::Confirmar() needs: a link at a target is replaced as
// a link. Destroyed before Concluir(), it removes the work files it still holds. On Windows the
// flush is FlushFileBuffers and the rename MoveFileExW with MOVEFILE_WRITE_THROUGH. Used by one
// thread at a time.
class LoteDescarga {
public:
    // Work files a batch keeps open at most: past this many, the open ones are flushed and
    // closed, and wait for the renames closed.
    static constexpr qsizetype kMaximoAbertos = 64;

    // A file that did not reach its target; the target keeps its old entry.
    struct Falha {
        qsizetype indice = 0; // the file's place among those added since the last Concluir()
        QString destino;
        std::error_code codigo;
        QString mensagem; // Falha ao <ação> "<destino>": <the system's text>
    };

    LoteDescarga();
    ~LoteDescarga();
    LoteDescarga(const LoteDescarga&) = delete;
    LoteDescarga& operator=(const LoteDescarga&) = delete;

    // Takes over the work file of `arquivo`, which is spent afterwards (as after Confirmar()):
    // its permissions and date are applied now, and it throws as Confirmar() does when they
    // cannot be, the work file then removed. When kMaximoAbertos files are open, flushes them
    // first (Cheio()), which waits on the disk.
    void Acrescentar(ArquivoNovo& arquivo);

    // Whether the next Acrescentar() flushes first: a caller on a window's thread can run
    // DescarregarAbertos() on another thread beforehand.
    bool Cheio() const;

    // Flushes every open work file and closes it. A file that fails is removed and its failure
    // kept for Concluir().
    void DescarregarAbertos() noexcept;

    // Flushes what is still open, then renames every file that was flushed, in the order they
    // were added. Returns the files that did not reach their target, with the system's
    // message; the others are in place. The batch is empty afterwards and takes new files.
    std::vector<Falha> Concluir();

    // The folders (as in the targets' paths, without the last '/') where a rename put a file,
    // each once, since the batch was made.
    const QStringList& PastasRecebidas() const;

    // The files added since the last Concluir(), and their bytes together: what waits for the
    // disk, and what of the old targets stays on the disk until then.
    qsizetype Arquivos() const;
    qint64 Bytes() const;

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

// Makes the renames and removals already done in each folder survive a power cut (on Linux,
// fsync of the folder; on Windows nothing, MOVEFILE_WRITE_THROUGH having done it). A link
// standing for a folder's last component is never followed: like a folder that no longer
// exists, or a file in its place, it holds nothing to keep and is passed over, as is a folder
// on a file system that cannot flush folders. Throws at the first other failure, with the
// system's message.
void DescarregarPastas(const QStringList& pastas);

// A file that only grows: opened for appending, created when missing (0644 less the umask on
// Linux), never through a link. Every write lands at the file's end, also when another process
// appends at the same time; nothing is flushed to the disk. Used by one thread at a time.
class ArquivoAcrescimo {
public:
    // Throws when the file cannot be opened or created, or when anything but a regular file
    // stands at `caminho` (a link, a folder, a pipe): nothing behind it is opened or changed.
    explicit ArquivoAcrescimo(const QString& caminho);
    ~ArquivoAcrescimo();
    ArquivoAcrescimo(const ArquivoAcrescimo&) = delete;
    ArquivoAcrescimo& operator=(const ArquivoAcrescimo&) = delete;

    // The file's size now, in bytes. Throws when it cannot be read.
    qint64 Tamanho() const;

    // Appends the whole of `dados`; throws when the system refuses (a full disk, say).
    void Acrescentar(const char* dados, qint64 tamanho);

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

// An exclusive lock on the file `caminho`, created when missing and kept afterwards (removing
// a lock file lets two processes hold "the" lock at once). The system releases it when the
// process ends, however it ends. A link standing at `caminho` is replaced by a file first.
class TravaExclusiva {
public:
    // Opens the file; throws when it cannot be opened or created.
    explicit TravaExclusiva(const QString& caminho);
    ~TravaExclusiva();
    TravaExclusiva(const TravaExclusiva&) = delete;
    TravaExclusiva& operator=(const TravaExclusiva&) = delete;

    // Takes the lock when no other process holds it; never waits. True while it is held.
    bool Tentar();

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

// Removes the work files that a kill or a power cut left directly inside `pasta`: every regular
// file or link (unlinked as a link, its target untouched) whose name is exactly one ArquivoNovo
// writes under; and every file a replacement set aside ("<name>.antigo", see ArquivoNovo) while
// "<name>" stands beside it. One still in use (a program that runs from it on Windows) stays.
// A file set aside whose replacement a kill interrupted ("<name>" missing, its work file beside)
// is renamed back to "<name>" first, and counts as removed.
// Folders and every other name stay; nothing in subfolders is looked at. A link standing at `pasta`
// itself is never followed: nothing behind it is touched. Failures are ignored: what stays goes
// with the next run. Answers how many were removed.
int RemoverSobrasDeTrabalho(const QString& pasta) noexcept;

} // namespace plataforma
