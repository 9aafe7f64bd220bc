#include "update/download_erros_p.h"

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

const QString kConexaoFechada = QStringLiteral("Connection Closed Gracefully.");

constexpr int kProxyPedeCredenciais = 407;

// A corporate proxy that wants a login would otherwise read as any other refusal: support must
// see at once that the machine's proxy settings lack credentials, not the publisher's server.
const QString kExplicacao407 = QStringLiteral(
    "O proxy exige autenticação: informe usuário e senha na configuração de proxy da máquina.");

// Servers say so themselves: failing, overloaded, or asking the client to come back later.
bool StatusTransitorio(int status) {
    return status / 100 == 5 || status == 408 || status == 429;
}

// The connection failed, or the server went away: the next try may well get through.
[[noreturn]] void LancarDaConexao(const QString& mensagem, const ResultadoCurl& r) {
    throw ErroDownload(mensagem, r.codigo, Natureza::Transitoria, r.detalhe);
}

[[noreturn]] void LancarSocket(int codigo, const char* texto, const ResultadoCurl& r) {
    LancarDaConexao(QStringLiteral("Socket Error # %1\r\n%2").arg(codigo).arg(QLatin1String(texto)),
                    r);
}

[[noreturn]] void LancarPorErroSistema(const ResultadoCurl& r) {
    for (const auto& s : kSocketsPorErro)
        if (s.erro == r.erroSistema)
            LancarSocket(s.codigo, s.texto, r);
    LancarDaConexao(r.detalhe, r);
}

} // namespace

ErroDownload::ErroDownload(const QString& mensagem, int codigoCurl, Natureza natureza,
                           const QString& detalheCurl)
    : ErroDaBiblioteca(Biblioteca::Libcurl, mensagem, codigoCurl, natureza),
      detalheCurl_(detalheCurl.toStdString()) {}

ErroDownload ErroDownload::DoStatus(const QByteArray& linhaStatus, int status,
                                    const QByteArray& corpo) {
    QString mensagem = QString::fromLatin1(linhaStatus);
    if (status == kProxyPedeCredenciais)
        mensagem += QStringLiteral("\r\n") + kExplicacao407;
    ErroDownload erro(mensagem, CURLE_OK,
                      StatusTransitorio(status) ? Natureza::Transitoria : Natureza::Permanente);
    erro.status_ = status;
    erro.corpo_ = corpo.left(kLimiteCorpo);
    return erro;
}

ErroDownload ErroDownload::LinhaLonga() {
    return {QStringLiteral("Max line length exceeded."), CURLE_OK, Natureza::Permanente};
}

ErroCorpoExcedido::ErroCorpoExcedido(qint64 maximo)
    : ErroDownload(QStringLiteral("Corpo maior que o aceito: mais de %1 bytes.").arg(maximo),
                   CURLE_OK, Natureza::Permanente) {}

void LancarErroCurl(const ResultadoCurl& r) {
    if (r.statusProxy == kProxyPedeCredenciais)
        throw ErroDownload(r.detalhe + QStringLiteral("\r\n") + kExplicacao407, r.codigo,
                           Natureza::Permanente, r.detalhe);
    switch (static_cast<CURLcode>(r.codigo)) {
    case CURLE_COULDNT_RESOLVE_HOST:
        LancarSocket(11001, "Host not found.", r);
    case CURLE_OPERATION_TIMEDOUT:
        LancarSocket(10060, "Connection timed out.", r);
    case CURLE_COULDNT_CONNECT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        LancarPorErroSistema(r);
    case CURLE_GOT_NOTHING:
        LancarDaConexao(kConexaoFechada, r);
    case CURLE_PARTIAL_FILE:
        // Without an announced length only a chunked body can end early.
        if (r.anunciados >= 0)
            LancarDaConexao(kConexaoFechada +
                                QStringLiteral("\r\nCorpo incompleto: %1 de %2 bytes anunciados.")
                                    .arg(r.recebidos)
                                    .arg(r.anunciados),
                            r);
        LancarDaConexao(kConexaoFechada, r);
    default:
        throw ErroDownload(r.detalhe, r.codigo, Natureza::Permanente, r.detalhe);
    }
}
