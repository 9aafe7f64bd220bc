#include "update/download_proxy_p.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// The names libcurl reads, in its own order of precedence. It deliberately ignores an
// upper-case HTTP_PROXY (a CGI program gets the request's "Proxy:" header under that name).
constexpr std::array kVariaveis{"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

} // namespace

QByteArray SemCredenciais(const QByteArray& valor) {
    const qsizetype esquema = valor.indexOf("://");
    const qsizetype inicio = esquema < 0 ? 0 : esquema + 3;
    const qsizetype arroba = valor.lastIndexOf('@');
    if (arroba < inicio)
        return valor;
    return valor.left(inicio) + valor.mid(arroba + 1);
}

QString DescreverProxyDoAmbiente() {
    QStringList definidas;
    for (const char* nome : kVariaveis) {
        const char* valor = std::getenv(nome);
        if (valor && *valor)
            definidas.append(QLatin1String(nome) + u'=' +
                             QString::fromLocal8Bit(SemCredenciais(QByteArray(valor))));
    }
    return definidas.isEmpty() ? QStringLiteral("nenhum proxy no ambiente")
                               : definidas.join(QStringLiteral(", "));
}

bool AmbienteDefineProxy() {
    return std::any_of(kVariaveis.begin(), kVariaveis.end(), [](const char* nome) {
        const char* valor = std::getenv(nome);
        return valor && *valor;
    });
}

std::optional<QByteArray>
ProxyParaPedido(const std::optional<plataforma::ConfiguracaoProxy>& sistema,
                const QByteArray& url) {
    if (!sistema || AmbienteDefineProxy())
        return std::nullopt;
    const bool seguro = url.startsWith("https://") || url.startsWith("HTTPS://");
    return (seguro ? sistema->https : sistema->http).toUtf8();
}

QString DescreverProxy(const std::optional<plataforma::ConfiguracaoProxy>& sistema) {
    if (!sistema || AmbienteDefineProxy())
        return DescreverProxyDoAmbiente();
    const auto limpo = [](const QString& valor) {
        return valor.isEmpty() ? QStringLiteral("direto")
                               : QString::fromUtf8(SemCredenciais(valor.toUtf8()));
    };
    return QStringLiteral("do sistema: http=%1, https=%2, exceções=%3")
        .arg(limpo(sistema->http), limpo(sistema->https),
             sistema->semProxy.isEmpty() ? QStringLiteral("nenhuma") : sistema->semProxy);
}
