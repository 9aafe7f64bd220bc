#include "update/verificacao_p.h"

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
    return LinhaOferecida(remota, falhas) && LinhaMudou(remota, aplicadas);
}

bool VerificarAtualizacao(const QList<LinhaVersao>& remotas, const IndiceAplicadas& aplicadas,
                          const FalhasInstalacao& falhas, JanelaAtualizacao& janela) {
    bool disponivel = false;
    for (const LinhaVersao& remota : remotas)
        disponivel = LinhaAObter(remota, aplicadas, falhas) || disponivel;
    if (!disponivel)
        return false;
    janela.DefinirTextoDownload(QStringLiteral("..."));
    return janela.Perguntar(QStringLiteral("Atualização do Morvena Disponível"), 'I',
                            {mbSim, mbNao});
}
