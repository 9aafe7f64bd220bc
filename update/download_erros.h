#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <string>

// The failures of a download. what() holds the message the user-facing code expects (a
// socket error's "Socket Error # <n>\r\n<text>", a server's status line, ...), in UTF-8;
// detalheCurl() keeps libcurl's own description of what went wrong, empty when the failure
// was found by our own checks.
class ErroDownload : public std::runtime_error {
public:
    explicit ErroDownload(const QString& mensagem, const QString& detalheCurl = {});
    const std::string& detalheCurl() const noexcept { return detalheCurl_; }

private:
    std::string detalheCurl_;
};

// A socket failure with its Windows Sockets number and text (10061 "Connection refused.",
// 11001 "Host not found." ...), whatever the system the program runs on.
class ErroSocket : public ErroDownload {
public:
    ErroSocket(int codigo, const QString& texto, const QString& detalheCurl = {});
    int codigo() const noexcept { return codigo_; }

private:
    int codigo_;
};

// An answer whose final status is not 2xx: what() is the server's status line as received
// ("HTTP/1.1 404 Not Found"); corpo() the error body as text (its first kLimiteCorpo bytes).
class ErroProtocoloHttp : public ErroDownload {
public:
    static constexpr qsizetype kLimiteCorpo = 64 * 1024;

    ErroProtocoloHttp(const QByteArray& linhaStatus, int codigo, const QByteArray& corpo);
    int codigo() const noexcept { return codigo_; }
    QString corpo() const { return QString::fromUtf8(corpo_); }

private:
    int codigo_;
    QByteArray corpo_;
};

// The server closed the connection in an orderly way before the status line or inside a
// chunked body: "Connection Closed Gracefully.".
class ErroConexaoFechada : public ErroDownload {
public:
    explicit ErroConexaoFechada(const QString& detalheCurl = {});

protected:
    ErroConexaoFechada(const QString& mensagem, const QString& detalheCurl);
};

// The server closed in an orderly way before sending the whole Content-Length it announced.
// A short file is never taken for a whole one.
class ErroCorpoIncompleto : public ErroConexaoFechada {
public:
    ErroCorpoIncompleto(qint64 recebidos, qint64 anunciados, const QString& detalheCurl = {});
    qint64 recebidos() const noexcept { return recebidos_; }
    qint64 anunciados() const noexcept { return anunciados_; }

private:
    qint64 recebidos_;
    qint64 anunciados_;
};

// A header line of the answer longer than kLimiteLinha bytes: "Max line length exceeded.".
class ErroLinhaLonga : public ErroDownload {
public:
    static constexpr qsizetype kLimiteLinha = 16384;
    ErroLinhaLonga();
};

// What libcurl reported for a finished transfer, and what we knew of the answer.
struct ResultadoCurl {
    int codigo = 0;         // CURLcode
    long erroSistema = 0;   // CURLINFO_OS_ERRNO: the errno behind a socket failure
    QString detalhe;        // curl_easy_strerror, then the error buffer when it says more
    qint64 anunciados = -1; // Content-Length of the final answer, -1 when none
    qint64 recebidos = 0;   // body bytes delivered
};

// Throws the download error that stands for a failed libcurl transfer (codigo != CURLE_OK).
[[noreturn]] void LancarErroCurl(const ResultadoCurl& resultado);
