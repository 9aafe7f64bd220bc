#include "update/download_sessao_p.h"

#include "base/log.h"
#include "update/download_prazos_p.h"
#include "update/download_proxy_p.h"

#include <QUrl>
#include <algorithm>
#include <openssl/ssl.h>

namespace {

void Conferir(CURLcode rc, const char* oque) {
    if (rc != CURLE_OK)
        throw ErroDownload(QStringLiteral("libcurl recusou %1: %2")
                               .arg(QLatin1String(oque), QString::fromUtf8(curl_easy_strerror(rc))),
                           rc, Natureza::Permanente, QString::fromUtf8(curl_easy_strerror(rc)));
}

void Conferir(CURLMcode rc, const char* oque) {
    if (rc != CURLM_OK)
        throw ErroDownload(
            QStringLiteral("libcurl falhou em %1: %2")
                .arg(QLatin1String(oque), QString::fromUtf8(curl_multi_strerror(rc))),
            rc, Natureza::Permanente, QString::fromUtf8(curl_multi_strerror(rc)));
}

template <typename T> void Definir(CURL* curl, CURLoption opcao, T valor, const char* oque) {
    Conferir(curl_easy_setopt(curl, opcao, valor), oque);
}

void Acrescentar(ListaCurlPtr& lista, const char* linha) {
    curl_slist* cabeca = curl_slist_append(lista.get(), linha);
    if (!cabeca)
        throw ErroDownload(QStringLiteral("libcurl não pôde montar os cabeçalhos"),
                           CURLE_OUT_OF_MEMORY, Natureza::Permanente);
    // The same head once the list has one; reset() alone would free it.
    (void)lista.release();
    lista.reset(cabeca);
}

// Removes the handle from the multi stack on every way out of a transfer, so the next
// transfer can add it again.
class Participacao {
public:
    Participacao(CURLM* multi, CURL* curl) : multi_(multi), curl_(curl) {
        Conferir(curl_multi_add_handle(multi_, curl_), "curl_multi_add_handle");
    }
    ~Participacao() { curl_multi_remove_handle(multi_, curl_); }
    Participacao(const Participacao&) = delete;
    Participacao& operator=(const Participacao&) = delete;

private:
    CURLM* multi_;
    CURL* curl_;
};

} // namespace

