#pragma once

#include "update/limites.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <memory>

class JanelaAtualizacao;
class SessaoCurl;
namespace plataforma {
class ArquivoNovo;
}

// The HTTP client of the program run (IdHTTP1): owns the one libcurl handle, with the
// cookies earlier answers of this run set, and fetches published files into the work folder
// while keeping the window's progress display current. Runs on the user-interface thread.
// Every failure is an exception: ErroArquivo for the local file, an ErroDownload
// (download_erros_p.h) for everything on the wire, transient or not.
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
    // Only a 2xx body is kept; after any failure the local file exists and is empty.
    // Throws ErroArquivo, with no request sent, when the local file cannot be created, and
    // when the body would leave the volume less free space than the reserve.
    void BaixarArquivo(const QString& sufixoUrl, const QString& nomeLocal);

    // The progress events, fired from inside BaixarArquivo while a body arrives: begin with
    // the announced length (0 when none), one per received block with the count so far,
    // end after the body, also when it failed or belongs to an error status.
    void IdHTTP1WorkBegin(qint64 total);
    void IdHTTP1Work(qint64 recebidos);
    void IdHTTP1WorkEnd();

private:
    class Transferencia;

    void Receber(const QByteArray& url, plataforma::ArquivoNovo& arquivo);
    void DeixarVazio(const QString& caminho) const noexcept;
    void Bombear();
    void BombearSeDevido();

    JanelaAtualizacao& janela_;
    QString urlBase_;
    QString pastaPrograma_;
    LimitesHttp limites_;
    plataforma::ReservaDisco reserva_;
    std::unique_ptr<SessaoCurl> sessao_;
    std::chrono::steady_clock::time_point ultimoBombeio_;
};
