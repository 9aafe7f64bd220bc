#pragma once

#include "platform/nome_portavel.h"

#include <QString>

// The program folder as the launcher lays it out, and how a version row's names become names
// in it: the one place that knows where downloads land, what the update files are called, which
// install folder a row goes to and which names are safe. The update run, the installation, the
// start-up sequence, the publisher's tool and the tests all ask here. `pastaPrograma` always ends
// in '/'. Plain functions, any thread; only PastaDestino touches the disk.

// AvaliarNome (platform/nome_portavel.h) of a Qt text.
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

// The name a row's file is published and downloaded under: NomeBase(arquivo) + ".se".
QString NomeBaixado(const QString& arquivo);

// Where a row's file is published, relative to the download base: `diretorio` + '/' +
// NomeBaixado(arquivo).
QString SufixoUrlBaixado(const QString& diretorio, const QString& arquivo);

// The work folder, where downloads land: the program folder's "Temp".
QString PastaTrabalho(const QString& pastaPrograma);

// The file `nome` directly in the work folder.
QString CaminhoNaPastaTrabalho(const QString& pastaPrograma, const QString& nome);

// Where a row's download lands: CaminhoNaPastaTrabalho(pastaPrograma, NomeBaixado(arquivo)).
QString CaminhoBaixado(const QString& pastaPrograma, const QString& arquivo);

// The applied-versions file "update.se".
QString CaminhoAplicadas(const QString& pastaPrograma);

// "update.cds": the applied table, uncompressed, on its way into "update.se".
QString CaminhoIntermediario(const QString& pastaPrograma);

// "update.falhas": the installations that failed (docs/arquivo_falhas.md).
QString CaminhoFalhas(const QString& pastaPrograma);

// "update.lock": held by the one launcher that updates the folder.
QString CaminhoTrava(const QString& pastaPrograma);

// "MorvenaLauncher.log": what every run did, for whoever supports the user.
QString CaminhoLog(const QString& pastaPrograma);

// "MorvenaLauncher.log.1": the log before its last rotation.
QString CaminhoLogAnterior(const QString& pastaPrograma);

// "update.falhas_seguidas": how many runs in a row failed to update, and why the last did.
QString CaminhoFalhasSeguidas(const QString& pastaPrograma);

// Where something unreadable standing at `caminho` is moved aside: `caminho` + ".ilegivel".
QString CaminhoIlegivel(const QString& caminho);

// The install folder of `diretorio`, relative to pastaPrograma and ending in '/' unless empty:
// - "Aplicacao": empty, the program folder itself;
// - "SchemasNFe": "SchemasNFe/";
// - any other single folder name: that name + "/", so a row never lands in an undefined place
//   and always stays inside the program folder.
// Comparisons are exact and case-sensitive. The folder is created when missing.
// Throws Erro for a name NomeSimplesSeguro refuses; ErroArquivo when the folder
// cannot be created, or is a link (which may point anywhere: nothing goes through it).
QString PastaDestino(const QString& pastaPrograma, const QString& diretorio);

// The folder a ".zip" row of `diretorio` is unpacked into: the program folder for
// "Aplicacao", pastaPrograma + diretorio otherwise (no trailing '/').
QString PastaExtracao(const QString& pastaPrograma, const QString& diretorio);
