#pragma once

#include "base/erros.h"

#include <QByteArray>
#include <QString>
#include <string>

// The failure of a download, whatever went wrong on the wire: one class, since no caller tells
// the ways apart by type, while a retry tells them apart by Transitoria(). what() holds the
// message the user-facing code expects (a socket error's "Socket Error # <n>\r\n<text>", a
// server's status line, ...), in UTF-8. codigo() is libcurl's CURLcode for the transfer
// (CURLMcode where the multi interface failed while being set up), CURLE_OK when libcurl did
// not fail and the answer itself, or our own check of it, was the failure. detalheCurl() keeps
// libcurl's own description, empty when the failure was found by our own checks.
class ErroDownload : public ErroDaBiblioteca {
public:
    // The start of an error page that is kept, and the longest header line taken.
    static constexpr qsizetype kLimiteCorpo = 64 * 1024;
    static constexpr qsizetype kLimiteLinha = 16384;

    ErroDownload(const QString& mensagem, int codigoCurl, Natureza natureza,
                 const QString& detalheCurl = {});

    // An answer that is not kept: a final status other than 2xx, or an interim one other than
    // 100. what() is the server's status line as received ("HTTP/1.1 404 Not Found"), and for
    // a 407 a second line that says the proxy wants credentials; corpo() the first
    // kLimiteCorpo bytes of the page. Transient for 5xx, 408 and 429.
    static ErroDownload DoStatus(const QByteArray& linhaStatus, int status,
                                 const QByteArray& corpo);
    // A header line of the answer longer than kLimiteLinha bytes: "Max line length exceeded.",
    // permanent.
    static ErroDownload LinhaLonga();

    const std::string& detalheCurl() const noexcept { return detalheCurl_; }
    // The status of the answer the failure belongs to; 0 when none was judged.
    int status() const noexcept { return status_; }
    QString corpo() const { return QString::fromUtf8(corpo_); }

private:
    std::string detalheCurl_;
    int status_ = 0;
    QByteArray corpo_;
};

// A body larger than the caller takes (ClienteHttp's CorpoAceito::maximo): the transfer stopped
// there, before the excess was written. Permanent: the same file is as large the next time.
class ErroCorpoExcedido : public ErroDownload {
public:
    explicit ErroCorpoExcedido(qint64 maximo);
};

// What libcurl reported for a finished transfer, and what we knew of the answer.
struct ResultadoCurl {
    int codigo = 0;         // CURLcode
    long erroSistema = 0;   // CURLINFO_OS_ERRNO: the errno behind a socket failure
    long statusProxy = 0;   // CURLINFO_HTTP_CONNECTCODE: the proxy's answer to a tunnel, or 0
    QString detalhe;        // curl_easy_strerror, then the error buffer when it says more
    qint64 anunciados = -1; // Content-Length of the final answer, -1 when none
    qint64 recebidos = 0;   // body bytes delivered
};

// Throws the ErroDownload that stands for a failed libcurl transfer (codigo != CURLE_OK):
// - a socket failure as Windows Sockets reports it, whatever the system (10061 "Connection
//   refused.", 10060 "Connection timed out." for every limit, 10054 "Connection reset by
//   peer.", 11001 "Host not found." ...);
// - "Connection Closed Gracefully." when the server closed in an orderly way before the status
//   line or inside a chunked body, and with "Corpo incompleto: <n> de <m> bytes anunciados."
//   after it when it closed before the whole Content-Length: a short file is never taken for
//   a whole one;
// - the proxy's refusal of a tunnel for lack of credentials (407) as the status of an answer
//   would be, with the same second line;
// - libcurl's own text for anything else.
// Every failure of the connection is transient; anything else libcurl refuses is permanent.
[[noreturn]] void LancarErroCurl(const ResultadoCurl& resultado);
