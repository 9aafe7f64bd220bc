#pragma once

#include <QByteArray>
#include <QString>

// The .se format: one zlib stream (zlib header, deflate data, Adler-32 trailer) and nothing
// else. All paths are full paths. Every operation streams in fixed-size pieces, and a file it
// writes appears whole or not at all: an existing destination is replaced only on success.
// Throws ErroArquivo (a file that cannot be opened, read, created or written),
// ErroDescompactacao (input zlib rejects, or a stream cut before its end marker) and
// ErroCompactacao (zlib refusing to compress), all from codec/erros.h.

// Deflates the whole file `origem` at level 9 into the file `destino`.
void CompactarArquivo(const QString& origem, const QString& destino);

// Inflates the .se file `origem` into the file `destino`. Bytes after the end marker are
// ignored.
void DescompactarArquivo(const QString& origem, const QString& destino);

// Inflated content beyond which DescompactarParaMemoria gives up: a small table file never
// comes near it, a hostile one cannot make the program allocate without bound.
constexpr qsizetype kLimiteDescompactacaoEmMemoria = 256 * 1024 * 1024;

// Inflates the .se file `origem` into memory; meant for small files. `origem` is closed by the
// time it returns. Throws ErroDescompactacao (code Z_MEM_ERROR) once the content passes `limite`.
QByteArray DescompactarParaMemoria(const QString& origem,
                                   qsizetype limite = kLimiteDescompactacaoEmMemoria);
