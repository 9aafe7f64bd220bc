/*
 * Drives the launcher's start-up: ExecutarSequenciaInicial shows the connection text, finds the
 * program folder and hands it to ExecutarNaPasta, which takes the update lock, runs aoTravar, runs
 * the update when the lock allows, starts the server and client, and clears the work folder. Each
 * step runs under SemFalhar, so a throw skips only that step. The lock is released when
 * ExecutarNaPasta returns, before concluir runs and the quit is queued.
 */
#include "app/sequencia_inicial.h"

#include "app/sem_falhar.h"
#include "app/trava_atualizacao.h"
#include "base/log.h"
#include "platform/arquivos.h"
#include "platform/plataforma.h"
#include "update/janela_atualizacao.h"
#include "update/pasta_programa.h"

#include <QCoreApplication>
#include <QDir>
#include <optional>

namespace {

void MostrarConexao(JanelaAtualizacao& janela) {
    janela.DefinirTextoDownload(QString());
    janela.DefinirTextoDownload(QStringLiteral("Verificando a conexão com a internet..."));
    // Pumps the window so the new text can show before the following steps run on this same
    // thread.
    janela.Bombear();
}

void Iniciar(const QString& pastaPrograma, const QString& programa) {
    const plataforma::ProgramaIniciado iniciado =
        plataforma::AbrirPeloShell(pastaPrograma + programa);
    // A false ProgramaIniciado means the start failed; the pid is logged only when the platform
    // reported one.
    if (!iniciado)
        qCWarning(logExecucao).noquote() << programa << "não pôde ser iniciado";
    else if (iniciado.pid)
        qCInfo(logExecucao).noquote() << programa << "iniciado, pid" << *iniciado.pid;
    else
        qCInfo(logExecucao).noquote() << programa << "iniciado";
}

void IniciarProduto(const QString& pastaPrograma, const ProgramasDoProduto& programas) {
    // A process list that cannot be read counts as no server running.
    bool servidorRoda = false;
    // servidorRoda stays false if ProcessoAtivo throws, so the server is then started.
    SemFalhar([&] { servidorRoda = plataforma::ProcessoAtivo(programas.servidor); });
    if (servidorRoda)
        qCInfo(logExecucao).noquote() << programas.servidor << "já está em execução";
    else
        SemFalhar([&] { Iniciar(pastaPrograma, programas.servidor); });
    // The client starts whether or not the server was found or started.
    SemFalhar([&] { Iniciar(pastaPrograma, programas.cliente); });
}

void RemoverPastaTrabalho(const QString& pastaPrograma) {
    const QString temp = PastaTrabalho(pastaPrograma);
    // Only a real folder, never a link, is removed; rmdir leaves it in place if anything is still
    // inside.
    if (plataforma::TipoSemSeguir(temp) == plataforma::TipoEntrada::Pasta)
        QDir().rmdir(temp);
}

void PedirTermino() {
    // Queued: the event loop ends once the window's handler has returned, and the window
    // refuses to close while the sequence is still running.
    if (QCoreApplication* aplicacao = QCoreApplication::instance())
        QMetaObject::invokeMethod(aplicacao, &QCoreApplication::quit, Qt::QueuedConnection);
}

// Everything from the lock on needs the program folder.
void ExecutarNaPasta(JanelaAtualizacao& janela, const QString& pastaPrograma,
                     const PassoAtualizacao& atualizar, const ProgramasDoProduto& programas,
                     const AoTravar& aoTravar) {
    qCInfo(logExecucao).noquote() << "pasta do programa:" << pastaPrograma;
    // The lock lives until this function returns, so the product starts and the work folder is
    // emptied while it is still held.
    const TravaAtualizacao trava(janela, pastaPrograma);
    if (aoTravar)
        SemFalhar([&] { aoTravar(pastaPrograma); });
    if (!trava.PodeAtualizar())
        qCInfo(logExecucao) << "outro launcher acabou de atualizar: esta execução não atualiza";
    else if (atualizar)
        SemFalhar([&] { atualizar(pastaPrograma); });
    IniciarProduto(pastaPrograma, programas);
    // Emptied first, since rmdir only removes an empty folder.
    LimparTemp(pastaPrograma);
    SemFalhar([&] { RemoverPastaTrabalho(pastaPrograma); });
}

} // namespace

void LimparTemp(const QString& pastaPrograma) noexcept {
    SemFalhar([&] { plataforma::EsvaziarPasta(PastaTrabalho(pastaPrograma)); });
}

void ExecutarSequenciaInicial(JanelaAtualizacao& janela, const LocalizadorPasta& localizarPasta,
                              const PassoAtualizacao& atualizar,
                              const ProgramasDoProduto& programas, const Conclusao& concluir,
                              const AoTravar& aoTravar) noexcept {
    SemFalhar([&] { MostrarConexao(janela); });
    std::optional<QString> pastaPrograma;
    // A throwing localizer leaves pastaPrograma empty, which takes the no-folder branch.
    SemFalhar([&] { pastaPrograma = localizarPasta(); });
    if (pastaPrograma)
        ExecutarNaPasta(janela, *pastaPrograma, atualizar, programas, aoTravar);
    else
        qCWarning(logExecucao) << "pasta do programa desconhecida: nada é iniciado";
    // Past the product's start and the lock: a slow desktop delays only the launcher's own end.
    if (concluir)
        SemFalhar(concluir);
    SemFalhar(PedirTermino);
}
