#pragma once

#include "platform/arquivos.h"

#include <QString>

class JanelaAtualizacao;
namespace base {
class LoteGravacao;
}

// How the unpacking of one archive ended.
enum class FimExtracao {
    Completa,           // every file entry was written
    ComEntradasPuladas, // every entry was considered, but a file entry could not be written
    Interrompida,       // a damaged archive, no real base folder: the user was told
    Cancelada,          // the user cancelled the password prompt
};

// The progress handler of the unpacking: pumps the window, then shows "Instalando" in
// lblStatus and "..." in labDowload.
void ZipMasterProgress(JanelaAtualizacao& janela);

// Unpacks every entry of the zip archive `arquivoZip` flat into the existing folder
// `pastaBase`, on the user-interface thread, calling ZipMasterProgress as it goes; besides, the
// window is pumped after every base::kPassoProgresso bytes an entry writes and while the
// entries are flushed to the disk.
// - Each entry lands under its bare name (after the last '/' or '\'), decoded as ArquivoZip::Nome
//   says (UTF-8, else CP850); a later entry of the same name replaces an earlier one. Folder
//   entries (names ending in a separator) are passed over; a bare name NomeSimplesSeguro
//   refuses (".", "..", "CON", holding a ':' ...) skips the entry.
// - Every entry is written beside its target and renamed over it only once the whole entry was
//   read and its CRC-32 checked, so a target is either the old file or the new one; a link
//   standing there is replaced, its target never touched. The entries written are flushed to
//   the disk together once the archive has been gone through (also when it stopped), and only
//   then renamed over their targets, in the archive's order. The new file has the entry's
//   modification time and attribute bits, but never write bits for group or others nor set-id
//   bits, and a name NomeExecutavel accepts is executable wherever it is readable.
// - Every file written keeps the free space `reserva` on its volume; an entry that would eat
//   into it is skipped.
// - An entry that cannot be unpacked or written (CRC mismatch, no local header where the
//   central directory points, unsupported method or encryption, wrong password, a target that
//   cannot be replaced or flushed, a full disk) is skipped silently; the others are still written,
//   and the end is ComEntradasPuladas. Local headers that disagree with the central directory on
//   anything else (a time, a name) are no failure: the central directory counts.
// - A damaged archive, a corrupt compressed stream, a base folder that is missing or a link, or
//   a file that is not an archive stops the archive: janela.AvisarProblema tells the user, files
//   already written stay.
// - The first encrypted entry asks janela.PedirSenha once for the whole archive; the answer is
//   tried on every encrypted entry of it, a wrong one skips the entry without asking again,
//   and cancelling stops the archive without a message.
// Leaves the archive file in place. Throws only what it cannot report (std::bad_alloc).
// With `lote` the entries go into that batch instead, and reach their targets only when the
// caller completes it; what its completion refuses is then the caller's to report.
FimExtracao ExtrairArquivoZip(const QString& arquivoZip, const QString& pastaBase,
                              JanelaAtualizacao& janela,
                              const plataforma::ReservaDisco& reserva = {},
                              base::LoteGravacao* lote = nullptr);
