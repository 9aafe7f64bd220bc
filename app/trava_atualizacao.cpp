/*
 * Takes the update lock in the constructor: a free lock or an unusable one leaves podeAtualizar_
 * true and returns at once; a lock held elsewhere sets it false and polls in Aguardar until it is
 * free.
 */
#include "app/trava_atualizacao.h"

#include "app/sem_falhar.h"
#include "base/log.h"
#include "update/janela_atualizacao.h"
#include "update/pasta_programa.h"

#include <QThread>

#include <exception>

namespace {

const QString kTextoAguardando = QStringLiteral("Aguardando outra atualização...");
constexpr unsigned long kIntervaloMs = 100;

} // namespace

TravaAtualizacao::TravaAtualizacao(JanelaAtualizacao& janela,
                                   const QString& pastaPrograma) noexcept {
    try {
        trava_ = std::make_unique<plataforma::TravaExclusiva>(CaminhoTrava(pastaPrograma));
        if (trava_->Tentar())
            return;
    } catch (const std::exception& erro) {
        qCWarning(logExecucao) << "trava de atualização inutilizável, a atualização segue sem ela:"
                               << erro.what();
        return;
    } catch (...) {
        return;
    }
    // Reached only when Tentar returned false without throwing.
    podeAtualizar_ = false;
    qCInfo(logExecucao) << "aguardando a trava de atualização de outro launcher";
    // A lock that fails while we wait ends the wait: the product starts, with no update of ours.
    SemFalhar([&] { Aguardar(janela); });
}

void TravaAtualizacao::Aguardar(JanelaAtualizacao& janela) {
    SemFalhar([&] { janela.DefinirTextoDownload(kTextoAguardando); });
    for (;;) {
        SemFalhar([&] { janela.Bombear(); });
        // Each poll pumps first so the window stays responsive; a Tentar that throws ends the wait
        // through the constructor's SemFalhar.
        if (trava_->Tentar()) {
            qCInfo(logExecucao) << "trava de atualização liberada pelo outro launcher";
            return;
        }
        QThread::msleep(kIntervaloMs);
    }
}
