#pragma once

#include "update/banco_dados.h"

#include <QString>
#include <QStringList>

namespace teste {

// The private MariaDB server that scripts/mariadb-teste starts for the tests (the CTest
// fixture "banco"), as the publisher's account, which creates and writes the table: its
// loopback port and the test password are read from its folder. Throws std::runtime_error
// when the server was not started.
ConfiguracaoBanco BancoDeTeste();

// The same server as the launcher's account, which may only read versao.
ConfiguracaoBanco BancoDoLauncherDeTeste();

// The second test server, which also takes TLS with the test certificate "servidor" (the
// CTest fixture "banco_tls"), as the launcher's account, TLS not yet asked for.
ConfiguracaoBanco BancoTlsDeTeste();

// Runs each statement, in order, on one connection to the test server as the publisher.
void ExecutarSql(const QStringList& comandos);

// Drops the table versao and creates it again with `colunas` (the text between the
// parentheses of create table) and `opcoes` (engine and the like), then runs `insercoes`.
void RecriarVersao(const QString& colunas, const QStringList& insercoes = {},
                   const QString& opcoes = QStringLiteral("character set utf8mb4"));

} // namespace teste
