#pragma once

#include "update/banco_dados.h"

#include <QString>
#include <QStringList>

namespace teste {

// The private MariaDB server that scripts/mariadb-teste starts for the tests (the CTest
// fixture "banco"): its loopback port and the test password are read from its folder.
// Throws std::runtime_error when the server was not started.
ConfiguracaoBanco BancoDeTeste();

// Runs each statement, in order, on one connection to the test server as its test user.
void ExecutarSql(const QStringList& comandos);

// Drops the table versao and creates it again with `colunas` (the text between the
// parentheses of create table) and `opcoes` (engine and the like), then runs `insercoes`.
void RecriarVersao(const QString& colunas, const QStringList& insercoes = {},
                   const QString& opcoes = QStringLiteral("character set utf8mb4"));

} // namespace teste
