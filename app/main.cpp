#include "app/sequencia_inicial.h"
#include "platform/plataforma.h"
#include "ui/uMain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication aplicacao(argc, argv);

    TMain janela;
    const QString pastaPrograma = plataforma::PastaPrograma();
    // The update run is not wired in yet: the launcher only starts the product.
    const PassoAtualizacao atualizar;
    janela.DefinirAcaoAtivacao([&] { ExecutarSequenciaInicial(janela, pastaPrograma, atualizar); });
    janela.show();
    return aplicacao.exec();
}
