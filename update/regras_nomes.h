#pragma once

#include <QString>
#include <string_view>

// How a version row's names become names on disk: the one rule for a safe file name, used by
// the launcher before it writes anything and by the publisher's tool before it publishes, and
// the base name and extension rules. Plain functions, any thread.

// Why a name cannot be one plain file or folder name, the same on every system the launcher
// runs on.
enum class RecusaNome {
    Nenhuma,            // a safe name
    Vazio,              // empty, "." or ".."
    Caractere,          // a separator, a drive colon, <>"|?* or a control character
    Dispositivo,        // a device name Windows reserves: CON, NUL, COM1 ... with any extension
    PontoOuEspacoFinal, // Windows drops a trailing dot or space, so the name would change there
};

// Qt-free, so that the Windows platform layer applies the very same rule.
RecusaNome AvaliarNome(std::u16string_view nome);
RecusaNome AvaliarNome(const QString& nome);

// Whether `nome` names one file or folder right where it is put, here and on Windows.
bool NomeSimplesSeguro(const QString& nome);

// Whether a row with these names can ever be installed: `arquivo` is not empty, and `arquivo`,
// the installed name `arquivo` + ExtensaoPath(path) and the install folder `diretorio` are
// safe names. A row that fails this is never fetched and never makes an update available.
bool NomesInstalaveis(const QString& arquivo, const QString& path, const QString& diretorio);

// `arquivo` without its extension: the text before the last dot that follows the last path
// separator ('/' or '\'); `arquivo` itself when there is no such dot.
QString NomeBase(const QString& arquivo);

// The extension of `path`, dot included: from its last dot after the last path separator to
// the end; empty when there is none.
QString ExtensaoPath(const QString& path);

// Whether an installed file must be executable where the system has an execute bit: the
// companion programs and every other ".exe" (any letter case), which the desktop would
// otherwise hand to its file opener instead of running.
bool NomeExecutavel(const QString& nomeInstalado);
