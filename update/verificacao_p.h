#pragma once

#include "update/falhas_instalacao_p.h"
#include "update/indice_aplicadas.h"
#include "update/linha_versao.h"

#include <QList>

class JanelaAtualizacao;

// Whether remote row `remota` differs from what was applied: no applied row stands for it
// (IndiceAplicadas::LocalizarAplicada), or the one that does has another `versao` (compared
// exactly, letter case included; a null one reads as empty).
bool LinhaMudou(const LinhaVersao& remota, const IndiceAplicadas& aplicadas);

// Whether remote row `remota` may be fetched at all: its names can ever be installed
// (LinhaVersao::Instalavel) and it has not failed to install too often with its `versao`. A row
// that is not is never fetched and never asks.
bool LinhaOferecida(const LinhaVersao& remota, const FalhasInstalacao& falhas);

// Whether remote row `remota` is fetched on a later run: offered, and changed.
bool LinhaAObter(const LinhaVersao& remota, const IndiceAplicadas& aplicadas,
                 const FalhasInstalacao& falhas);

// The update check: when any remote row is to be fetched (LinhaAObter), asks the user through
// the window whether to update and returns the answer; otherwise returns false without asking.
bool VerificarAtualizacao(const QList<LinhaVersao>& remotas, const IndiceAplicadas& aplicadas,
                          const FalhasInstalacao& falhas, JanelaAtualizacao& janela);
