// MorvenaPublish: the publisher's side of the launcher's updates. Wires the command line to
// Publicar and turns any failure into one line on stderr and a non-zero exit.
#include "implantacao_padrao.h"
#include "publish/publicacao_execucao.h"
#include "publish/publicacao_opcoes.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <exception>

namespace {

int Falhar(QTextStream& erros, const char* motivo) {
    // The reason is one line whatever the library underneath wrote.
    erros << QStringLiteral("MorvenaPublish: ") << QString::fromUtf8(motivo).simplified()
          << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication aplicacao(argc, argv);
    QTextStream saida(stdout);
    QTextStream erros(stderr);
    try {
        const OpcoesPublicacao opcoes = LerOpcoes(aplicacao.arguments(), BancoPadrao());
        if (opcoes.ajuda) {
            saida << TextoDeAjuda(BancoPadrao());
            return 0;
        }
        for (const ResumoPublicacao& resumo : Publicar(opcoes.pedido, erros))
            saida << DescreverResumo(resumo) << Qt::endl;
        return 0;
    } catch (const std::exception& erro) {
        return Falhar(erros, erro.what());
    }
}
