#include "update/instalacao_p.h"

#include "base/erros.h"
#include "base/fluxo_arquivo.h"
#include "base/log.h"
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

QString MotivoDaExtracao(FimExtracao fim) {
    switch (fim) {
    case FimExtracao::ComEntradasPuladas:
        return QStringLiteral("entradas do arquivo zip não puderam ser gravadas");
    case FimExtracao::Cancelada:
        return QStringLiteral("a senha do arquivo zip não foi informada");
    default:
        return QStringLiteral("a extração do arquivo zip foi interrompida");
    }
}

// Nothing when every file of the row went into `lote`, otherwise why not; throws what the
// inflation throws.
std::optional<QString> InstalarOuFalhar(const LinhaVersao& linha, const QString& pastaPrograma,
                                        JanelaAtualizacao& janela,
                                        const plataforma::ReservaDisco& reserva,
                                        base::LoteGravacao& lote) {
    // Rows come from a database we do not control: a name that could climb out of the program
    // folder is refused before anything is written.
    if (!linha.Instalavel())
        return QStringLiteral("os nomes da linha não podem ser instalados");
    const QString extensao = ExtensaoPath(linha.path());
    const QString nome = linha.arquivo() + extensao;
    const QString destino = pastaPrograma + PastaDestino(pastaPrograma, linha.diretorio()) + nome;
    // A large file takes seconds to inflate and to reach the disk: the window is pumped all along.
    const base::Progresso bombear = [&janela] { janela.Bombear(); };
    const QString baixado = CaminhoBaixado(pastaPrograma, linha.arquivo());
    if (extensao != kExtensaoZip) {
        DescompactarArquivo(baixado, destino,
                            {reserva, NomeExecutavel(nome), bombear,
                             plataforma::ArquivoNovo::Descarga::Sincronizar, &lote});
        qCInfo(logInstalacao).noquote() << "instalado:" << destino;
        return std::nullopt;
    }
    // The archive is read back and deleted by this very row: a power cut loses nothing of it that
    // matters, and what reaches the disk for good is its entries, the row's batch.
    DescompactarArquivo(baixado, destino,
                        {reserva, false, bombear, plataforma::ArquivoNovo::Descarga::Dispensar});
    const QString pastaBase = PastaExtracao(pastaPrograma, linha.diretorio());
    const ApagarAoSair apagar{destino};
    // An archive that stopped, or left a file entry behind, left the product partly old: the
    // row must be offered again.
    const FimExtracao fim = ExtrairArquivoZip(destino, pastaBase, janela, reserva, &lote);
    if (fim != FimExtracao::Completa)
        return MotivoDaExtracao(fim);
    qCInfo(logInstalacao).noquote() << "extraído:" << destino << "em" << pastaBase;
    return std::nullopt;
}

} // namespace

std::optional<QString> InstalarNoLote(const LinhaVersao& linha, const QString& pastaPrograma,
                                      JanelaAtualizacao& janela,
                                      const plataforma::ReservaDisco& reserva,
                                      base::LoteGravacao& lote) noexcept {
    std::optional<QString> motivo;
    try {
        motivo = InstalarOuFalhar(linha, pastaPrograma, janela, reserva, lote);
    } catch (const std::exception& erro) {
        motivo = QString::fromUtf8(erro.what());
    } catch (...) {
        motivo = QStringLiteral("falha desconhecida");
    }
    if (!motivo)
        return std::nullopt;
    return FalhaDeInstalacao(linha, *motivo);
}

QString FalhaDeInstalacao(const LinhaVersao& linha, const QString& motivo) noexcept {
    // The update run goes on with the next row and leaves this one unapplied.
    QString falha;
    try {
        falha = base::NumaLinha(QStringLiteral("\"%1\" (%2) não foi instalado: %3")
                                    .arg(linha.arquivo(), linha.diretorio(), motivo));
        qCWarning(logInstalacao).noquote() << falha;
    } catch (...) {
    }
    return falha;
}

std::optional<QString> InstalarComMotivo(const LinhaVersao& linha, const QString& pastaPrograma,
                                         JanelaAtualizacao& janela,
                                         const plataforma::ReservaDisco& reserva) noexcept {
    try {
        base::LoteGravacao lote([&janela] { janela.Bombear(); });
        std::optional<QString> falha = InstalarNoLote(linha, pastaPrograma, janela, reserva, lote);
        // What went into the batch still reaches its place when the row failed half-way: an
        // archive's entries written before it stopped are kept.
        const std::vector<plataforma::LoteDescarga::Falha> falhas = lote.Concluir();
        if (!falha && !falhas.empty())
            falha = FalhaDeInstalacao(linha, falhas.front().mensagem);
        return falha;
    } catch (...) {
        return FalhaDeInstalacao(linha, QStringLiteral("falha desconhecida"));
    }
}

bool InstalarArquivo(const LinhaVersao& linha, const QString& pastaPrograma,
                     JanelaAtualizacao& janela, const plataforma::ReservaDisco& reserva) noexcept {
    return !InstalarComMotivo(linha, pastaPrograma, janela, reserva);
}
