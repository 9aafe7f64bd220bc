#include "platform/plataforma.h"

#include "platform/windows/processos_win.h"
#include "platform/windows/proxy_win.h"
#include "platform/windows/shell_win.h"

#include <QDir>
#include <QFileInfo>

namespace plataforma {

QString PastaPrograma() {
    // The core's std::system_error already carries the system's code and text.
    return QDir::fromNativeSeparators(QString::fromStdWString(win::PastaPrograma()));
}

bool ProcessoAtivo(const QString& nome) {
    return win::ProcessoAtivo(nome.toStdWString());
}

ProgramaIniciado AbrirPeloShell(const QString& caminho) {
    if (caminho.isEmpty())
        return {};
    // Absolute, so that the shell never looks a bare name up on the PATH or takes it for a URL.
    const QString absoluto = QDir::toNativeSeparators(QFileInfo(caminho).absoluteFilePath());
    const win::ProgramaIniciado iniciado = win::AbrirPeloShell(absoluto.toStdWString());
    ProgramaIniciado resultado;
    resultado.iniciado = iniciado.iniciado;
    if (iniciado.pid)
        resultado.pid = static_cast<qint64>(*iniciado.pid);
    return resultado;
}

std::optional<ConfiguracaoProxy> ProxyDoSistema() {
    const std::optional<win::ProxyParaCurl> proxy = win::ProxyDoUsuario();
    if (!proxy)
        return std::nullopt;
    return ConfiguracaoProxy{QString::fromStdString(proxy->http),
                             QString::fromStdString(proxy->https),
                             QString::fromStdString(proxy->semProxy)};
}

} // namespace plataforma
