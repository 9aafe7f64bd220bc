#pragma once

#include "platform/arquivos.h"
#include "update/regras_nomes.h"
#include "update/tabela_versoes.h"

#include <QString>
#include <stdexcept>

class JanelaAtualizacao;

// Installing one downloaded version row: the .se file in the work folder is inflated to its
// place in the program folder and, for a ".zip" row, unpacked there. Runs on the
// user-interface thread. pastaPrograma always ends in '/'.

// A row's `arquivo` or `diretorio` that would name something outside the program folder.
class ErroNomeInseguro : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The fields of a version row that installation reads.
struct LinhaVersao {
    QString arquivo;
    QString path;
    QString diretorio;

    // Row `linha` of `tabela`; a field the table lacks, or a null value, reads as empty.
    static LinhaVersao DaTabela(const TabelaVersoes& tabela, qsizetype linha);
};

// The install folder of `diretorio`, relative to pastaPrograma and ending in '/' unless empty:
// - "Aplicacao": empty, the program folder itself;
// - "SchemasNFe": "SchemasNFe/";
// - any other single folder name: that name + "/", so a row never lands in an undefined place
//   and always stays inside the program folder.
// Comparisons are exact and case-sensitive. The folder is created when missing.
// Throws ErroNomeInseguro for a name NomeSimplesSeguro refuses; ErroArquivo when the folder
// cannot be created, or is a link (which may point anywhere: nothing goes through it).
QString PastaDestino(const QString& pastaPrograma, const QString& diretorio);

// The progress handler of the unpacking: pumps the window, then shows "Instalando" in
// lblStatus and "..." in labDowload.
void ZipMasterProgress(JanelaAtualizacao& janela);

// Inflates pastaPrograma + "Temp/" + NomeBase(arquivo) + ".se" into pastaPrograma +
// PastaDestino(diretorio) + arquivo + ExtensaoPath(path), atomically: the destination is the
// old file or the whole new one, with the old one's permission bits; a link standing there is
// replaced, its target never touched. A name NomeExecutavel accepts is made executable
// wherever it is readable. When the extension is exactly ".zip" the archive is then unpacked
// (ExtrairArquivoZip) into the program folder for "Aplicacao", into pastaPrograma + diretorio
// otherwise, and deleted whatever happened. The downloaded file stays in the work folder.
// Every file written keeps the free space `reserva` on its volume.
// True when the row was installed whole. False, with nothing written, when the names are unsafe,
// the install folder is a link, or the inflation failed (unreadable or corrupt source,
// destination that cannot be replaced, the reserve reached); false too when the unpacking
// stopped (damaged archive, cancelled password; the user was told) or skipped a file entry
// (silently): the entries written are kept, and the row must be offered again.
// Never throws.
bool InstalarArquivo(const LinhaVersao& linha, const QString& pastaPrograma,
                     JanelaAtualizacao& janela,
                     const plataforma::ReservaDisco& reserva = {}) noexcept;
bool InstalarArquivo(const TabelaVersoes& tabela, qsizetype linha, const QString& pastaPrograma,
                     JanelaAtualizacao& janela,
                     const plataforma::ReservaDisco& reserva = {}) noexcept;
