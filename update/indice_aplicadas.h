#pragma once

#include "update/linha_versao.h"
#include "update/tabela_versoes.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <vector>

// The applied rows by name, built once per run and shared by the check, the run and the record
// it writes, so that finding the row that stands for a remote row never scans the table.
// Refers to the table it was built from, which must outlive it and stay unchanged. Plain data,
// any thread once built.
class IndiceAplicadas {
public:
    // An index of `aplicadas`. Throws Erro when the table lacks `arquivo` or
    // `versao` (ExigirCamposVerificacao): without names nothing could match, and every row
    // would count as new.
    explicit IndiceAplicadas(const TabelaVersoes& aplicadas);
    IndiceAplicadas(TabelaVersoes&&) = delete; // it would refer to a table already gone

    // The table as read, every column: what a row that was not applied keeps.
    const TabelaVersoes& Tabela() const { return *tabela_; }
    // Row `linha` of the table, typed.
    const LinhaVersao& Aplicada(qsizetype linha) const { return linhas_[linha]; }

    // The applied row that stands for the file `arquivo`: the first, in table order, whose
    // `arquivo` equals it without regard to letter case; when none does, the first that begins
    // with it (the applied name may be longer). Empty names, remote or applied, match nothing.
    // Letter case is told apart exactly as QString::compare with Qt::CaseInsensitive does.
    std::optional<qsizetype> LocalizarAplicada(const QString& arquivo) const;

private:
    struct Entrada {
        std::u32string nome; // folded (NomeDobrado)
        qsizetype linha;
    };

    // The smallest table row among entradas_[inicio, fim), which must not be empty.
    qsizetype PrimeiraLinha(size_t inicio, size_t fim) const;

    const TabelaVersoes* tabela_;
    QList<LinhaVersao> linhas_;
    std::vector<Entrada> entradas_;  // sorted by name
    std::vector<qsizetype> menores_; // a tree of the smallest rows over ranges of entradas_
};

// `texto` as QString::compare with Qt::CaseInsensitive compares it: one value per UTF-16 unit,
// that unit case-folded, except that the low half of a surrogate pair stands for the whole
// pair's code point, folded. Two texts are equal without regard to letter case exactly when
// their folded forms are equal, and one begins with the other exactly when its folded form
// does.
std::u32string NomeDobrado(QStringView texto);
