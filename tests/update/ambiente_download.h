#pragma once

#include "tests/support/janela_falsa.h"
#include "tests/support/servidor_http.h"
#include "update/download.h"
#include "update/pasta_programa.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

namespace teste {

// Retries after a few milliseconds, not seconds: the rules are the same, the tests quicker.
inline LimitesHttp EsperasCurtas(LimitesHttp limites = {}) {
    limites.primeiraEspera = std::chrono::milliseconds(10);
    limites.esperaSeguinte = std::chrono::milliseconds(30);
    return limites;
}

// Limits under which only the progress events pump the window, so a test can read the
// event-count rule from the window's record; retries wait only a moment.
inline LimitesHttp SemBombeioPorTempo() {
    LimitesHttp limites = EsperasCurtas();
    limites.intervaloBombeio = std::chrono::hours(1);
    return limites;
}

// A program folder in a temporary directory, with its work folder, a recording window and
// the test server.
struct AmbienteDownload {
    QTemporaryDir pasta;
    QString pastaPrograma = pasta.path() + QLatin1Char('/');
    JanelaFalsa janela;
    ServidorHttp servidor;

    // The window's texts follow the user's locale; here the user is Brazilian.
    AmbienteDownload() {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        QDir().mkpath(PastaTrabalho(pastaPrograma));
    }

    QString Local(const QString& nome) const { return CaminhoNaPastaTrabalho(pastaPrograma, nome); }

    std::unique_ptr<ClienteHttp> Cliente(const LimitesHttp& limites = SemBombeioPorTempo(),
                                         const QString& urlBase = {},
                                         const plataforma::ReservaDisco& reserva = {}) {
        return std::make_unique<ClienteHttp>(janela,
                                             urlBase.isEmpty() ? servidor.UrlBase() : urlBase,
                                             pastaPrograma, limites, reserva);
    }
};

// The index of the first line of the window's record from `desde` on that starts with
// `prefixo`, or -1.
inline qsizetype Primeira(const QStringList& registro, const QString& prefixo,
                          qsizetype desde = 0) {
    for (qsizetype i = desde; i < registro.size(); ++i)
        if (registro[i].startsWith(prefixo))
            return i;
    return -1;
}

// A 200 answer carrying `corpo` with its Content-Length, plus any extra fields.
inline QJsonObject Resposta(const QByteArray& corpo, QJsonObject extra = {}) {
    extra.insert(QStringLiteral("corpo"), Base64(corpo));
    return extra;
}

} // namespace teste
