#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtMessageHandler>

namespace teste {

// Keeps every message of one logging category while it lives, from any thread, and passes
// every message on to the handler that was installed before it, which it puts back when
// destroyed. One at a time: they restore handlers in the order they were made.
class CapturaLog {
public:
    explicit CapturaLog(const QString& categoria);
    ~CapturaLog();
    CapturaLog(const CapturaLog&) = delete;
    CapturaLog& operator=(const CapturaLog&) = delete;

    // The messages so far, in order, each as "<type> <text>" with the type one of "debug",
    // "info", "warning", "critical", "fatal".
    QStringList Linhas() const;

private:
    static void Tratar(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto);

    QString categoria_;
    mutable QMutex trava_;
    QStringList linhas_;
    QtMessageHandler anterior_ = nullptr;
};

} // namespace teste
