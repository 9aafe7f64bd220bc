#include "update/download_url_p.h"

QByteArray MontarUrlDownload(const QString& urlBase, const QString& sufixoUrl) {
    QString sufixo = sufixoUrl;
    sufixo.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Besides the unreserved characters, what RFC 3986 lets a path segment hold stays as it
    // is, so that every name that could be fetched before is sent byte for byte the same.
    static const QByteArray kPermitidosNoCaminho = QByteArrayLiteral("/!$&'()*+,;=:@");
    QString base = urlBase;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return base.toUtf8() + sufixo.toUtf8().toPercentEncoding(kPermitidosNoCaminho);
}
