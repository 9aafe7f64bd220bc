#pragma once

#include "update/atualizacao.h"
#include "update/janelas_download_p.h"
#include "update/linha_versao.h"
#include "update/minisign.h"

#include <QList>
#include <QString>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

class ClienteHttp;

// Fetches row `linha`'s file into the work folder through `http`; with the publisher's keys
// in `chaves`, only a file signed for this row (BaixarAssinado). Nothing when the file is
// there to install; otherwise why the row cannot be installed, on one line: the file was
// refused, or the row's names can never be installed (then nothing is fetched). Throws what
// the download throws.
std::optional<QString> ObterArquivo(ClienteHttp& http, const QList<minisign::ChavePublica>& chaves,
                                    const LinhaVersao& linha);

// The run's downloads on a thread of their own, while the user-interface thread installs:
// the rows at `buscadas` (indexes of `linhas`, in table order) are fetched one at a time, in
// that order, each only once the one before it was taken (Proxima), so the work folder holds
// at most the row being installed and the next. A failed download ends the fetching: nothing
// after it is asked for. While this lives, the run's HTTP client belongs to that thread and
// reports to a window of its own; destroying it stops a download under way, waits for the
// thread and gives the client back its window.
class DownloadsAdiante {
public:
    DownloadsAdiante(AmbienteAtualizacao& ambiente, const QList<LinhaVersao>& linhas,
                     QList<qsizetype> buscadas);
    ~DownloadsAdiante();
    DownloadsAdiante(const DownloadsAdiante&) = delete;
    DownloadsAdiante& operator=(const DownloadsAdiante&) = delete;

    // Waits for the next row's download, pumping Janela() at least every intervaloBombeio of
    // the client, and lets the row after it start. What ObterArquivo returned for the row;
    // rethrows what its download threw.
    std::optional<QString> Proxima();

    // The window to install with: it shows the download under way (JanelaDaInstalacao).
    JanelaAtualizacao& Janela() { return janelaInstalacao_; }

private:
    struct Obtido {
        std::optional<QString> motivo;
        std::exception_ptr erro;
    };

    void Trabalhar();
    // False once asked to stop.
    bool AguardarVez(qsizetype indice);
    Obtido Obter(qsizetype indice);

    AmbienteAtualizacao& ambiente_;
    const QList<LinhaVersao>& linhas_;
    const QList<qsizetype> buscadas_;
    JanelaDoDownload janelaDownload_;
    JanelaDaInstalacao janelaInstalacao_;
    std::mutex trava_;
    std::condition_variable mudou_;
    std::deque<Obtido> obtidos_; // not yet taken
    qsizetype liberadas_ = 1;    // downloads allowed to start
    bool parar_ = false;
    std::thread trabalhador_;
};
