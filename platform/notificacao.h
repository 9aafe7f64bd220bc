#pragma once

#include <QString>

#ifdef Q_OS_LINUX
QT_BEGIN_NAMESPACE
class QDBusConnection;
QT_END_NAMESPACE
#endif

// The desktop notification. One source per OS implements this header.
namespace plataforma {

// Shows a desktop notification with `titulo` on its first line and `corpo` on the second, for
// the desktop's default time and with its default sound. `nome` is not shown: it identifies the
// notification, so a later one of the same name replaces an earlier one still on screen.
// Returns whether the desktop accepted it. Where the desktop offers no notifications, nothing
// is shown and the answer is false. Never throws, and never waits more than about 1.5 s.
bool MostrarNotificacao(const QString& nome, const QString& titulo, const QString& corpo);

#ifdef Q_OS_LINUX
// The same, through `barramento` rather than the session bus, so that a caller may choose the
// bus the notification server is on. A bus that is not connected shows nothing.
bool MostrarNotificacao(const QDBusConnection& barramento, const QString& nome,
                        const QString& titulo, const QString& corpo);
#endif

} // namespace plataforma
