#pragma once

#include <QLoggingCategory>
#include <QString>

// The one way the launcher reports what it does: Qt's categorised logging, one category per
// step of a run. Every event is an info message (qCInfo), every failure a warning (qCWarning);
// the run's log file takes them all, and no environment or qtlogging.ini may silence them.
// Never log a password, a proxy's credentials or a cookie's value.

Q_DECLARE_LOGGING_CATEGORY(logExecucao)    // start, lock, companions started, end and total time
Q_DECLARE_LOGGING_CATEGORY(logBanco)       // the database step
Q_DECLARE_LOGGING_CATEGORY(logVerificacao) // the check and the answer given
Q_DECLARE_LOGGING_CATEGORY(logDownload)    // every download, its attempts and the proxy used
Q_DECLARE_LOGGING_CATEGORY(logInstalacao)  // every installation and skipped archive entry
Q_DECLARE_LOGGING_CATEGORY(logRegistro)    // the applied-versions record and the notification

namespace base {

// What every category of the launcher's own starts with.
inline const QString kPrefixoCategorias = QStringLiteral("morvena.");

// A message as one line of the log or of a notification: each line break (CR LF, CR or LF)
// becomes one space, so "Socket Error # n\r\ntext" reads "Socket Error # n text".
QString NumaLinha(QString texto);

} // namespace base
