#include "app/falhas_seguidas.h"
#include "app/filtro_categorias.h"
#include "app/notificacao_adiada.h"
#include "app/registro_execucao.h"
#include "app/sequencia_inicial.h"
#include "base/log.h"
#include "implantacao_padrao.h"
#include "platform/plataforma.h"
#include "ui/traducao_qt.h"
#include "ui/uMain.h"
#include "update/atualizacao.h"
#include "update/download.h"
#include "update/minisign.h"

#include <QApplication>
#include <QElapsedTimer>

#ifdef MORVENA_ESTATISTICAS_BOMBEIO
#include "app/estatisticas_bombeio.h"
#endif

int main(int argc, char* argv[]) {
    QElapsedTimer duracao;
    duracao.start();
    // Before anything may log: lines are kept until the log opens under the update lock.
    RegistroExecucao registro;
    const InstalacaoRegistro instalacao(registro);
    ProtegerCategoriasDoLauncher();
    qCInfo(logExecucao) << "início: MorvenaLauncher" << MORVENA_VERSAO;

    QApplication aplicacao(argc, argv);
    // Without the file Qt's own buttons and menus stay in English; the product still starts.
    CarregarTraducoesDoQt(aplicacao);

    TMain janela;
    NotificacaoAdiada notificacao;
    // Built inside the step: whatever fails there, the product is still started.
    const PassoComDesfecho atualizar = [&janela, &notificacao](const QString& pastaPrograma) {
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
        return AtualizarArquivos(ambiente);
    };
    const PassoAtualizacao passo = ContarFalhasSeguidas(atualizar, notificacao.Notificador());
    janela.DefinirAcaoAtivacao([&] {
        ExecutarSequenciaInicial(
            janela, plataforma::PastaPrograma, passo, {},
            [&notificacao] { notificacao.Concluir(); },
            [&registro](const QString& pastaPrograma) { registro.Abrir(pastaPrograma); });
    });
    janela.show();
    const int codigo = aplicacao.exec();
    // The window is gone and the product started; a balloon on Windows still needs the process.
    plataforma::AguardarNotificacoesNaTela();
#ifdef MORVENA_ESTATISTICAS_BOMBEIO
    GravarEstatisticasBombeio(janela.Estatisticas());
#endif
    qCInfo(logExecucao) << "fim:" << duracao.elapsed() << "ms ao todo";
    return codigo;
}
