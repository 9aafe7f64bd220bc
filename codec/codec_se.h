#pragma once

#include "base/progresso.h"
#include "platform/arquivos.h"

#include <QByteArray>
#include <QString>

// The .se format: one zlib stream (zlib header, deflate data, Adler-32 trailer) and nothing
// else. All paths are full paths. Every operation streams in fixed-size pieces, and a file it
// writes appears whole or not at all: an existing destination is replaced only on success, and
// a link standing there is replaced as a link, its target never touched. Throws ErroArquivo (a
// file that cannot be opened, read, created or written; ResourceError when the disk is full or
// the reserve would be eaten into) and ErroDaBiblioteca with zlib's code (input zlib
// rejects, or a stream cut before its end marker; zlib refusing to compress), from
// base/erros.h. Every one is permanent: the same bytes fail the same way again.

namespace base {
class LoteGravacao;
}

namespace codec {

// How CompactarArquivo and DescompactarArquivo write `destino`. The defaults keep no reserve
// and give the file the permissions of the one it replaces, or a new file's.
struct OpcoesGravacao {
    // Free space the volume keeps for the rest of the machine.
    plataforma::ReservaDisco reserva;
    // Adds the execute bit wherever the file has the read bit (owner, group, others), so that
    // a delivered program runs; nothing where the system has no execute bit.
    bool executavel = false;
    // Called after every base::kPassoProgresso bytes read or written, and while the new file is
    // flushed to the disk, so that a caller on a window's thread keeps it alive.
    base::Progresso progresso = {};
    // Dispensar: nothing is flushed to the disk, for a file the run reads back and deletes.
    plataforma::ArquivoNovo::Descarga descarga = plataforma::ArquivoNovo::Descarga::Sincronizar;
    // With a batch, the new file is handed to it instead of being confirmed here: it reaches
    // `destino` when the batch is concluded.
    base::LoteGravacao* lote = nullptr;
};

} // namespace codec

// Deflates the whole file `origem` at level 9 into the file `destino`.
void CompactarArquivo(const QString& origem, const QString& destino,
                      const codec::OpcoesGravacao& opcoes = {});

// Inflates the .se file `origem` into the file `destino`. Bytes after the end marker are
// ignored.
void DescompactarArquivo(const QString& origem, const QString& destino,
                         const codec::OpcoesGravacao& opcoes = {});

// Inflated content beyond which DescompactarParaMemoria gives up: a small table file never
// comes near it, a hostile one cannot make the program allocate without bound.
constexpr qsizetype kLimiteDescompactacaoEmMemoria = 256 * 1024 * 1024;

// Inflates the .se file `origem` into memory; meant for small files. `origem` is closed by the
// time it returns. Throws ErroDaBiblioteca (zlib, Z_MEM_ERROR) once the content passes `limite`.
QByteArray DescompactarParaMemoria(const QString& origem,
                                   qsizetype limite = kLimiteDescompactacaoEmMemoria);
