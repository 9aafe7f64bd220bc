#pragma once

#include "base/erros.h"
#include "update/tabela_versoes.h"

#include <QList>
#include <QString>

#include <optional>

// One version row as the update works with it: typed once, when its table has been read, and
// handed as it is to the check, the run, the index of applied rows, the failures memory and
// the installation. The generic TabelaVersoes stays only where the applied-versions file needs
// every column as read. Plain data, any thread.

// Throws Erro when `tabela` lacks `arquivo` or `versao`, the fields the check compares.
void ExigirCamposVerificacao(const TabelaVersoes& tabela);

class LinhaVersao {
public:
    LinhaVersao() = default;
    // A text that was null stays a null QString, which compares equal to the empty text as the
    // table's fields always did. Whether the names can ever be installed (NomesInstalaveis) is
    // decided here, once.
    LinhaVersao(std::optional<qlonglong> id, QString arquivo, QString versao, QString path,
                QString diretorio);

    const std::optional<qlonglong>& id() const { return id_; }
    const QString& arquivo() const { return arquivo_; }
    const QString& versao() const { return versao_; }
    const QString& path() const { return path_; }
    const QString& diretorio() const { return diretorio_; }

    // Whether a row with these names can ever be installed; one that cannot is never fetched,
    // never asks and is never written anywhere.
    bool Instalavel() const { return instalavel_; }

private:
    std::optional<qlonglong> id_;
    QString arquivo_;
    QString versao_;
    QString path_;
    QString diretorio_;
    bool instalavel_ = false;
};

// Every row of `tabela`, in its order; a field the table lacks reads as null.
QList<LinhaVersao> LinhasDaTabela(const TabelaVersoes& tabela);
