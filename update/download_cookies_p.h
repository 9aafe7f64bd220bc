#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>

// The cookies answers of this program run set, kept in memory only, and the Cookie header
// they give a later request. Ours rather than libcurl's engine because that engine writes
// its Cookie line before the request's own headers, and the launcher's request carries it
// last. Plain HTTP only, so a Secure cookie is never stored. Used on one thread.
class CookiesDaExecucao {
public:
    // Takes one "Set-Cookie:" header line of an answer to a request for `host` + `caminho`;
    // any other line, and a cookie the rules refuse, change nothing.
    void Registrar(QByteArrayView linhaCabecalho, const QByteArray& host,
                   const QByteArray& caminho);

    // "Cookie: a=1; b=2" for a request to `host` + `caminho`, longer paths first; empty
    // when no stored cookie applies.
    QByteArray Cabecalho(const QByteArray& host, const QByteArray& caminho) const;

private:
    struct Cookie {
        QByteArray nome;
        QByteArray valor;
        QByteArray dominio;
        bool soEsteHost = true;
        QByteArray caminho;
        QDateTime expira; // invalid: until the end of the run
    };

    void Guardar(Cookie cookie);
    static bool Aplica(const Cookie& cookie, const QByteArray& host, const QByteArray& caminho);

    QList<Cookie> cookies_; // in creation order
};
