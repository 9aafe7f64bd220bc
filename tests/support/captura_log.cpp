/*
 * Captures messages of one Qt logging category through a process-wide message handler. The
 * constructor publishes the object in an atomic pointer and installs Tratar, which appends
 * matching lines under the mutex and forwards every message to the previous handler. The
 * destructor restores that handler.
 */
#include "tests/support/captura_log.h"

#include <QMutexLocker>
#include <atomic>

namespace teste {

namespace {

// The handler is a plain function: it finds the live capture here.
std::atomic<CapturaLog*> ativa{nullptr};

QString NomeTipo(QtMsgType tipo) {
    switch (tipo) {
    case QtDebugMsg:
        return QStringLiteral("debug");
    case QtInfoMsg:
        return QStringLiteral("info");
    case QtWarningMsg:
        return QStringLiteral("warning");
    case QtCriticalMsg:
        return QStringLiteral("critical");
    case QtFatalMsg:
        return QStringLiteral("fatal");
    }
    return QStringLiteral("?");
}

} // namespace

CapturaLog::CapturaLog(const QString& categoria) : categoria_(categoria) {
    ativa.store(this);
    // qInstallMessageHandler returns the handler it replaces; it is kept so that Tratar can
    // forward to it and the destructor can put it back.
    anterior_ = qInstallMessageHandler(&CapturaLog::Tratar);
}

CapturaLog::~CapturaLog() {
    qInstallMessageHandler(anterior_);
    ativa.store(nullptr);
}

QStringList CapturaLog::Linhas() const {
    QMutexLocker trava(&trava_);
    return linhas_;
}

void CapturaLog::Tratar(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
    CapturaLog* captura = ativa.load();
    if (!captura)
        return;
    // Messages without a category name, or of another category, are not kept, but they are still
    // forwarded.
    if (contexto.category && QString::fromUtf8(contexto.category) == captura->categoria_) {
        QMutexLocker trava(&captura->trava_);
        captura->linhas_.append(NomeTipo(tipo) + QLatin1Char(' ') + texto);
    }
    if (captura->anterior_)
        captura->anterior_(tipo, contexto, texto);
}

} // namespace teste
