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

// A loopback port whose connections the kernel accepts (the listen backlog) but where
// nothing is ever read or written: a database server that hangs before its greeting.
class ServidorMudo {
public:
    ServidorMudo();
    ~ServidorMudo();
    ServidorMudo(const ServidorMudo&) = delete;
    ServidorMudo& operator=(const ServidorMudo&) = delete;
    int porta() const { return porta_; }

private:
    int porta_ = 0; // before socket_, whose initialisation fills it
    int socket_ = -1;
};

// A loopback port whose listen queue is already full: the kernel drops every further
// connection attempt unanswered, as a firewall that swallows packets does, so a client's TCP
// connect never completes.
class ServidorLotado {
public:
    ServidorLotado();
    ~ServidorLotado();
    ServidorLotado(const ServidorLotado&) = delete;
    ServidorLotado& operator=(const ServidorLotado&) = delete;
    int porta() const { return porta_; }

private:
    int porta_ = 0; // before socket_, whose initialisation fills it
    int socket_ = -1;
    int ocupante_ = -1; // the one connection the queue holds
};

// A loopback port that was free a moment ago and where nothing listens.
int PortaFechada();

} // namespace teste
