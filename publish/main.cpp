// MorvenaPublish: the publisher's side of the launcher's updates. Wires the command line, the
// environment and the terminal to Publicar and GerarChaves, and turns any failure into one line
// on stderr and a non-zero exit.
#include "base/erros.h"
#include "implantacao_padrao.h"
#include "publish/publicacao_execucao.h"
#include "publish/publicacao_opcoes.h"
#include "publish/publicacao_terminal.h"
#include "update/minisign_chave_secreta.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <exception>

namespace {

// Returns 1 so that main can return it directly as the exit status; simplified() turns line breaks
// and runs of spaces into single spaces, so a multi-line message still comes out as one line.
int Falhar(QTextStream& erros, const char* motivo) {
    // The reason is one line whatever the library underneath wrote.
    erros << QStringLiteral("MorvenaPublish: ") << QString::fromUtf8(motivo).simplified()
          << Qt::endl;
    return 1;
}

// The environment's password of the secret key, else the terminal's.
QByteArray SenhaDaChave() {
    // qEnvironmentVariableIsSet is true even for a variable set to an empty value, so an empty
    // variable becomes the password and the terminal is not asked.
    if (qEnvironmentVariableIsSet(kVariavelSenhaChave))
        return qgetenv(kVariavelSenhaChave);
    return PerguntarSenha(QStringLiteral("Senha da chave secreta (ou defina %1): ")
                              .arg(QLatin1StringView(kVariavelSenhaChave)));
}

// For a key about to be created, a password from the environment is taken once; one from the
// terminal is asked twice, and a mismatch throws before GerarChaves runs, so no key file is
// written.
QByteArray SenhaNovaDaChave() {
    if (qEnvironmentVariableIsSet(kVariavelSenhaChave))
        return qgetenv(kVariavelSenhaChave);
    const QByteArray senha = SenhaDaChave();
    if (PerguntarSenha(QStringLiteral("Repita a senha: ")) != senha)
        throw Erro(QStringLiteral("as duas senhas digitadas diferem: nenhuma chave foi gerada"));
    return senha;
}

void Gerar(const GeracaoDeChave& geracao, QTextStream& saida, QTextStream& erros) {
    // The argument is evaluated before GerarChaves runs, so the password is asked first, and only
    // with --com-senha.
    const minisign::ChavePublica publica = minisign::GerarChaves(
        geracao.prefixo,
        geracao.comSenha ? std::optional<QByteArray>(SenhaNovaDaChave()) : std::nullopt);
    erros << QStringLiteral("Chaves gravadas: %1.key (secreta: guarde-a fora do servidor) e "
                            "%1.pub. A chave pública, para MORVENA_CHAVE_PUBLICA do launcher:")
                 .arg(geracao.prefixo)
          << Qt::endl;
    // Only the public key line goes to stdout, with the notice on stderr, so the output alone is
    // the value to copy.
    saida << publica.Texto() << Qt::endl;
}

// Asks only when LerSenhaBanco chose Perguntar, or chose PerguntarSeTerminal and stdin is a
// terminal; otherwise pedido.banco.senha keeps the value LerSenhaBanco already wrote there, which
// may be empty.
void DefinirSenhaBanco(OpcoesPublicacao& opcoes) {
    if (opcoes.senhaBanco == SenhaBanco::Perguntar ||
        (opcoes.senhaBanco == SenhaBanco::PerguntarSeTerminal && EntradaEhTerminal()))
        opcoes.pedido.banco.senha =
            QString::fromUtf8(PerguntarSenha(QStringLiteral("Senha do banco (ou defina %1): ")
                                                 .arg(QLatin1StringView(kVariavelSenhaBanco))));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication aplicacao(argc, argv);
    QTextStream saida(stdout);
    QTextStream erros(stderr);
    try {
        OpcoesPublicacao opcoes = LerOpcoes(aplicacao.arguments(), BancoPadrao());
        if (opcoes.ajuda) {
            // Help and key generation both return before any password is asked or any database is
            // opened.
            saida << TextoDeAjuda(BancoPadrao());
            return 0;
        }
        if (opcoes.gerarChave) {
            Gerar(*opcoes.gerarChave, saida, erros);
            return 0;
        }
        DefinirSenhaBanco(opcoes);
        // Stored as a function rather than called, so the key's password is asked only when
        // Publicar reads a protected key.
        opcoes.pedido.senhaChave = SenhaDaChave;
        for (const ResumoPublicacao& resumo : Publicar(opcoes.pedido, erros))
            saida << DescreverResumo(resumo) << Qt::endl;
        return 0;
    } catch (const std::exception& erro) {
        // Every std::exception that escapes, from option parsing to the final commit, ends here as
        // one line on stderr and exit status 1.
        return Falhar(erros, erro.what());
    }
}
