/*
 * Fetches published files over HTTP into the work folder, or small ones into memory, retrying
 * failed tries and keeping the update window's progress and event pumping current. BaixarArquivo
 * and BaixarPequeno each build a Transferencia whose write and restart callbacks decide where body
 * bytes go, then hand it to Baixar. Baixar loops over tries, and Receber runs one try through the
 * SessaoCurl, turning each outcome into an exception. Between tries, Esperar waits. Bombear,
 * BombearSeDevido and Receber share ultimoBombeio_, so the window is pumped at least once per
 * intervaloBombeio whether bytes are arriving or the client is waiting.
 */
#include "update/download.h"

#include "base/erros.h"
#include "base/log.h"
#include "platform/arquivos.h"
#include "update/download_log_p.h"
#include "update/download_retentativa_p.h"
#include "update/download_sessao_p.h"
#include "update/download_transferencia_p.h"
#include "update/download_url_p.h"
#include "update/formatacao_p.h"
#include "update/janela_atualizacao.h"
#include "update/pasta_programa.h"

#include <QRandomGenerator>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

namespace {

// The platform's failure, with its message, as the download reports every local file failure.
ErroArquivo ErroLocal(const std::system_error& erro, QFileDevice::FileError tipo) {
    return ErroArquivo(QString::fromStdString(erro.what()), tipo);
}

// Before the request, so that a local file that cannot be made costs none. A folder standing
// at the name would only refuse the rename once the whole body is in.
void CriarLocal(std::optional<plataforma::ArquivoNovo>& arquivo, const QString& caminho,
                const plataforma::ReservaDisco& reserva) {
    try {
        // Only a folder at the name is refused here; anything else standing there is left for the
        // rename in Confirmar to replace.
        if (plataforma::TipoSemSeguir(caminho) == plataforma::TipoEntrada::Pasta)
            throw std::system_error(
                std::make_error_code(std::errc::is_a_directory),
                QStringLiteral("Falha ao criar \"%1\"").arg(caminho).toStdString());
        arquivo.emplace(caminho, reserva, plataforma::ArquivoNovo::Descarga::Dispensar);
    } catch (const std::system_error& erro) {
        // Any system_error from the check above or from making the work file reaches the caller as
        // an ErroArquivo of kind OpenError.
        throw ErroLocal(erro, QFileDevice::OpenError);
    }
}

void Confirmar(plataforma::ArquivoNovo& arquivo) {
    try {
        // The rename of the finished work file into place; its failure is reported as a write
        // failure.
        arquivo.Confirmar();
    } catch (const std::system_error& erro) {
        throw ErroLocal(erro, QFileDevice::WriteError);
    }
}

} // namespace

ClienteHttp::ClienteHttp(JanelaAtualizacao& janela, const QString& urlBase,
                         const QString& pastaPrograma, const LimitesHttp& limites,
                         const plataforma::ReservaDisco& reserva,
                         const QByteArray& autoridadesExtras)
    : janela_(&janela), urlBase_(urlBase), pastaPrograma_(pastaPrograma), limites_(limites),
      reserva_(reserva), sessao_(std::make_unique<SessaoCurl>(limites, autoridadesExtras)),
      orcamento_(std::make_unique<OrcamentoRetentativas>(limites.orcamentoRetentativas)) {}

ClienteHttp::~ClienteHttp() = default;

void ClienteHttp::UsarProxyDoSistema(std::optional<plataforma::ConfiguracaoProxy> proxy) {
    sessao_->UsarProxyDoSistema(std::move(proxy));
}

