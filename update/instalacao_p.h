#pragma once

#include "platform/arquivos.h"
#include "update/linha_versao.h"
#include "update/pasta_programa.h"

#include <QString>

#include <optional>

class JanelaAtualizacao;
namespace base {
class LoteGravacao;
}

// Installing one downloaded version row: the .se file in the work folder is inflated to its
// place in the program folder and, for a ".zip" row, unpacked there. Runs on the
// user-interface thread. pastaPrograma always ends in '/'.

// Inflates CaminhoBaixado(pastaPrograma, arquivo) into pastaPrograma +
// PastaDestino(diretorio) + arquivo + ExtensaoPath(path), atomically: the destination is the
// old file or the whole new one, with the old one's permission bits; a link standing there is
// replaced, its target never touched. A name NomeExecutavel accepts is made executable
// wherever it is readable. When the extension is exactly ".zip" the archive is then unpacked
// (ExtrairArquivoZip) into PastaExtracao(pastaPrograma, diretorio), and deleted whatever
// happened. The downloaded file stays in the work folder. The row's files reach the disk
// together (base::LoteGravacao): flushed first, then renamed into place at the row's end; the
// archive itself, deleted by the row, is never flushed.
// Every file written keeps the free space `reserva` on its volume.
// True when the row was installed whole. False, with nothing written, when the names are unsafe
// (LinhaVersao::Instalavel),
// the install folder is a link, or the inflation failed (unreadable or corrupt source,
// destination that cannot be replaced, the reserve reached); false too when the unpacking
// stopped (damaged archive, cancelled password; the user was told) or skipped a file entry
// (silently): the entries written are kept, and the row must be offered again.
// Never throws.
bool InstalarArquivo(const LinhaVersao& linha, const QString& pastaPrograma,
                     JanelaAtualizacao& janela,
                     const plataforma::ReservaDisco& reserva = {}) noexcept;

// InstalarArquivo, saying why: nothing when the row was installed whole, otherwise why not, on
// one line, with the library's or the system's message (FalhaDeInstalacao). Never throws.
std::optional<QString> InstalarComMotivo(const LinhaVersao& linha, const QString& pastaPrograma,
                                         JanelaAtualizacao& janela,
                                         const plataforma::ReservaDisco& reserva = {}) noexcept;

// The row's files written and handed to `lote`, which puts them in place when it completes,
// together with other rows' files (base::LoteGravacao): nothing when every file of the row went
// in, otherwise why not, as InstalarComMotivo says it. Files already in the batch when the row
// failed (an archive's entries written before it stopped) stay in it. What the batch's
// completion refuses is the row's failure too: the caller words it with FalhaDeInstalacao.
// Never throws.
std::optional<QString> InstalarNoLote(const LinhaVersao& linha, const QString& pastaPrograma,
                                      JanelaAtualizacao& janela,
                                      const plataforma::ReservaDisco& reserva,
                                      base::LoteGravacao& lote) noexcept;

// Why row `linha` was not installed, on one line: its names and `motivo`. Logged as a warning.
QString FalhaDeInstalacao(const LinhaVersao& linha, const QString& motivo) noexcept;
