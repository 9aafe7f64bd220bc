#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <optional>

// The lines a download leaves on logDownload. They name the URL and the status only: never a
// header's value, never a cookie.

struct ResumoDownload {
    QByteArray url;
    int status = 0;   // the last answer's, 0 when none came
    qint64 bytes = 0; // of the file, kept by the end
    std::chrono::milliseconds duracao{0};
    int tentativas = 1;
    QList<qint64> retomadasEm;
    std::optional<QString> erro; // what() of the failure
};

// "download <url>: status <code>, <bytes> bytes, <ms> ms, tentativas <n>", then
// ", retomado em <N>[, <M>...]" when a try resumed, then " — <message>" when it failed, on
// one line.
QString LinhaResumo(const ResumoDownload& resumo);

// A try that failed and will be made again: what failed, the wait, and where the next starts
// (nullopt: from the start).
QString LinhaRetentativa(const QByteArray& url, int tentativa, const QString& falha,
                         std::chrono::milliseconds espera, std::optional<qint64> retomaEm);