// Given as our own headers they replace libcurl's "Accept: */*" and come out in this order,
// right after Host, with the cookies of this run last.
// A retry adds only its two headers: whatever else the first request said, it says again.
ListaCurlPtr SessaoCurl::MontarCabecalhos(const QByteArray& host, const QByteArray& caminho,
                                          const std::optional<Retomada>& retomada) const {
    ListaCurlPtr lista;
    Acrescentar(lista, "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    Acrescentar(lista, "User-Agent: Mozilla/3.0 (compatible; Indy Library)");
    const QByteArray cookie = cookies_.Cabecalho(host, caminho);
    if (!cookie.isEmpty())
        Acrescentar(lista, cookie.constData());
    if (retomada) {
        Acrescentar(
            lista,
            QByteArray("Range: bytes=" + QByteArray::number(retomada->desde) + '-').constData());
        Acrescentar(lista, QByteArray("If-Range: " + retomada->validador).constData());
    }
    return lista;
}

struct SessaoCurl::Ativa {
    CURL* curl;
    ReceptorHttp& receptor;
    CookiesDaExecucao& cookies;
    QByteArray host;
    QByteArray caminho;
    PrazosTransferencia prazos;
    std::exception_ptr erro;
};

SessaoCurl::SessaoCurl(const LimitesHttp& limites, const QByteArray& autoridadesExtras)
    : limites_(limites), autoridades_(autoridadesExtras),
      proxySistema_(plataforma::ProxyDoSistema()), curl_(curl_easy_init()),
      multi_(curl_multi_init()) {
    if (!curl_ || !multi_)
        throw ErroDownload(QStringLiteral("libcurl não pôde criar a sessão HTTP"),
                           CURLE_FAILED_INIT, Natureza::Permanente);
    CURL* c = curl_.get();
    Definir(c, CURLOPT_FRESH_CONNECT, 1L, "CURLOPT_FRESH_CONNECT");
    Definir(c, CURLOPT_FORBID_REUSE, 1L, "CURLOPT_FORBID_REUSE");
    Definir(c, CURLOPT_FOLLOWLOCATION, 0L, "CURLOPT_FOLLOWLOCATION");
    Definir(c, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1}, "CURLOPT_HTTP_VERSION");
    Definir(c, CURLOPT_PROTOCOLS_STR, "http,https", "CURLOPT_PROTOCOLS_STR");
    // libcurl's defaults, stated so that no change of them goes unnoticed: nothing turns them off.
    Definir(c, CURLOPT_SSL_VERIFYPEER, 1L, "CURLOPT_SSL_VERIFYPEER");
    Definir(c, CURLOPT_SSL_VERIFYHOST, 2L, "CURLOPT_SSL_VERIFYHOST");
    if (!autoridades_.Vazia()) {
        // CURLOPT_CAINFO or its blob would replace the system's bundle; the callback adds the
        // deployment's authorities to the store libcurl fills from it instead.
        Definir(c, CURLOPT_SSL_CTX_FUNCTION, &SessaoCurl::PonteTls, "CURLOPT_SSL_CTX_FUNCTION");
        Definir(c, CURLOPT_SSL_CTX_DATA, static_cast<void*>(&autoridades_), "CURLOPT_SSL_CTX_DATA");
    }
    // libcurl follows the machine's proxy environment (http_proxy, https_proxy, all_proxy,
    // no_proxy) itself, exactly as every other tool of the machine does; only where the system
    // keeps a proxy setting of its own and the environment is silent does each request name one
    // (Executar). A tunnel's own answer is the proxy's, not the server's: its headers and cookies
    // stay out.
    Definir(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L, "CURLOPT_SUPPRESS_CONNECT_HEADERS");
    qCInfo(logDownload).noquote() << "proxy:" << DescreverProxy(proxySistema_);
    // The path goes out as we built it, "/../" included, with no normalising.
    Definir(c, CURLOPT_PATH_AS_IS, 1L, "CURLOPT_PATH_AS_IS");
    Definir(c, CURLOPT_BUFFERSIZE, 32768L, "CURLOPT_BUFFERSIZE");
    Definir(c, CURLOPT_NOSIGNAL, 1L, "CURLOPT_NOSIGNAL");
    Definir(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limites_.conectar.count()),
            "CURLOPT_CONNECTTIMEOUT_MS");
    Definir(c, CURLOPT_HEADERFUNCTION, &SessaoCurl::PonteCabecalho, "CURLOPT_HEADERFUNCTION");
    Definir(c, CURLOPT_WRITEFUNCTION, &SessaoCurl::PonteCorpo, "CURLOPT_WRITEFUNCTION");
    Definir(c, CURLOPT_PREREQFUNCTION, &SessaoCurl::PonteConectada, "CURLOPT_PREREQFUNCTION");
    Definir(c, CURLOPT_ERRORBUFFER, static_cast<char*>(erro_), "CURLOPT_ERRORBUFFER");
}

void SessaoCurl::UsarProxyDoSistema(std::optional<plataforma::ConfiguracaoProxy> proxy) {
    proxySistema_ = std::move(proxy);
    qCInfo(logDownload).noquote() << "proxy:" << DescreverProxy(proxySistema_);
}

size_t SessaoCurl::PonteCabecalho(char* dados, size_t tamanho, size_t n, void* usuario) {
    auto* ativa = static_cast<Ativa*>(usuario);
    try {
        const QByteArrayView linha(dados, static_cast<qsizetype>(tamanho * n));
        ativa->prazos.Cabecalho(linha, std::chrono::steady_clock::now());
        ativa->cookies.Registrar(linha, ativa->host, ativa->caminho);
        ativa->receptor.Cabecalho(linha);
        return tamanho * n;
    } catch (...) {
        ativa->erro = std::current_exception();
        return 0; // anything but the size given aborts the transfer
    }
}

size_t SessaoCurl::PonteCorpo(char* dados, size_t tamanho, size_t n, void* usuario) {
    auto* ativa = static_cast<Ativa*>(usuario);
    ativa->prazos.Corpo(static_cast<qint64>(tamanho * n), std::chrono::steady_clock::now());
    try {
        curl_off_t anunciados = -1;
        curl_easy_getinfo(ativa->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &anunciados);
        ativa->receptor.Corpo(QByteArrayView(dados, static_cast<qsizetype>(tamanho * n)),
                              static_cast<qint64>(anunciados));
        return tamanho * n;
    } catch (...) {
        ativa->erro = std::current_exception();
        return 0;
    }
}

// libcurl calls it once the connection is up, right before the request goes out.
int SessaoCurl::PonteConectada(void* usuario, char*, char*, int, int) {
    static_cast<Ativa*>(usuario)->prazos.Conectou(std::chrono::steady_clock::now());
    return CURL_PREREQFUNC_OK;
}

