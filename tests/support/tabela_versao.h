#pragma once

#include "update/banco_dados.h"

#include <QList>
#include <QString>

#include <optional>

// The publisher's table versao as the tests fill it, on any server they reach.
namespace teste {

// Drops versao and creates it as the publisher tool does: the columns the launcher reads.
void RecriarTabelaVersao(const ConfiguracaoBanco& banco);

// Writes the row of `arquivo`: changed in place when it exists, so the table keeps its order as
// a publisher's does; added at the end otherwise. The values go in escaped.
void PublicarLinha(const ConfiguracaoBanco& banco, const QString& arquivo, const QString& versao,
                   const QString& path, const QString& diretorio);

// A row as written to the table; an absent arquivo is NULL.
struct LinhaPublicada {
    std::optional<QString> arquivo;
    QString versao;
    QString path;
    QString diretorio;
};

// Rows whose names the launcher can never install safely (NULL, empty, reserved, leaving the
// program folder, an unsafe installed name): never offered, fetched, recorded or asked about.
// The in-process update run and the whole program are both tried against these.
const QList<LinhaPublicada>& LinhasQueNuncaInstalam();

// Appends the rows to versao as they are.
void InserirLinhas(const ConfiguracaoBanco& banco, const QList<LinhaPublicada>& linhas);

} // namespace teste
