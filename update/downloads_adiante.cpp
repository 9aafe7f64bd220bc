/*
 * Fetches the rows' files ahead of installation. ObterArquivo fetches one row's file, plain or
 * signature-checked. DownloadsAdiante runs it on a worker thread, one row at a time and in order.
 * The worker and Proxima share `obtidos_`, `liberadas_` and `parar_` under `trava_`, and signal
 * each other through `mudou_`. The worker pushes each result and waits until Proxima has taken
 * enough of them. While Proxima waits for a result, it pumps the installation window.
 */
#include "update/downloads_adiante_p.h"

#include "base/log.h"
#include "update/download.h"
#include "update/download_assinado_p.h"
#include "update/pasta_programa.h"

#include <chrono>

std::optional<QString> ObterArquivo(ClienteHttp& http, const QList<minisign::ChavePublica>& chaves,
                                    const LinhaVersao& linha) {
    // The names also make the download's URL and local file: a row that would reach outside
    // the download folder or the work folder fails before anything is fetched.
    if (!linha.Instalavel())
        return QStringLiteral("\"%1\" (%2): os nomes da linha não podem ser instalados")
            .arg(linha.arquivo(), linha.diretorio());
    // With no publisher keys, the file is fetched with no signature check, under names built from
    // the row.
    if (chaves.isEmpty()) {
        http.BaixarArquivo(SufixoUrlBaixado(linha.diretorio(), linha.arquivo()),
                           NomeBaixado(linha.arquivo()));
        return std::nullopt;
    }
    try {
        BaixarAssinado(http, linha, chaves);
    } catch (const RecusaAssinatura& recusa) {
        // Not what the publisher signed for this row: nothing of it is inflated, and the row
        // is offered again, counted as any installation that failed.
        const QString motivo = base::NumaLinha(QString::fromUtf8(recusa.what()));
        qCWarning(logInstalacao).noquote() << "arquivo recusado:" << motivo;
        return motivo;
    }
    return std::nullopt;
}

DownloadsAdiante::DownloadsAdiante(AmbienteAtualizacao& ambiente, const QList<LinhaVersao>& linhas,
                                   QList<qsizetype> buscadas)
    : ambiente_(ambiente), linhas_(linhas), buscadas_(std::move(buscadas)),
      janelaInstalacao_(ambiente.janela, janelaDownload_) {
    // With no rows to fetch, no thread starts and the client keeps its own window.
    if (buscadas_.isEmpty())
        return;
    janelaDownload_.fTotal = ambiente.janela.fTotal;
    ambiente_.http.UsarJanela(janelaDownload_);
    try {
        trabalhador_ = std::thread([this] { Trabalhar(); });
    } catch (...) {
        // The thread never started, so the client gets its window back before the error
        // propagates.
        ambiente_.http.UsarJanela(ambiente_.janela);
        throw;
    }
}

DownloadsAdiante::~DownloadsAdiante() {
    if (!trabalhador_.joinable())
        return;
    {
        const std::lock_guard trava(trava_);
        // `parar_` is set under the lock, so a worker waiting in AguardarVez sees it once woken
        // below.
        parar_ = true;
    }
    janelaDownload_.Parar();
    mudou_.notify_all();
    trabalhador_.join();
    ambiente_.http.UsarJanela(ambiente_.janela);
}

std::optional<QString> DownloadsAdiante::Proxima() {
    const std::chrono::milliseconds intervalo = ambiente_.http.Limites().intervaloBombeio;
    std::unique_lock trava(trava_);
    auto bombeio = std::chrono::steady_clock::now();
    // Each timeout drops the lock before pumping the window, so the worker can still push its
    // result meanwhile.
    while (!mudou_.wait_until(trava, bombeio + intervalo, [this] { return !obtidos_.empty(); })) {
        trava.unlock();
        bombeio = std::chrono::steady_clock::now();
        janelaInstalacao_.Bombear();
        trava.lock();
    }
    const Obtido obtido = std::move(obtidos_.front());
    obtidos_.pop_front();
    // `liberadas_` starts at 1: taking row 0 raises it to 2, which lets index 1 start downloading.
    ++liberadas_;
    trava.unlock();
    mudou_.notify_all();
    // The row's last progress reaches the window before the next download's first.
    janelaInstalacao_.Mostrar();
    if (obtido.erro)
        std::rethrow_exception(obtido.erro);
    return obtido.motivo;
}

void DownloadsAdiante::Trabalhar() {
    for (qsizetype indice = 0; indice < buscadas_.size(); ++indice) {
        if (!AguardarVez(indice))
            return;
        Obtido obtido = Obter(indice);
        const bool falhou = static_cast<bool>(obtido.erro);
        {
            const std::lock_guard trava(trava_);
            obtidos_.push_back(std::move(obtido));
        }
        mudou_.notify_all();
        // A thrown error ends the fetching here; Proxima rethrows it when it takes this result.
        if (falhou)
            return;
    }
}

bool DownloadsAdiante::AguardarVez(qsizetype indice) {
    std::unique_lock trava(trava_);
    mudou_.wait(trava, [&] { return parar_ || indice < liberadas_; });
    return !parar_;
}

DownloadsAdiante::Obtido DownloadsAdiante::Obter(qsizetype indice) {
    const qsizetype linha = buscadas_[indice];
    // `fArq` counts rows from 1: table row 0 shows as 1.
    janelaDownload_.fArq = static_cast<qint32>(linha + 1);
    janelaDownload_.DefinirBaixando(true);
    Obtido obtido;
    try {
        obtido.motivo = ObterArquivo(ambiente_.http, ambiente_.chaves, linhas_[linha]);
    } catch (...) {
        obtido.erro = std::current_exception();
    }
    // The exception was caught above, so this is reset after a failed download too.
    janelaDownload_.DefinirBaixando(false);
    return obtido;
}
