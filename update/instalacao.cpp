#include "update/instalacao.h"

#include "codec/codec_se.h"
#include "codec/erros.h"
#include "update/janela_atualizacao.h"
#include "update/zip_extracao.h"

namespace {

const QString kExtensaoZip = QStringLiteral(".zip");

QString TextoDoCampo(const TabelaVersoes& tabela, qsizetype linha, const QString& campo) {
    const qsizetype indice = tabela.IndiceCampo(campo);
    return indice < 0 ? QString() : tabela.linhas.value(linha).value(indice).toString();
}

// Deletes a file when it goes out of scope, also when an exception passes.
struct ApagarAoSair {
    const QString& caminho;
    ~ApagarAoSair() { plataforma::RemoverSemSeguir(caminho); }
};

bool InstalarOuFalhar(const LinhaVersao& linha, const QString& pastaPrograma,
                      JanelaAtualizacao& janela, const plataforma::ReservaDisco& reserva) {
    const QString extensao = ExtensaoPath(linha.path);
    const QString nome = linha.arquivo + extensao;
    ExigirNomeSimples(linha.arquivo, QStringLiteral("arquivo"));
    ExigirNomeSimples(nome, QStringLiteral("arquivo"));
    const QString destino = pastaPrograma + PastaDestino(pastaPrograma, linha.diretorio) + nome;
    // A large file takes seconds to inflate and to reach the disk: the window is pumped all along.
    DescompactarArquivo(CaminhoBaixado(pastaPrograma, linha.arquivo), destino,
                        {reserva, NomeExecutavel(nome), [&janela] { janela.Bombear(); }});
    if (extensao != kExtensaoZip)
        return true;
    const QString pastaBase = PastaExtracao(pastaPrograma, linha.diretorio);
    const ApagarAoSair apagar{destino};
    // An archive that stopped, or left a file entry behind, left the product partly old: the
    // row must be offered again.
    return ExtrairArquivoZip(destino, pastaBase, janela, reserva) == FimExtracao::Completa;
}

} // namespace

LinhaVersao LinhaVersao::DaTabela(const TabelaVersoes& tabela, qsizetype linha) {
    return {TextoDoCampo(tabela, linha, campos_versao::kArquivo),
            TextoDoCampo(tabela, linha, campos_versao::kPath),
            TextoDoCampo(tabela, linha, campos_versao::kDiretorio)};
}

bool InstalarArquivo(const LinhaVersao& linha, const QString& pastaPrograma,
                     JanelaAtualizacao& janela, const plataforma::ReservaDisco& reserva) noexcept {
    try {
        return InstalarOuFalhar(linha, pastaPrograma, janela, reserva);
    } catch (...) {
        // The update run goes on with the next row and leaves this one unapplied.
        return false;
    }
}

bool InstalarArquivo(const TabelaVersoes& tabela, qsizetype linha, const QString& pastaPrograma,
                     JanelaAtualizacao& janela, const plataforma::ReservaDisco& reserva) noexcept {
    try {
        return InstalarArquivo(LinhaVersao::DaTabela(tabela, linha), pastaPrograma, janela,
                               reserva);
    } catch (...) {
        return false;
    }
}
