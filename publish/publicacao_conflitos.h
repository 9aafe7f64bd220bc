#pragma once

#include "publish/publicacao_nomes.h"
#include "publish/publicacao_tabela.h"

#include <QList>
#include <QString>

// The rows one publication adds to a diretorio against the rows already there. The launcher
// downloads every row of a diretorio from one folder and installs it in one folder, on file
// systems that may ignore letter case: two rows may share neither the download name nor the
// installed name, compared without regard to case.

// For each of `novas` (all of `diretorio`), the id of the existing row it replaces (same
// diretorio, same arquivo without regard to case, same installed name), or -1 when it is a
// new row. Throws Erro, naming both sides, when two new rows collide, when a new
// row collides with another existing row, or when it would replace a row that installs a
// different file.
QList<qlonglong> ResolverConflitos(const QString& diretorio, const QList<NomesPublicados>& novas,
                                   const QList<LinhaVersaoExistente>& existentes);
