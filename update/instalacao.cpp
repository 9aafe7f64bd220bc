#include "update/instalacao_p.h"

#include "base/erros.h"
#include "codec/codec_se.h"
#include "update/janela_atualizacao.h"
#include "update/zip_extracao_p.h"

namespace {

const QString kExtensaoZip = QStringLiteral(".zip");

// Deletes a file when it goes out of scope, also when an exception passes.
struct ApagarAoSair {
    const QString& caminho;
    ~ApagarAoSair() { plataforma::RemoverSemSeguir(caminho); }
};

bool InstalarOuFalhar(const LinhaVersao& linha, const QString& pastaPrograma,
                      JanelaAtualizacao& janela, const plataforma::ReservaDisco& reserva) {
    // Rows come from a database we do not control: a name that could climb out of the program
    // folder is refused before anything is written.
    if (!linha.Instalavel())
        return false;
    const QString extensao = ExtensaoPath(linha.path());
    const QString nome = linha.arquivo() + extensao;
    const QString destino = pastaPrograma + PastaDestino(pastaPrograma, linha.diretorio()) + nome;
    // A large file takes seconds to inflate and to reach the disk: the window is pumped all along.
    DescompactarArquivo(CaminhoBaixado(pastaPrograma, linha.arquivo()), destino,
                        {reserva, NomeExecutavel(nome), [&janela] { janela.Bombear(); }});
    if (extensao != kExtensaoZip)
        return true;
    const QString pastaBase = PastaExtracao(pastaPrograma, linha.diretorio());
    const ApagarAoSair apagar{destino};
    // An archive that stopped, or left a file entry behind, left the product partly old: the
    // row must be offered again.
    return ExtrairArquivoZip(destino, pastaBase, janela, reserva) == FimExtracao::Completa;
}

} // namespace

bool InstalarArquivo(const LinhaVersao& linha, const QString& pastaPrograma,
                     JanelaAtualizacao& janela, const plataforma::ReservaDisco& reserva) noexcept {
    try {
        return InstalarOuFalhar(linha, pastaPrograma, janela, reserva);
    } catch (...) {
        // The update run goes on with the next row and leaves this one unapplied.
        return false;
    }
}
