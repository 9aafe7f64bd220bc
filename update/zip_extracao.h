#pragma once

#include <QString>

class JanelaAtualizacao;

// How the unpacking of one archive ended.
enum class FimExtracao {
    Completa,           // every file entry was written
    ComEntradasPuladas, // every entry was considered, but a file entry could not be written
    Interrompida,       // a damaged archive or a missing base folder: the user was told
    Cancelada,          // the user cancelled the password prompt
};

// Unpacks every entry of the zip archive `arquivoZip` flat into the existing folder
// `pastaBase`, on the user-interface thread, calling ZipMasterProgress as it goes.
// - Each entry lands under its bare name (after the last '/' or '\'); a later entry of the same
//   name replaces an earlier one. Folder entries (names ending in a separator) are passed over;
//   a bare name NomeSimplesSeguro refuses (".", "..", "CON", holding a ':' ...) skips the entry.
// - Every entry is written beside its target and renamed over it only once the whole entry was
//   read and its CRC-32 checked, so a target is either the old file or the new one. The entry's
//   modification time and attribute bits are applied after the rename.
// - An entry that cannot be unpacked or written (CRC mismatch, unsupported method or
//   encryption, wrong password, a target that cannot be replaced, a full disk) is skipped
//   silently; the others are still written, and the end is ComEntradasPuladas.
// - A damaged archive, a corrupt compressed stream, a missing base folder or a file that is not
//   an archive stops the archive: janela.AvisarProblema tells the user, files already written
//   stay.
// - The first encrypted entry asks janela.PedirSenha once for the whole archive; the answer is
//   tried on every encrypted entry of it, a wrong one skips the entry without asking again,
//   and cancelling stops the archive without a message.
// Leaves the archive file in place. Throws only what it cannot report (std::bad_alloc).
FimExtracao ExtrairArquivoZip(const QString& arquivoZip, const QString& pastaBase,
                              JanelaAtualizacao& janela);
