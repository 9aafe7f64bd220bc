/*
 * Keeps the cookies set by this run's answers and builds the Cookie header for later requests.
 * Registrar parses one Set-Cookie line, refusing Secure cookies and domains that do not cover the
 * host, then hands the cookie to Guardar. Guardar replaces or removes a cookie with the same name,
 * domain and path, or appends a new one, so cookies_ stays in creation order. Cabecalho keeps the
 * cookies Aplica accepts for a host and path, then orders them by longer path first.
 */
#include "update/download_cookies_p.h"

#include <QLocale>
#include <algorithm>

namespace {

// The folder of the request path: where a cookie without a Path attribute applies.
QByteArray CaminhoPadrao(const QByteArray& caminho) {
    // For example, "/download/a/b.zip" gives "/download/a". "/x" has its only slash at index 0 and
    // gives "/", as does a path that does not start with '/'.
    const qsizetype barra = caminho.lastIndexOf('/');
    if (!caminho.startsWith('/') || barra <= 0)
        return "/";
    return caminho.left(barra);
}

bool CaminhoCasa(const QByteArray& cookie, const QByteArray& pedido) {
    if (pedido == cookie)
        return true;
    // For example, cookie path "/download" matches "/download" and "/download/x" but not
    // "/downloads". Reading at(cookie.size()) is in range because the request path starts with the
    // cookie path and is not equal to it, so it is longer.
    return pedido.startsWith(cookie) && (cookie.endsWith('/') || pedido.at(cookie.size()) == '/');
}

bool DominioCasa(const QByteArray& dominio, const QByteArray& host) {
    // "site.test" matches "site.test" and "dl.site.test", but not "badsite.test": the dot is
    // required.
    return host == dominio || host.endsWith('.' + dominio);
}

QDateTime LerData(const QByteArray& texto) {
    const QString data = QString::fromLatin1(texto.trimmed());
    for (const char* formato :
         {"ddd, dd MMM yyyy HH:mm:ss 'GMT'", "ddd, dd-MMM-yyyy HH:mm:ss 'GMT'",
          "dddd, dd-MMM-yy HH:mm:ss 'GMT'"}) {
        // The C locale makes English day and month names parse whatever the system's locale is.
        // The formats are tried in order, and when none fits the result is invalid, which leaves
        // the cookie lasting the whole run.
        QDateTime lida = QLocale::c().toDateTime(data, QLatin1String(formato));
        if (lida.isValid()) {
            // The parsed wall time is relabelled as UTC, matching the "GMT" in the text, rather
            // than read as local time.
            lida.setTimeSpec(Qt::UTC);
            return lida;
        }
    }
    return {};
}

} // namespace

void CookiesDaExecucao::Registrar(QByteArrayView linhaCabecalho, const QByteArray& host,
                                  const QByteArray& caminho) {
    const QByteArray linha = linhaCabecalho.toByteArray().trimmed();
    constexpr QByteArrayView kPrefixo = "set-cookie:";
    // Lower-cased only for the comparison, so "Set-Cookie:" matches in any case while name and
    // value keep theirs.
    if (!linha.toLower().startsWith(kPrefixo))
        return;
    const QList<QByteArray> partes = linha.mid(kPrefixo.size()).split(';');
    const qsizetype igual = partes[0].indexOf('=');
    // No '=' at all, or '=' at index 0, means no name, and the line is ignored; a name that is
    // only blanks is caught after trimming below.
    if (igual <= 0)
        return;
    // Until attributes say otherwise, the cookie is host-only for the lower-cased host, uses the
    // request's default path and has no expiry.
    Cookie cookie{partes[0].left(igual).trimmed(),
                  partes[0].mid(igual + 1).trimmed(),
                  host.toLower(),
                  true,
                  CaminhoPadrao(caminho),
                  {}};
    if (cookie.nome.isEmpty())
        return;
    for (qsizetype i = 1; i < partes.size(); ++i) {
        const qsizetype sinal = partes[i].indexOf('=');
        const QByteArray nome = (sinal < 0 ? partes[i] : partes[i].left(sinal)).trimmed().toLower();
        const QByteArray valor = sinal < 0 ? QByteArray() : partes[i].mid(sinal + 1).trimmed();
        if (nome == "secure")
            return; // never sent over plain HTTP
        // A Path that does not start with '/' is ignored, and the default path stays.
        if (nome == "path" && valor.startsWith('/'))
            cookie.caminho = valor;
        if (nome == "domain" && !valor.isEmpty()) {
            // A leading dot is dropped. For host "dl.site.test", Domain=.site.test gives
            // "site.test", and the cookie then also applies to other hosts under it.
            const QByteArray dominio = (valor.startsWith('.') ? valor.mid(1) : valor).toLower();
            if (!DominioCasa(dominio, host.toLower()))
                return; // a cookie for another site
            cookie.dominio = dominio;
            cookie.soEsteHost = false;
        }
        // Only the first valid Expires counts, while Max-Age always overwrites, so Max-Age wins in
        // either order.
        if (nome == "expires" && !cookie.expira.isValid())
            cookie.expira = LerData(valor);
        if (nome == "max-age") {
            bool numero = false;
            const qlonglong segundos = valor.toLongLong(&numero);
            if (numero)
                cookie.expira = QDateTime::currentDateTimeUtc().addSecs(std::max(segundos, 0LL));
        }
    }
    Guardar(std::move(cookie));
}

void CookiesDaExecucao::Guardar(Cookie cookie) {
    // Cookies are the same when name, domain and path are all equal; a different path makes a
    // separate cookie.
    const auto mesmo = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& c) {
        return c.nome == cookie.nome && c.dominio == cookie.dominio && c.caminho == cookie.caminho;
    });
    // An already expired cookie is never stored; it only removes a matching one.
    const bool expirado =
        cookie.expira.isValid() && cookie.expira <= QDateTime::currentDateTimeUtc();
    if (mesmo != cookies_.end()) {
        if (expirado) {
            cookies_.erase(mesmo);
        } else {
            // A replaced cookie keeps its place: its creation time is the first one's.
            *mesmo = std::move(cookie);
        }
    } else if (!expirado) {
        cookies_.append(std::move(cookie));
    }
}

bool CookiesDaExecucao::Aplica(const Cookie& cookie, const QByteArray& host,
                               const QByteArray& caminho) {
    const QByteArray destino = host.toLower();
    const bool dominio =
        cookie.soEsteHost ? destino == cookie.dominio : DominioCasa(cookie.dominio, destino);
    // Checked at each request, so a cookie that expires mid-run stops being sent without being
    // removed.
    const bool vivo = !cookie.expira.isValid() || cookie.expira > QDateTime::currentDateTimeUtc();
    return dominio && vivo && CaminhoCasa(cookie.caminho, caminho);
}

QByteArray CookiesDaExecucao::Cabecalho(const QByteArray& host, const QByteArray& caminho) const {
    QList<const Cookie*> aplicaveis;
    for (const Cookie& cookie : cookies_)
        if (Aplica(cookie, host, caminho))
            aplicaveis.append(&cookie);
    if (aplicaveis.isEmpty())
        return {};
    // The stable sort keeps creation order among cookies with paths of equal length.
    std::stable_sort(aplicaveis.begin(), aplicaveis.end(), [](const Cookie* a, const Cookie* b) {
        return a->caminho.size() > b->caminho.size();
    });
    QByteArray cabecalho = "Cookie: ";
    for (qsizetype i = 0; i < aplicaveis.size(); ++i)
        cabecalho += (i ? "; " : "") + aplicaveis[i]->nome + '=' + aplicaveis[i]->valor;
    return cabecalho;
}
