/*
 * Turns the generic version table into typed rows. Each field's position is looked up by name once
 * per table, and then every row's values are read by position. A field the table lacks, or a null
 * value, gives no id or a null text. ExigirCamposVerificacao lets a table be refused up front when
 * either of the two fields the check compares is absent.
 */
#include "update/linha_versao.h"

#include "update/pasta_programa.h"

namespace {

// The position of each field of the row, or -1 where the table lacks it: looked up once per
// table, never per row.
struct PosicoesCampos {
    qsizetype id, arquivo, versao, path, diretorio;

    explicit PosicoesCampos(const TabelaVersoes& tabela)
        : id(tabela.IndiceCampo(campos_versao::kId)),
          arquivo(tabela.IndiceCampo(campos_versao::kArquivo)),
          versao(tabela.IndiceCampo(campos_versao::kVersao)),
          path(tabela.IndiceCampo(campos_versao::kPath)),
          diretorio(tabela.IndiceCampo(campos_versao::kDiretorio)) {}
};

QString Texto(const Linha& valores, qsizetype campo) {
    // A position of -1, meaning the table lacks the field, yields a null QString without touching
    // the row.
    return campo < 0 ? QString() : valores.value(campo).toString();
}

std::optional<qlonglong> Inteiro(const Linha& valores, qsizetype campo) {
    // A null QVariant, whether from an absent field or a null value in the row, becomes nullopt,
    // so an id of 0 stays distinct from no id at all.
    const QVariant valor = campo < 0 ? QVariant() : valores.value(campo);
    if (valor.isNull())
        return std::nullopt;
    return valor.toLongLong();
}

LinhaVersao Tipar(const Linha& valores, const PosicoesCampos& campos) {
    return {Inteiro(valores, campos.id), Texto(valores, campos.arquivo),
            Texto(valores, campos.versao), Texto(valores, campos.path),
            Texto(valores, campos.diretorio)};
}

void ExigirCampo(const TabelaVersoes& tabela, const QString& campo) {
    if (tabela.IndiceCampo(campo) < 0)
        throw Erro(QStringLiteral("A tabela de versões não tem o campo \"%1\"").arg(campo));
}

} // namespace

void ExigirCamposVerificacao(const TabelaVersoes& tabela) {
    ExigirCampo(tabela, campos_versao::kArquivo);
    ExigirCampo(tabela, campos_versao::kVersao);
}

LinhaVersao::LinhaVersao(std::optional<qlonglong> id, QString arquivo, QString versao, QString path,
                         QString diretorio)
    : id_(id), arquivo_(std::move(arquivo)), versao_(std::move(versao)), path_(std::move(path)),
      diretorio_(std::move(diretorio)), instalavel_(NomesInstalaveis(arquivo_, path_, diretorio_)) {
}

QList<LinhaVersao> LinhasDaTabela(const TabelaVersoes& tabela) {
    const PosicoesCampos campos(tabela);
    QList<LinhaVersao> linhas;
    // One typed row per table row, in the table's order, so the reservation is exact.
    linhas.reserve(tabela.linhas.size());
    for (const Linha& valores : tabela.linhas)
        linhas.append(Tipar(valores, campos));
    return linhas;
}
