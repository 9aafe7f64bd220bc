#pragma once

#include "publish/publicacao_execucao.h"

#include <QString>
#include <QStringList>

#include <optional>

// The tool's command line. Database options not given take the values `padrao` (the
// deployment values this build bakes into the launcher). Passwords may come from the
// environment instead: kVariavelSenhaBanco, kVariavelSenhaChave; no configuration file is read.

inline constexpr char kVariavelSenhaBanco[] = "MORVENA_SENHA_BANCO";
inline constexpr char kVariavelSenhaChave[] = "MORVENA_SENHA_CHAVE";

// Where the database password comes from, once the command line and the environment are read.
enum class SenhaBanco {
    Definida,            // --senha, the environment or the build's default: pedido.banco.senha
    Perguntar,           // --pedir-senha: asked on the terminal, an error without one
    PerguntarSeTerminal, // the build has none: asked when stdin is a terminal, else empty
};

// --gerar-chave: a new key pair, and nothing published.
struct GeracaoDeChave {
    QString prefixo;
    bool comSenha = false;
};

struct OpcoesPublicacao {
    bool ajuda = false; // --help: nothing else was read
    std::optional<GeracaoDeChave> gerarChave;
    SenhaBanco senhaBanco = SenhaBanco::Definida;
    PedidoPublicacao pedido;
};

// Reads `argumentos` (argv, program name first) and the password variables of the
// environment. Throws Erro for an unknown or incomplete option, a missing --raiz or
// --diretorio, a bad port, no file to publish, or files given with --gerar-chave.
OpcoesPublicacao LerOpcoes(const QStringList& argumentos, const ConfiguracaoBanco& padrao);

// The --help text, in Portuguese, naming the defaults of `padrao` (never its password).
QString TextoDeAjuda(const ConfiguracaoBanco& padrao);
