#pragma once

#include "publish/publicacao_execucao.h"

#include <QString>
#include <QStringList>

// The tool's command line. Database options not given take the values `padrao` (the
// deployment values this build bakes into the launcher): the tool reads no environment
// variable or configuration file.

struct OpcoesPublicacao {
    bool ajuda = false; // --help: nothing else was read
    PedidoPublicacao pedido;
};

// Reads `argumentos` (argv, program name first). Throws Erro for an unknown or
// incomplete option, a missing --raiz or --diretorio, a bad port or no file to publish.
OpcoesPublicacao LerOpcoes(const QStringList& argumentos, const ConfiguracaoBanco& padrao);

// The --help text, in Portuguese, naming the defaults of `padrao` (never its password).
QString TextoDeAjuda(const ConfiguracaoBanco& padrao);
