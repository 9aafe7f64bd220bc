#include "app/sequencia_inicial.h"
#include "implantacao_padrao.h"
#include "platform/notificacao.h"
#include "platform/plataforma.h"
#include "ui/traducao_qt.h"
#include "ui/uMain.h"
#include "update/atualizacao.h"
#include "update/download.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication aplicacao(argc, argv);
    // Without the file Qt's own buttons and menus stay in English; the product still starts.
    CarregarTraducoesDoQt(aplicacao);

    TMain janela;
    // Built inside the step: whatever fails there, the product is still started.
    const PassoAtualizacao atualizar = [&janela](const QString& pastaPrograma) {
        const Implantacao implantacao = ImplantacaoPadrao();
        ClienteHttp http(janela, implantacao.urlDownload, pastaPrograma, implantacao.limites.http,
                         implantacao.limites.disco);
        AmbienteAtualizacao ambiente{
            janela, http, implantacao, pastaPrograma,
            [](const QString& nome, const QString& titulo, const QString& corpo) {
                plataforma::MostrarNotificacao(nome, titulo, corpo);
            }};
        AtualizarArquivos(ambiente);
    };
    janela.DefinirAcaoAtivacao(
        [&] { ExecutarSequenciaInicial(janela, plataforma::PastaPrograma, atualizar); });
    janela.show();
    return aplicacao.exec();
}