void ClienteHttp::BaixarArquivo(const QString& sufixoUrl, const QString& nomeLocal,
                                const CorpoAceito& aceito) {
    // Reset before anything else, so a bar left over from the previous file does not show while
    // this one connects.
    janela_->DefinirValorProgresso(0);
    const QByteArray url = MontarUrlDownload(urlBase_, sufixoUrl);
    const QString caminho = CaminhoNaPastaTrabalho(pastaPrograma_, nomeLocal);
    std::optional<plataforma::ArquivoNovo> arquivo;
    // Made before the request, so a failure here throws with no request sent.
    CriarLocal(arquivo, caminho, reserva_);
    // Writes first, then shows the block to the caller, so aoReceber sees only bytes that reached
    // the file, and a failed write stops the transfer before the caller counts the block.
    const auto gravar = [&](QByteArrayView bloco) {
        try {
            arquivo->Gravar(bloco.data(), bloco.size());
        } catch (const std::system_error& erro) {
            throw ErroLocal(erro, QFileDevice::WriteError);
        }
        if (aceito.aoReceber)
            aceito.aoReceber(bloco);
    };
    // Dropping the file discards the partial body before an empty one is made, so the caller's
    // restart matches the file. For example, a try that broke at byte 400 with no resume leaves
    // those 400 bytes discarded, and the next try writes from byte 0.
    const auto recomecar = [&] {
        arquivo.reset();
        CriarLocal(arquivo, caminho, reserva_);
        if (aceito.aoRecomecar)
            aceito.aoRecomecar();
    };
    Transferencia transferencia(*this, {gravar, recomecar}, aceito.maximo, true, true);
    try {
        Baixar(url, transferencia);
        // Reached only when Baixar returned, which needs Receber to have seen a 2xx status, so a
        // non-2xx body is never renamed in.
        Confirmar(*arquivo);
    } catch (...) {
        arquivo.reset(); // removes the work file with whatever arrived before the failure
        // Leaves the empty file callers expect, then rethrows the download's own failure
        // unchanged.
        DeixarVazio(caminho);
        throw;
    }
}

QByteArray ClienteHttp::BaixarPequeno(const QString& sufixoUrl, qint64 maximo) {
    QByteArray corpo;
    // Clearing the buffer on restart makes a try that starts over return only its own body, not
    // the earlier try's bytes.
    Transferencia transferencia(
        *this,
        {[&corpo](QByteArrayView bloco) { corpo.append(bloco); }, [&corpo] { corpo.clear(); }},
        maximo, false, false);
    Baixar(MontarUrlDownload(urlBase_, sufixoUrl), transferencia);
    return corpo;
}

// The tries of one download, and its one line in the log.
void ClienteHttp::Baixar(const QByteArray& url, Transferencia& transferencia) {
    // Taken before the first try, so the logged duration covers every try and every wait between
    // them.
    const auto inicio = std::chrono::steady_clock::now();
    // A fresh Retentativas for each download, drawing on the run-wide orcamento_, with values in
    // [0, 1) from the global generator.
    Retentativas retentativas(limites_, *orcamento_,
                              [] { return QRandomGenerator::global()->generateDouble(); });
    ResumoDownload resumo;
    resumo.url = url;
    // Reads the transfer's state when called, so the log line carries the status and byte count of
    // the last try; it is called once per download, on success or final failure.
    const auto registrar = [&](std::optional<QString> erro) {
        resumo.status = transferencia.codigo;
        resumo.bytes = transferencia.guardados;
        resumo.duracao = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - inicio);
        resumo.retomadasEm = transferencia.retomadasEm;
        resumo.erro = std::move(erro);
        if (resumo.erro)
            qCWarning(logDownload, "%s", qUtf8Printable(LinhaResumo(resumo)));
        else
            qCInfo(logDownload, "%s", qUtf8Printable(LinhaResumo(resumo)));
    };
    // tentativas grows only when the loop goes around, after a restart request or a failure that
    // will be retried.
    for (;; ++resumo.tentativas) {
        try {
            Receber(url, transferencia);
            // The end event comes first, also for a failed body and for an error page.
            transferencia.Encerrar();
            registrar(std::nullopt);
            return;
        } catch (const RecomecoPedido& recomeco) {
            // Not a failure of the server: asked again at once, for the whole file.
            qCInfo(logDownload, "%s",
                   qUtf8Printable(LinhaRetentativa(url, resumo.tentativas,
                                                   QString::fromLatin1(recomeco.linhaStatus),
                                                   std::chrono::milliseconds(0), std::nullopt)));
        } catch (const ErroDownload& erro) {
            // Told whether this try connected, how many new bytes it brought and any Retry-After
            // value; an empty result means no further try.
            const auto espera = retentativas.AposFalha(
                erro, transferencia.conectou, transferencia.Novos(), transferencia.retryAfter);
            if (!espera) {
                // Ended before logging and rethrowing, so the end event fires once, after the last
                // try, even on failure.
                transferencia.Encerrar();
                registrar(QString::fromUtf8(erro.what()));
                throw;
            }
            qCInfo(logDownload, "%s",
                   qUtf8Printable(LinhaRetentativa(url, resumo.tentativas,
                                                   QString::fromUtf8(erro.what()), *espera,
                                                   transferencia.RetomaraEm())));
            Esperar(*espera);
        } catch (const std::exception& erro) {
            // Any other exception is not retried: the transfer is ended, logged and rethrown.
            transferencia.Encerrar();
            registrar(QString::fromUtf8(erro.what()));
            throw;
        }
    }
}

