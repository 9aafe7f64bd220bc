#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// What differs per operating system: the program folder, the process list and starting a file
// the way the desktop shell opens it. One source per OS implements this header.
namespace plataforma {

// The folder of the running executable, with '/' separators, always ending in '/'.
// Throws std::system_error (with the OS message) when the executable's path cannot be read.
QString PastaPrograma();

// True when a running process has the executable name `nome` (a file name, or a whole path as a
// Windows program reports it), compared with only ASCII a-z upper-cased. A process is known by
// its executable's file name and by its argv[0]; zombies do not count. A process list that
// cannot be read lists nothing, so the answer is false.
bool ProcessoAtivo(const QString& nome);

// What AbrirPeloShell launched: whether anything was, and the process id of the program (or of
// the desktop's opener) where the system tells it.
struct ProgramaIniciado {
    bool iniciado = false;
    std::optional<qint64> pid;

    explicit operator bool() const { return iniciado; }
};

// Starts a file the way the desktop shell opens it: an executable file runs detached in a new
// session of its own, with no parameters and this process's working directory; any other file
// goes to the desktop's opener (xdg-open), also detached. Nothing started is waited for or left
// as a zombie. Not started: a missing file or a program that could not be executed.
ProgramaIniciado AbrirPeloShell(const QString& caminho);

// The proxy the user set up for the whole machine, where the system keeps one apart from the
// environment: libcurl's CURLOPT_PROXY for each scheme (empty: straight to the server) and
// CURLOPT_NOPROXY. On Windows, the user's Internet settings as WinHTTP reads them (a fixed
// proxy and its exceptions; a PAC script or auto-detection is not followed). On Linux none:
// the proxy variables of the environment, which libcurl reads itself, are the system's setting.
struct ConfiguracaoProxy {
    QString http;
    QString https;
    QString semProxy;
};
std::optional<ConfiguracaoProxy> ProxyDoSistema();

} // namespace plataforma
