/*
 * Checks that the rows one publication adds to a diretorio can coexist with each other and with
 * the rows already in the table, and finds which existing row each new one replaces. New rows are
 * compared pairwise first, then each against the existing rows of the same diretorio, with every
 * name compared without regard to case. The returned ids line up index by index with `novas`.
 */
#include "publish/publicacao_conflitos.h"

#include "base/erros.h"

namespace {

bool Iguais(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Why the launcher could not tell `a` from `b` apart, or an empty text when it can.
QString Colisao(const NomesPublicados& a, const NomesPublicados& b) {
    // The download name is checked first, so when both names collide the message names the
    // download file.
    if (Iguais(a.NomeDownload(), b.NomeDownload()))
        return QStringLiteral("o mesmo arquivo de download \"%1\"").arg(a.NomeDownload());
    if (Iguais(a.NomeInstalado(), b.NomeInstalado()))
        return QStringLiteral("o mesmo nome instalado \"%1\"").arg(a.NomeInstalado());
    return {};
}

void ConferirNovas(const QString& diretorio, const QList<NomesPublicados>& novas) {
    for (qsizetype i = 0; i < novas.size(); ++i) {
        // j < i visits each pair once, earlier entry first in the message: three entries give
        // (0,1), (0,2) and (1,2).
        for (qsizetype j = 0; j < i; ++j) {
            const QString motivo = Colisao(novas[j], novas[i]);
            if (!motivo.isEmpty())
                throw Erro(QStringLiteral("\"%1\" e \"%2\" teriam %3 em %4")
                               .arg(novas[j].NomeInstalado(), novas[i].NomeInstalado(), motivo,
                                    diretorio));
        }
    }
}

qlonglong ConferirComExistentes(const QString& diretorio, const NomesPublicados& nova,
                                const QList<LinhaVersaoExistente>& existentes) {
    qlonglong substituida = -1;
    for (const LinhaVersaoExistente& linha : existentes) {
        if (linha.diretorio != diretorio)
            continue;
        const NomesPublicados antiga{linha.arquivo, linha.path};
        // Same arquivo with a different installed name is not a replacement; it falls through to
        // Colisao like any other existing row.
        const bool mesmaLinha = Iguais(antiga.arquivo, nova.arquivo) &&
                                Iguais(antiga.NomeInstalado(), nova.NomeInstalado());
        // Only the first matching row counts as replaced; a second existing row with the same
        // names goes on to Colisao, where matching names throw.
        if (mesmaLinha && substituida < 0) {
            substituida = linha.id;
            continue;
        }
        const QString motivo = Colisao(antiga, nova);
        if (!motivo.isEmpty())
            throw Erro(QStringLiteral("\"%1\" teria %2 da linha %3 (\"%4\", path \"%5\") de %6")
                           .arg(nova.NomeInstalado(), motivo, QString::number(linha.id),
                                linha.arquivo, linha.path, diretorio));
    }
    return substituida;
}

} // namespace

QList<qlonglong> ResolverConflitos(const QString& diretorio, const QList<NomesPublicados>& novas,
                                   const QList<LinhaVersaoExistente>& existentes) {
    // Clashes among the new rows are reported before any comparison with the table.
    ConferirNovas(diretorio, novas);
    QList<qlonglong> ids;
    for (const NomesPublicados& nova : novas)
        ids.append(ConferirComExistentes(diretorio, nova, existentes));
    return ids;
}
