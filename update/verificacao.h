#pragma once

#include "update/tabela_versoes.h"

#include <optional>
#include <stdexcept>

class JanelaAtualizacao;

// A table that lacks a field the check needs.
class ErroTabelaVersoes : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The applied row that stands for the file `arquivo`: the first whose `arquivo` equals it
// without regard to letter case; when none does, the first that begins with it (the
// applied name may be longer). Empty names, remote or applied, match nothing.
// Throws ErroTabelaVersoes when the applied table has no `arquivo` field.
std::optional<qsizetype> LocalizarAplicada(const TabelaVersoes& aplicadas, const QString& arquivo);

// Whether remote row `linha` must be fetched: no applied row stands for it, or the one that
// does has another `versao` (compared exactly, letter case included).
bool LinhaMudou(const TabelaVersoes& remotas, qsizetype linha, const TabelaVersoes& aplicadas);

// The update check: when any remote row changed, asks the user through the window whether
// to update and returns the answer; otherwise returns false without asking.
// Throws ErroTabelaVersoes when a table lacks `arquivo` or `versao`.
bool VerificarAtualizacao(const TabelaVersoes& remotas, const TabelaVersoes& aplicadas,
                          JanelaAtualizacao& janela);
