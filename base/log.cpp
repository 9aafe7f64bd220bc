#include "base/log.h"

// Info and above by default: a run's events are what the log is for.
Q_LOGGING_CATEGORY(logExecucao, "morvena.execucao", QtInfoMsg)
Q_LOGGING_CATEGORY(logBanco, "morvena.banco", QtInfoMsg)
Q_LOGGING_CATEGORY(logVerificacao, "morvena.verificacao", QtInfoMsg)
Q_LOGGING_CATEGORY(logDownload, "morvena.download", QtInfoMsg)
Q_LOGGING_CATEGORY(logInstalacao, "morvena.instalacao", QtInfoMsg)
Q_LOGGING_CATEGORY(logRegistro, "morvena.registro", QtInfoMsg)

namespace base {

QString NumaLinha(QString texto) {
    texto.replace(QLatin1String("\r\n"), QLatin1String(" "));
    return texto.replace(u'\r', u' ').replace(u'\n', u' ');
}

} // namespace base
