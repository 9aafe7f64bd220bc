#pragma once

#include <QString>

// How a publisher's file or folder becomes the names of a version row, so that the launcher
// fetches it as `diretorio/NomeBase(arquivo).se` and installs it as `arquivo` +
// ExtensaoPath(path) (update/pasta_programa.h) under exactly the name it had here.

// Sizes of the version table's text columns.
constexpr qsizetype kTamanhoMaximoArquivo = 100;
constexpr qsizetype kTamanhoMaximoTexto = 600; // versao, path, diretorio

struct NomesPublicados {
    QString arquivo;
    QString path;

    // The name the launcher installs: arquivo + ExtensaoPath(path).
    QString NomeInstalado() const;
    // The name the launcher downloads from the diretorio's folder: NomeBaixado(arquivo).
    QString NomeDownload() const;
};

// Whether the launcher has an install folder for `diretorio`. The one place that knows the
// launcher's rule, so an installation with other folders changes only this.
bool DiretorioConhecido(const QString& diretorio);

// Throws Erro, saying why, when the launcher would refuse `nome` as a file or folder
// name (AvaliarNome in update/pasta_programa.h): the same rule on both sides, so whatever is
// published can be installed.
void ExigirNomeSeguro(const QString& nome);

// The row of the file named `nome` (a bare file name): "Financeiro.exe" is arquivo
// "Financeiro", path "Financeiro.exe"; a name with a dot before its extension travels whole
// in arquivo ("Modulo.v2.dll", path empty), since the launcher would cut arquivo at its own
// last dot. Either way the download is the name before its last dot + ".se".
// Throws Erro for an unsafe name, nothing before the extension or an arquivo longer
// than the table holds.
NomesPublicados NomesDoArquivo(const QString& nome);

// The row of the folder named `nome`, published as a zip archive: arquivo `nome`, path
// `nome` + ".zip". Throws as NomesDoArquivo.
NomesPublicados NomesDaPasta(const QString& nome);
