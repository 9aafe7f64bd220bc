#include "update/download_erros.h"

#include <array>
#include <cerrno>
#include <curl/curl.h>

namespace {

// The Windows Sockets numbers and texts for the system errors a transfer meets, so that the
// messages read the same on every system the program runs on.
struct ErroSistemaSocket {
    long erro;
    int codigo;
    const char* texto;
};

constexpr std::array kSocketsPorErro{
    ErroSistemaSocket{ECONNREFUSED, 10061, "Connection refused."},
    ErroSistemaSocket{ETIMEDOUT, 10060, "Connection timed out."},
    ErroSistemaSocket{ECONNRESET, 10054, "Connection reset by peer."},
    ErroSistemaSocket{EPIPE, 10054, "Connection reset by peer."},
    ErroSistemaSocket{ECONNABORTED, 10053, "Software caused connection abort."},
    ErroSistemaSocket{ENETUNREACH, 10051, "Network is unreachable."},
    ErroSistemaSocket{EHOSTUNREACH, 10065, "No route to host."},
};

[[noreturn]] void LancarPorErroSistema(const ResultadoCurl& r) {
    for (const auto& s : kSocketsPorErro)
        if (s.erro == r.erroSistema)
            throw ErroSocket(s.codigo, QString::fromLatin1(s.texto), r.detalhe);
    throw ErroDownload(r.detalhe, r.detalhe);
}

} // namespace

ErroDownload::ErroDownload(const QString& mensagem, const QString& detalheCurl)
    : std::runtime_error(mensagem.toStdString()), detalheCurl_(detalheCurl.toStdString()) {}

ErroSocket::ErroSocket(int codigo, const QString& texto, const QString& detalheCurl)
    : ErroDownload(QStringLiteral("Socket Error # %1\r\n%2").arg(codigo).arg(texto), detalheCurl),
      codigo_(codigo) {}

ErroProtocoloHttp::ErroProtocoloHttp(const QByteArray& linhaStatus, int codigo,
                                     const QByteArray& corpo)
    : ErroDownload(QString::fromLatin1(linhaStatus)), codigo_(codigo),
      corpo_(corpo.left(kLimiteCorpo)) {}

ErroConexaoFechada::ErroConexaoFechada(const QString& detalheCurl)
    : ErroDownload(QStringLiteral("Connection Closed Gracefully."), detalheCurl) {}

ErroConexaoFechada::ErroConexaoFechada(const QString& mensagem, const QString& detalheCurl)
    : ErroDownload(mensagem, detalheCurl) {}

ErroCorpoIncompleto::ErroCorpoIncompleto(qint64 recebidos, qint64 anunciados,
                                         const QString& detalheCurl)
    : ErroConexaoFechada(QStringLiteral("Connection Closed Gracefully.\r\n"
                                        "Corpo incompleto: %1 de %2 bytes anunciados.")
                             .arg(recebidos)
                             .arg(anunciados),
                         detalheCurl),
      recebidos_(recebidos), anunciados_(anunciados) {}

ErroLinhaLonga::ErroLinhaLonga() : ErroDownload(QStringLiteral("Max line length exceeded.")) {}

void LancarErroCurl(const ResultadoCurl& r) {
    switch (static_cast<CURLcode>(r.codigo)) {
    case CURLE_COULDNT_RESOLVE_HOST:
        throw ErroSocket(11001, QStringLiteral("Host not found."), r.detalhe);
    case CURLE_OPERATION_TIMEDOUT:
        throw ErroSocket(10060, QStringLiteral("Connection timed out."), r.detalhe);
    case CURLE_COULDNT_CONNECT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        LancarPorErroSistema(r);
    case CURLE_GOT_NOTHING:
        throw ErroConexaoFechada(r.detalhe);
    case CURLE_PARTIAL_FILE:
        // Without an announced length only a chunked body can end early.
        if (r.anunciados >= 0)
            throw ErroCorpoIncompleto(r.recebidos, r.anunciados, r.detalhe);
        throw ErroConexaoFechada(r.detalhe);
    default:
        throw ErroDownload(r.detalhe, r.detalhe);
    }
}
