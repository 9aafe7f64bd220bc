/*
 * Decides whether an update is worth offering, and asks the user only then. LinhaMudou compares a
 * remote row with its applied counterpart, LinhaOferecida drops rows that can never be installed
 * or have been given up on, LinhaAObter joins the two, and VerificarAtualizacao counts the rows
 * that pass before showing the question.
 */
#include "update/verificacao_p.h"

#include "base/log.h"
#include "update/janela_atualizacao.h"

#include <optional>

bool LinhaMudou(const LinhaVersao& remota, const IndiceAplicadas& aplicadas) {
    const std::optional<qsizetype> aplicada = aplicadas.LocalizarAplicada(remota.arquivo());
    if (!aplicada)
        return true;
    return remota.versao() != aplicadas.Aplicada(*aplicada).versao();
}

bool LinhaOferecida(const LinhaVersao& remota, const FalhasInstalacao& falhas) {
    return remota.Instalavel() && !falhas.Desistiu(remota);
}

bool LinhaAObter(const LinhaVersao& remota, const IndiceAplicadas& aplicadas,
                 const FalhasInstalacao& falhas) {
    // Offered is tested first, so a row that is refused never reaches the applied index.
    return LinhaOferecida(remota, falhas) && LinhaMudou(remota, aplicadas);
}

bool VerificarAtualizacao(const QList<LinhaVersao>& remotas, const IndiceAplicadas& aplicadas,
                          const FalhasInstalacao& falhas, JanelaAtualizacao& janela) {
    // Every row is counted, with no early stop, so the log gives the full number.
    qsizetype mudaram = 0;
    for (const LinhaVersao& remota : remotas)
        mudaram += LinhaAObter(remota, aplicadas, falhas) ? 1 : 0;
    qCInfo(logVerificacao) << "verificação:" << mudaram << "de" << remotas.size()
                           << "linhas mudaram";
    if (mudaram == 0)
        return false;
    janela.DefinirTextoDownload(QStringLiteral("..."));
    const bool sim =
        janela.Perguntar(QStringLiteral("Atualização do Morvena Disponível"), 'I', {mbSim, mbNao});
    qCInfo(logVerificacao) << "resposta à pergunta de atualização:" << (sim ? "sim" : "não");
    return sim;
}
