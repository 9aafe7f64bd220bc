#pragma once

#include "platform/plataforma.h"
#include "update/limites.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <memory>

class JanelaAtualizacao;
class OrcamentoRetentativas;
class SessaoCurl;
namespace plataforma {
class ArquivoNovo;
}

// What a caller takes of a 2xx body besides its bytes.
struct CorpoAceito {
    // The largest body taken, in bytes: one larger, announced or arriving, stops the transfer
    // before the excess is written (ErroCorpoExcedido, download_erros_p.h). -1: any size.
    qint64 maximo = -1;
    // Sees each block of the body once it is written, in order: a file hashed as it streams
    // need not be read again.
    std::function<void(QByteArrayView bloco)> aoReceber;
    // The body starts over from its first byte (a retry the server would not resume): every
    // block seen so far is void.
    std::function<void()> aoRecomecar;
};

// The HTTP client of the program run (IdHTTP1): owns the one libcurl handle, with the
// cookies earlier answers of this run set, and fetches published files into the work folder
// while keeping the window's progress display current. Used on one thread at a time: the
// user-interface thread, or the update run's download thread with a window of its own.
// Every failure is an exception: ErroArquivo for the local file, an ErroDownload
// (download_erros_p.h) for everything on the wire, transient or not.
// A transient failure once connected (a reset, an early close, a stall, a 5xx, 408 or 429) is
// tried again after a wait, with the window kept pumped, within the limits' rules
// (update/limites.h); a file that broke off is resumed with a range when its first answer
// named a validator. Each download logs one line on logDownload when it ends, each retry one.
class ClienteHttp {
public:
    // urlBase ends in "/download/" (http or https); pastaPrograma ends in '/'.
    // Downloads stop before the volume of pastaPrograma keeps less free space than `reserva`.
    // An https server's certificate must chain to the system's store or to one of the
    // authorities in `autoridadesExtras` (PEM, the deployment's MORVENA_CA_ARQUIVO).
    ClienteHttp(JanelaAtualizacao& janela, const QString& urlBase, const QString& pastaPrograma,
                const LimitesHttp& limites = {}, const plataforma::ReservaDisco& reserva = {},
                const QByteArray& autoridadesExtras = {});
    ~ClienteHttp();
    ClienteHttp(const ClienteHttp&) = delete;
    ClienteHttp& operator=(const ClienteHttp&) = delete;

    // GETs urlBase + sufixoUrl (percent-encoded where a path needs it, download_url_p.h) on a
    // new TCP connection into CaminhoNaPastaTrabalho(pastaPrograma, nomeLocal)
    // (update/pasta_programa.h): the body is written beside
    // it and renamed in whole, so a link standing there is replaced, its target never touched.
    // A try that fails after part of the body arrived resumes at the first byte missing, or
    // starts over with an empty file (CorpoAceito::aoRecomecar).
    // Only a 2xx body is kept; after any failure the local file exists and is empty.
    // Throws ErroArquivo, with no request sent, when the local file cannot be created, and
    // when the body would leave the volume less free space than the reserve.
    // `aceito` may bound the body and watch it arrive.
    void BaixarArquivo(const QString& sufixoUrl, const QString& nomeLocal,
                       const CorpoAceito& aceito = {});

    // GETs urlBase + sufixoUrl as BaixarArquivo does, into memory, and returns the 2xx body:
    // a small file that goes with another (a signature). No progress event fires and the
    // progress bar is left alone: the window shows the file it goes with. A body larger than
    // `maximo` bytes stops the transfer (ErroCorpoExcedido). Retried as BaixarArquivo is, each
    // try from the start. Throws as BaixarArquivo does.
    QByteArray BaixarPequeno(const QString& sufixoUrl, qint64 maximo);

    // The progress events, fired from inside BaixarArquivo while a body arrives: begin with
    // the announced length (0 when none), one per received block with the count so far,
    // end after the body, also when it failed or belongs to an error status. Over retries
    // the download is one transfer: one begin, the count of the whole file (a resumed try
    // goes on from where the file stood, the bar sized from its Content-Range), one end
    // after the last try.
    void IdHTTP1WorkBegin(qint64 total);
    void IdHTTP1Work(qint64 recebidos);
    void IdHTTP1WorkEnd();

    // From now on the progress events and the pumping go to `janela`, which must outlive the
    // client or be replaced in turn: the run hands the client to a thread of its own.
    void UsarJanela(JanelaAtualizacao& janela) { janela_ = &janela; }
    const LimitesHttp& Limites() const { return limites_; }

    // The system's own proxy setting (plataforma::ProxyDoSistema, read when the client is made)
    // replaced: for a test, or a caller that reads it otherwise.
    void UsarProxyDoSistema(std::optional<plataforma::ConfiguracaoProxy> proxy);

private:
    class Transferencia;

    void Baixar(const QByteArray& url, Transferencia& transferencia);
    void Receber(const QByteArray& url, Transferencia& transferencia);
    void Esperar(std::chrono::milliseconds espera);
    void DeixarVazio(const QString& caminho) const noexcept;
    void Bombear();
    void BombearSeDevido();

    JanelaAtualizacao* janela_;
    QString urlBase_;
    QString pastaPrograma_;
    LimitesHttp limites_;
    plataforma::ReservaDisco reserva_;
    std::unique_ptr<SessaoCurl> sessao_;
    std::unique_ptr<OrcamentoRetentativas> orcamento_; // of every download of the run
    std::chrono::steady_clock::time_point ultimoBombeio_;
};
