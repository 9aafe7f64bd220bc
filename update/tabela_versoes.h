#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// The version table as the updater holds it: the publisher's rows read from the database,
// or the applied rows loaded from the applied-versions file. Plain data, any thread.

enum class TipoCampo : quint8 { Inteiro = 1, Texto = 2 };

// A column: its name, its type and, for text, its size in characters (0 for integers).
struct Campo {
    QString nome;
    TipoCampo tipo = TipoCampo::Texto;
    qint32 tamanho = 0;

    friend bool operator==(const Campo&, const Campo&) = default;
};

// A value is a null QVariant, a qlonglong (Inteiro) or a QString (Texto).
using Linha = QList<QVariant>;

struct TabelaVersoes {
    QList<Campo> campos;
    QList<Linha> linhas; // each holds one value per field, in field order

    // The position of the field named `nome` (exact), or -1.
    qsizetype IndiceCampo(const QString& nome) const {
        for (qsizetype i = 0; i < campos.size(); ++i)
            if (campos[i].nome == nome)
                return i;
        return -1;
    }
};

// The fields the updater works with, and the sizes their texts are cut to when read.
namespace campos_versao {
inline const QString kId = QStringLiteral("id");
inline const QString kArquivo = QStringLiteral("arquivo");
inline const QString kVersao = QStringLiteral("versao");
inline const QString kPath = QStringLiteral("path");
inline const QString kDiretorio = QStringLiteral("diretorio");
constexpr qint32 kTamanhoArquivo = 100;
constexpr qint32 kTamanhoTexto = 600; // versao, path, diretorio

// The five fields, in the table's order, with the types and sizes the updater gives them.
inline const QList<Campo>& CamposVersao() {
    static const QList<Campo> campos{{kId, TipoCampo::Inteiro, 0},
                                     {kArquivo, TipoCampo::Texto, kTamanhoArquivo},
                                     {kVersao, TipoCampo::Texto, kTamanhoTexto},
                                     {kPath, TipoCampo::Texto, kTamanhoTexto},
                                     {kDiretorio, TipoCampo::Texto, kTamanhoTexto}};
    return campos;
}
} // namespace campos_versao
