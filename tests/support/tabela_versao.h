#pragma once

#include "update/banco_dados.h"

#include <QString>

// The publisher's table versao as the tests fill it, on any server they reach.
namespace teste {

// Drops versao and creates it as the publisher tool does: the columns the launcher reads.
void RecriarTabelaVersao(const ConfiguracaoBanco& banco);

// Writes the row of `arquivo`: changed in place when it exists, so the table keeps its order as
// a publisher's does; added at the end otherwise. The values go in escaped.
void PublicarLinha(const ConfiguracaoBanco& banco, const QString& arquivo, const QString& versao,
                   const QString& path, const QString& diretorio);

} // namespace teste
