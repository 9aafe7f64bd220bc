#pragma once

#include "update/falhas_instalacao.h"
#include "update/indice_aplicadas.h"
#include "update/tabela_versoes.h"

#include <stdexcept>

class JanelaAtualizacao;

// A table that lacks a field the check needs.
class ErroTabelaVersoes : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws ErroTabelaVersoes when `tabela` lacks `arquivo` or `versao`, the fields the check
// compares.
void ExigirCamposVerificacao(const TabelaVersoes& tabela);

// Whether remote row `linha` differs from what was applied: no applied row stands for it
// (IndiceAplicadas::LocalizarAplicada), or the one that does has another `versao` (compared
// exactly, letter case included). Throws ErroTabelaVersoes when a table lacks `arquivo` or
// `versao`.
bool LinhaMudou(const TabelaVersoes& remotas, qsizetype linha, const IndiceAplicadas& aplicadas);

// Whether remote row `linha` may be fetched at all: its names can ever be installed
// (NomesInstalaveis; a null or missing value reads as empty) and it has not failed to install
// too often with its `versao`. A row that is not is never fetched and never asks.
bool LinhaOferecida(const TabelaVersoes& remotas, qsizetype linha, const FalhasInstalacao& falhas);

// Whether remote row `linha` is fetched on a later run: offered, and changed.
bool LinhaAObter(const TabelaVersoes& remotas, qsizetype linha, const IndiceAplicadas& aplicadas,
                 const FalhasInstalacao& falhas);

// The update check: when any remote row is to be fetched (LinhaAObter), asks the user through
// the window whether to update and returns the answer; otherwise returns false without asking.
// Throws ErroTabelaVersoes when a table lacks `arquivo` or `versao`.
bool VerificarAtualizacao(const TabelaVersoes& remotas, const IndiceAplicadas& aplicadas,
                          const FalhasInstalacao& falhas, JanelaAtualizacao& janela);
