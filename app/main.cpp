#include "app/notificacao_adiada.h"
#include "app/sequencia_inicial.h"
#include "implantacao_padrao.h"
#include "platform/plataforma.h"
#include "ui/traducao_qt.h"
#include "ui/uMain.h"
#include "update/atualizacao.h"
#include "update/download.h"
#include "update/minisign.h"

#include <QApplication>

#ifdef MORVENA_ESTATISTICAS_BOMBEIO
#include "app/estatisticas_bombeio.h"
#endif

int main(int argc, char* argv[]) {
    QApplication aplicacao(argc, argv);
    // Without the file Qt's own buttons and menus stay in English; the product still starts.
    CarregarTraducoesDoQt(aplicacao);

    TMain janela;
    NotificacaoAdiada notificacao;
    // Built inside the step: whatever fails there, the product is still started.
    const PassoAtualizacao atualizar = [&janela, &notificacao](const QString& pastaPrograma) {
        const Limites limites = LimitesPadrao();
        ClienteHttp http(janela, UrlDownloadPadrao(), pastaPrograma, limites.http, limites.disco,
                         AutoridadesPadrao());
        AmbienteAtualizacao ambiente{janela,
                                     http,
                                     BancoPadrao(),
                                     pastaPrograma,
                                     notificacao.Notificador(),
                                     limites.banco,
                                     limites.disco,
                                     minisign::LerChavesPublicas(ChavesPublicasPadrao())};
        AtualizarArquivos(ambiente);
    };
    janela.DefinirAcaoAtivacao([&] {
        ExecutarSequenciaInicial(janela, plataforma::PastaPrograma, atualizar, {},
                                 [&notificacao] { notificacao.Concluir(); });
    });
    janela.show();
    const int codigo = aplicacao.exec();
#ifdef MORVENA_ESTATISTICAS_BOMBEIO
    GravarEstatisticasBombeio(janela.Estatisticas());
#endif
    return codigo;
}
