#pragma once

#include "platform/plataforma.h"

#include "update/autoridades_tls_p.h"
#include "update/download_cookies_p.h"
#include "update/download_erros_p.h"
#include "update/limites.h"

#include <QByteArray>
#include <QByteArrayView>
#include <chrono>
#include <curl/curl.h>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// What the transfer hands over while it runs: each header line as received (CR LF included,
// the status lines of interim answers too) and each block of body bytes, de-chunked and
// never content-decoded, with the Content-Length of the answer (-1 when none). A thrown
// error aborts the transfer.
class ReceptorHttp {
public:
    virtual ~ReceptorHttp() = default;
    virtual void Cabecalho(QByteArrayView linha) = 0;
    virtual void Corpo(QByteArrayView bloco, qint64 anunciados) = 0;
};

struct DeletorCurl {
    void operator()(CURL* curl) const noexcept { curl_easy_cleanup(curl); }
};
struct DeletorCurlMulti {
    void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};
struct DeletorListaCurl {
    void operator()(curl_slist* lista) const noexcept { curl_slist_free_all(lista); }
};
using CurlPtr = std::unique_ptr<CURL, DeletorCurl>;
using CurlMultiPtr = std::unique_ptr<CURLM, DeletorCurlMulti>;
using ListaCurlPtr = std::unique_ptr<curl_slist, DeletorListaCurl>;

// The one libcurl handle of the program run, with the cookies of the run, set up to send
// exactly the launcher's GET on a new TCP connection each time, and to give a transfer up
// (CURLE_OPERATION_TIMEDOUT) when it breaks one of the limits' time rules. Over https the
// server's certificate and name are always verified, against the system's store and the
// authorities in `autoridadesExtras` (PEM, may be empty). Used on one thread. Construction
// throws ErroDownload when libcurl refuses a setting or a certificate cannot be read.
class SessaoCurl {
public:
    struct Resultado {
        ResultadoCurl curl;          // codigo CURLE_OK when the transfer ran to its end
        std::exception_ptr receptor; // what the receptor threw, which aborted the transfer
        bool conectou = false;       // the connection came up and the request went out
    };

    // Only the rest of a file whose start arrived before: "Range: bytes=<desde>-" and an
    // "If-Range: <validador>", so that a file changed since is sent whole.
    struct Retomada {
        qint64 desde = 0;
        QByteArray validador;
    };

    SessaoCurl(const LimitesHttp& limites, const QByteArray& autoridadesExtras);
    SessaoCurl(const SessaoCurl&) = delete;
    SessaoCurl& operator=(const SessaoCurl&) = delete;

    // The proxy the system sets up apart from the environment, read when the session is made;
    // replaced here by a test, or by a caller that reads it otherwise.
    void UsarProxyDoSistema(std::optional<plataforma::ConfiguracaoProxy> proxy);

    // GET url, the two headers of `retomada` after the others when given. aoEsperar runs
    // after every wait for the socket (no longer than the smaller of intervaloBombeio and
    // 100 ms), even when nothing arrived; what it throws ends the transfer and propagates.
    Resultado Executar(const QByteArray& url, ReceptorHttp& receptor,
                       const std::function<void()>& aoEsperar,
                       const std::optional<Retomada>& retomada = std::nullopt);

private:
    struct Ativa;
    static size_t PonteCabecalho(char* dados, size_t tamanho, size_t n, void* usuario);
    static size_t PonteCorpo(char* dados, size_t tamanho, size_t n, void* usuario);
    static int PonteConectada(void* usuario, char*, char*, int, int);
    static CURLcode PonteTls(CURL*, void* contextoSsl, void* usuario);
    ListaCurlPtr MontarCabecalhos(const QByteArray& host, const QByteArray& caminho,
                                  const std::optional<Retomada>& retomada) const;
    std::optional<QString> Rodar(const Ativa& ativa, const std::function<void()>& aoEsperar);
    ResultadoCurl Concluir();

    LimitesHttp limites_;
    AutoridadesTls autoridades_;
    std::optional<plataforma::ConfiguracaoProxy> proxySistema_;
    // What the handle points at outlives it: declared before it.
    CookiesDaExecucao cookies_;
    ListaCurlPtr cabecalhos_; // of the transfer under way
    char erro_[CURL_ERROR_SIZE] = {};
    CurlPtr curl_;
    CurlMultiPtr multi_;
};
