/*
 * Parses the command line into OpcoesPublicacao: a request for help, a key generation, or a
 * publication with its database settings, password source, key file and entries. Help is checked
 * first, then --gerar-chave, which returns before any publication option is required; only after
 * that are --raiz and --diretorio demanded. The database defaults come from the caller and fill in
 * both the request and the help text. Every refusal throws Erro, most of them pointing to --help.
 */
#include "publish/publicacao_opcoes.h"

#include "base/erros.h"

#include <QCommandLineParser>

namespace {

// Option names without dashes, used both to declare the options and to read them back.
const QString kRaiz = QStringLiteral("raiz");
const QString kDiretorio = QStringLiteral("diretorio");
const QString kVersao = QStringLiteral("versao");
const QString kHost = QStringLiteral("host");
const QString kPorta = QStringLiteral("porta");
const QString kBanco = QStringLiteral("banco");
const QString kUsuario = QStringLiteral("usuario");
const QString kSenha = QStringLiteral("senha");
const QString kPedirSenha = QStringLiteral("pedir-senha");
const QString kChave = QStringLiteral("chave");
const QString kGerarChave = QStringLiteral("gerar-chave");
const QString kComSenha = QStringLiteral("com-senha");

// The parser's own help is in English; ours is TextoDeAjuda, so descriptions stay empty.
void DefinirOpcoes(QCommandLineParser& parser) {
    // A single-dash word such as "-raiz" is read as the long option raiz, not as the letters r, a,
    // i, z.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(QCommandLineOption(
        {QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("ajuda")}, QString()));
    for (const QString& nome :
         {kRaiz, kDiretorio, kVersao, kHost, kPorta, kBanco, kUsuario, kSenha, kChave, kGerarChave})
        parser.addOption(QCommandLineOption(nome, QString(), nome));
    for (const QString& nome : {kPedirSenha, kComSenha})
        parser.addOption(QCommandLineOption(nome, QString()));
}

QString Exigir(const QCommandLineParser& parser, const QString& opcao) {
    const QString valor = parser.value(opcao);
    // An option given with an empty value counts as missing, the same as one not given.
    if (valor.isEmpty())
        throw Erro(QStringLiteral("falta --%1 (veja MorvenaPublish --help)").arg(opcao));
    return valor;
}

int LerPorta(const QCommandLineParser& parser, int padrao) {
    if (!parser.isSet(kPorta))
        return padrao;
    bool valida = false;
    // toInt fails on "3306x" and on numbers too large for an int, and "0" or "70000" fail the
    // range check.
    const int porta = parser.value(kPorta).toInt(&valida);
    if (!valida || porta < 1 || porta > 65535)
        throw Erro(
            QStringLiteral("porta \"%1\" inválida: use de 1 a 65535").arg(parser.value(kPorta)));
    return porta;
}

ConfiguracaoBanco LerBanco(const QCommandLineParser& parser, const ConfiguracaoBanco& padrao) {
    // Copied whole, so fields this function does not set, such as the password, keep their
    // defaults.
    ConfiguracaoBanco banco = padrao;
    // isSet rather than a non-empty value: --host "" replaces the default with an empty host.
    banco.host = parser.isSet(kHost) ? parser.value(kHost) : padrao.host;
    banco.porta = LerPorta(parser, padrao.porta);
    banco.nome = parser.isSet(kBanco) ? parser.value(kBanco) : padrao.nome;
    banco.usuario = parser.isSet(kUsuario) ? parser.value(kUsuario) : padrao.usuario;
    return banco;
}

// What the command line says first, then the environment, then the build's default (or the
// question, when the build has none).
SenhaBanco LerSenhaBanco(const QCommandLineParser& parser, const ConfiguracaoBanco& padrao,
                         QString& senha) {
    // Starts from the default and stops at the first source present. With no option, no variable
    // and an empty default it returns PerguntarSeTerminal with an empty password; a variable set
    // to "" gives Definida with "".
    senha = padrao.senha;
    if (parser.isSet(kSenha))
        senha = parser.value(kSenha);
    else if (parser.isSet(kPedirSenha))
        return SenhaBanco::Perguntar;
    else if (qEnvironmentVariableIsSet(kVariavelSenhaBanco))
        senha = qEnvironmentVariable(kVariavelSenhaBanco);
    else if (padrao.senha.isEmpty())
        return SenhaBanco::PerguntarSeTerminal;
    return SenhaBanco::Definida;
}

std::optional<GeracaoDeChave> LerGeracao(const QCommandLineParser& parser) {
    if (!parser.isSet(kGerarChave))
        return std::nullopt;
    // Key generation takes no entries, so any positional argument is refused rather than ignored.
    if (!parser.positionalArguments().isEmpty())
        throw Erro(QStringLiteral("--gerar-chave não publica nada: tire os arquivos e pastas "
                                  "da linha de comando"));
    // The prefix must be non-empty; --com-senha is read only here, so without --gerar-chave it has
    // no effect.
    return GeracaoDeChave{Exigir(parser, kGerarChave), parser.isSet(kComSenha)};
}

} // namespace