// The caller and the run's clean-up expect an empty local file after a failure: a new one
// renamed in, so that nothing standing at that name is followed. Should even that fail, the
// download's own failure is still the one to report.
void ClienteHttp::DeixarVazio(const QString& caminho) const noexcept {
    try {
        // A new empty file confirmed over the name, the same way a finished download is put in
        // place.
        plataforma::ArquivoNovo vazio(caminho, reserva_,
                                      plataforma::ArquivoNovo::Descarga::Dispensar);
        vazio.Confirmar();
    } catch (...) {
    }
}

void ClienteHttp::Receber(const QByteArray& url, Transferencia& transferencia) {
    // Preparar gives the resume point, or none when this try must start from the first byte.
    const std::optional<SessaoCurl::Retomada> retomada = transferencia.Preparar();
    // Pumping during the transfer is timed from the start of this try, not from a pump before an
    // earlier wait.
    ultimoBombeio_ = std::chrono::steady_clock::now();
    const SessaoCurl::Resultado resultado = sessao_->Executar(
        url, transferencia, [this] { BombearSeDevido(); }, retomada);
    // Recorded before any throw below, so Baixar can pass it to AposFalha.
    transferencia.conectou = resultado.conectou;
    // An exception raised inside the transfer's callbacks, such as a local write failure from
    // gravar, takes precedence over the library's code.
    if (resultado.receptor)
        std::rethrow_exception(resultado.receptor);
    if (resultado.curl.codigo != CURLE_OK) {
        ResultadoCurl curl = resultado.curl;
        // The count of bytes received is added, so an early-closed body's message can state how
        // much arrived.
        curl.recebidos = transferencia.recebidos;
        LancarErroCurl(curl);
    }
    // A transfer the library completed can still carry a non-2xx status, thrown here with its
    // status line, code and error body.
    if (!transferencia.sucesso())
        throw ErroDownload::DoStatus(transferencia.linhaStatus, transferencia.codigo,
                                     transferencia.corpoErro);
}

// The user-interface thread waits here: the window is pumped as often as during a transfer.
void ClienteHttp::Esperar(std::chrono::milliseconds espera) {
    // Sleeps until the earlier of the end and the next due pump. With a 2000 ms wait and a 100 ms
    // interval, the window is pumped about twenty times.
    const auto fim = std::chrono::steady_clock::now() + espera;
    while (std::chrono::steady_clock::now() < fim) {
        BombearSeDevido();
        std::this_thread::sleep_until(std::min(fim, ultimoBombeio_ + limites_.intervaloBombeio));
    }
}

void ClienteHttp::IdHTTP1WorkBegin(qint64 total) {
    janela_->DefinirMaximoProgresso(total);
}

void ClienteHttp::IdHTTP1Work(qint64 recebidos) {
    // Counting from a reset to 0, the increment below brings the counter to 71 after 71 blocks, so
    // a direct pump happens on every 71st block besides the time-based ones.
    if (janela_->contador > 70) {
        Bombear();
        janela_->contador = 0;
    }
    ++janela_->contador;
    janela_->DefinirValorProgresso(recebidos);
    janela_->DefinirTextoStatus(
        QStringLiteral("Arquivo %1/%2 Transferência: ").arg(janela_->fArq).arg(janela_->fTotal) +
        FormatarTamanho(recebidos));
    // Without an announced length a share means nothing: the amount so far does.
    const qint64 maximo = janela_->MaximoProgresso();
    // With maximo 0, meaning no announced length, the text shows the size received so far instead
    // of a percentage.
    janela_->DefinirTextoDownload(
        QStringLiteral("Download em ... ") +
        (maximo > 0 ? FormatarPercentual(recebidos, maximo) : FormatarTamanho(recebidos)));
    janela_->DefinirProgressoVisivel(true);
}

void ClienteHttp::IdHTTP1WorkEnd() {
    Bombear();
    janela_->DefinirTextoStatus(QStringLiteral("Finalizando ..."));
    janela_->DefinirTextoDownload(QStringLiteral("Download Finalizado ..."));
}

void ClienteHttp::Bombear() {
    janela_->Bombear();
    // Shared with BombearSeDevido and Esperar, so any pump, counted or timed, restarts the
    // interval.
    ultimoBombeio_ = std::chrono::steady_clock::now();
}

void ClienteHttp::BombearSeDevido() {
    // Passed to the session as its callback in Receber, so a slow body still pumps the window
    // every intervaloBombeio.
    if (std::chrono::steady_clock::now() - ultimoBombeio_ >= limites_.intervaloBombeio)
        Bombear();
}