// For every new TLS connection, before its handshake.
CURLcode SessaoCurl::PonteTls(CURL*, void* contextoSsl, void* usuario) {
    try {
        static_cast<const AutoridadesTls*>(usuario)->AcrescentarA(
            SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(contextoSsl)));
        return CURLE_OK;
    } catch (...) {
        return CURLE_SSL_CACERT_BADFILE;
    }
}

SessaoCurl::Resultado SessaoCurl::Executar(const QByteArray& url, ReceptorHttp& receptor,
                                           const std::function<void()>& aoEsperar,
                                           const std::optional<Retomada>& retomada) {
    const QUrl endereco = QUrl::fromEncoded(url);
    Ativa ativa{curl_.get(),
                receptor,
                cookies_,
                endereco.host().toUtf8(),
                endereco.path(QUrl::FullyEncoded).toUtf8(),
                PrazosTransferencia(limites_, std::chrono::steady_clock::now()),
                {}};
    CURL* c = curl_.get();
    erro_[0] = '\0';
    Definir(c, CURLOPT_URL, url.constData(), "CURLOPT_URL");
    if (const std::optional<QByteArray> proxy = ProxyParaPedido(proxySistema_, url)) {
        // libcurl copies both texts.
        Definir(c, CURLOPT_PROXY, proxy->constData(), "CURLOPT_PROXY");
        Definir(c, CURLOPT_NOPROXY, proxySistema_->semProxy.toUtf8().constData(),
                "CURLOPT_NOPROXY");
    }
    cabecalhos_ = MontarCabecalhos(ativa.host, ativa.caminho, retomada);
    Definir(c, CURLOPT_HTTPHEADER, cabecalhos_.get(), "CURLOPT_HTTPHEADER");
    Definir(c, CURLOPT_HEADERDATA, static_cast<void*>(&ativa), "CURLOPT_HEADERDATA");
    Definir(c, CURLOPT_WRITEDATA, static_cast<void*>(&ativa), "CURLOPT_WRITEDATA");
    Definir(c, CURLOPT_PREREQDATA, static_cast<void*>(&ativa), "CURLOPT_PREREQDATA");
    Participacao participacao(multi_.get(), c);
    const std::optional<QString> desistencia = Rodar(ativa, aoEsperar);
    // Before the handle leaves the multi stack, which drops its "done" message.
    ResultadoCurl curl = Concluir();
    if (desistencia) {
        curl.codigo = CURLE_OPERATION_TIMEDOUT;
        curl.detalhe = *desistencia;
    }
    return {curl, ativa.erro, ativa.prazos.Conectado()};
}

// The multi interface rather than curl_easy_perform: only there do we get control back at
// a short, fixed interval while the server sends nothing, to keep the window pumped and to
// judge the time rules ourselves. libcurl's own low-speed limit is not used: it averages over
// the last seconds, so bytes received before a stall hide it for a while after the limit.
// Returns why the transfer was given up, nullopt when it ran to its end.
std::optional<QString> SessaoCurl::Rodar(const Ativa& ativa,
                                         const std::function<void()>& aoEsperar) {
    // The rules are judged this often however rarely the window wants pumping.
    const auto espera = std::min(limites_.intervaloBombeio, std::chrono::milliseconds(100));
    const int esperaMs = static_cast<int>(std::max<qint64>(espera.count(), 1));
    int ativos = 1;
    for (;;) {
        Conferir(curl_multi_perform(multi_.get(), &ativos), "curl_multi_perform");
        if (ativos == 0)
            return std::nullopt;
        // Judged only after reading what waits in the socket: a process that was not
        // scheduled for a while must not take bytes already there for a slow server.
        if (auto violacao = ativa.prazos.Violacao(std::chrono::steady_clock::now()))
            return violacao;
        Conferir(curl_multi_poll(multi_.get(), nullptr, 0, esperaMs, nullptr), "curl_multi_poll");
        aoEsperar();
    }
}

ResultadoCurl SessaoCurl::Concluir() {
    ResultadoCurl r;
    r.codigo = CURLE_FAILED_INIT; // unless libcurl says how the transfer ended
    int restantes = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &restantes))
        if (msg->msg == CURLMSG_DONE)
            r.codigo = msg->data.result;
    CURL* c = curl_.get();
    curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &r.erroSistema);
    curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &r.statusProxy);
    curl_off_t anunciados = -1;
    curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &anunciados);
    r.anunciados = static_cast<qint64>(anunciados);
    r.detalhe = QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(r.codigo)));
    if (erro_[0] != '\0')
        r.detalhe += QStringLiteral(": ") + QString::fromUtf8(erro_);
    return r;
}