OpcoesPublicacao LerOpcoes(const QStringList& argumentos, const ConfiguracaoBanco& padrao) {
    QCommandLineParser parser;
    DefinirOpcoes(parser);
    // Unknown options and missing values throw with the parser's own message, before help is
    // considered.
    if (!parser.parse(argumentos))
        throw Erro(parser.errorText() + QStringLiteral(" (veja MorvenaPublish --help)"));
    OpcoesPublicacao opcoes;
    if (parser.isSet(QStringLiteral("help"))) {
        opcoes.ajuda = true;
        return opcoes;
    }
    opcoes.gerarChave = LerGeracao(parser);
    if (opcoes.gerarChave)
        return opcoes;
    PedidoPublicacao& pedido = opcoes.pedido;
    pedido.raiz = Exigir(parser, kRaiz);
    pedido.diretorio = Exigir(parser, kDiretorio);
    // Not given, the value is empty and each row gets its content's hash; given but empty is
    // refused so that it cannot silently mean the same.
    pedido.versao = parser.value(kVersao);
    if (parser.isSet(kVersao) && pedido.versao.isEmpty())
        throw Erro(QStringLiteral("--versao vazia"));
    pedido.banco = LerBanco(parser, padrao);
    // Writes into pedido.banco.senha, replacing the default copied by LerBanco.
    opcoes.senhaBanco = LerSenhaBanco(parser, padrao, pedido.banco.senha);
    pedido.chave = parser.value(kChave);
    // Same rule as --versao: not given means nothing is signed, but given empty is refused.
    if (parser.isSet(kChave) && pedido.chave.isEmpty())
        throw Erro(QStringLiteral("--chave vazia"));
    pedido.entradas = parser.positionalArguments();
    if (pedido.entradas.isEmpty())
        throw Erro(
            QStringLiteral("nenhum arquivo ou pasta para publicar (veja MorvenaPublish --help)"));
    return opcoes;
}

QString TextoDeAjuda(const ConfiguracaoBanco& padrao) {
    // %1 to %4 are filled with the default host, port, database name and user, in that order.
    return QStringLiteral(
               R"(Uso: MorvenaPublish --raiz <pasta> --diretorio <Aplicacao|SchemasNFe>
                      [--versao <texto>] [--chave <arquivo>] [opções do banco]
                      <arquivo ou pasta>...
       MorvenaPublish --gerar-chave <prefixo> [--com-senha]

Publica arquivos do Morvena para o launcher: cada um é gravado, compactado, como
<raiz>/download/<diretorio>/<nome>.se, e sua linha da tabela versao é criada ou
atualizada. Uma pasta vira primeiro um arquivo zip com todos os seus arquivos; o
launcher a descompacta sem subpastas, por isso dois arquivos da pasta não podem ter
o mesmo nome. O <nome> é o nome do arquivo ou da pasta sem a última extensão.

Nada é gravado quando algo seria recusado pelo launcher: nome que sairia da pasta
de instalação, diretorio desconhecido, dois arquivos com o mesmo arquivo de download
(também contra as linhas já publicadas), arquivo com mais de 100 caracteres.

Opções:
  --raiz <pasta>        pasta raiz do servidor de download (a que contém download/)
  --diretorio <nome>    pasta de instalação: Aplicacao (a pasta do programa) ou
                        SchemasNFe (a sua subpasta)
  --versao <texto>      versão gravada em todas as linhas; sem ela, cada linha recebe
                        o SHA-256 do conteúdo publicado
  --host <host>         servidor do banco de dados (padrão: %1)
  --porta <porta>       porta do banco (padrão: %2)
  --banco <nome>        banco de dados (padrão: %3)
  --usuario <nome>      usuário do banco (padrão: %4)
  --senha <senha>       senha do banco; visível para quem lista os processos: prefira
                        MORVENA_SENHA_BANCO ou --pedir-senha
  --pedir-senha         pergunta a senha do banco no terminal, sem eco
  --chave <arquivo>     chave secreta minisign: grava <nome>.se.minisig ao lado de cada
                        .se, assinada com o comentário confiável da sua linha de versao
                        (veja docs/assinatura.md)
  --gerar-chave <prefixo>
                        cria o par de chaves <prefixo>.key (secreta) e <prefixo>.pub,
                        que nunca são sobrescritos, e mostra a linha da chave pública
                        (o valor de MORVENA_CHAVE_PUBLICA do launcher); não publica nada
  --com-senha           com --gerar-chave: protege a chave secreta com uma senha
  -h, --help            mostra esta ajuda

Senha do banco, na ordem: --senha; --pedir-senha (pergunta no terminal); a variável
de ambiente MORVENA_SENHA_BANCO; a senha embutida no launcher, ou, quando este não
tem senha embutida, a pergunta no terminal se houver um.
Senha da chave secreta (só de uma chave protegida): a variável de ambiente
MORVENA_SENHA_CHAVE; senão é perguntada no terminal (duas vezes em --gerar-chave).

Saída: uma linha por linha publicada; o andamento vai para a saída de erros. Em caso
de falha, o motivo numa linha na saída de erros e código de saída diferente de zero.
)")
        .arg(padrao.host, QString::number(padrao.porta), padrao.nome, padrao.usuario);
}
