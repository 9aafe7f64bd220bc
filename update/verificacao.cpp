#include "update/verificacao.h"

#include "update/janela_atualizacao.h"
#include "update/pasta_programa.h"

#include <optional>

namespace {

qsizetype IndiceObrigatorio(const TabelaVersoes& tabela, const QString& campo) {
    const qsizetype indice = tabela.IndiceCampo(campo);
    if (indice < 0)
        throw ErroTabelaVersoes(
            QStringLiteral("A tabela de versões não tem o campo \"%1\"").arg(campo).toStdString());
    return indice;
}

// A null value reads as the empty text, as the table's text fields always did.
QString Texto(const TabelaVersoes& tabela, qsizetype linha, qsizetype campo) {
    return tabela.linhas[linha][campo].toString();
}

QString TextoOuVazio(const TabelaVersoes& tabela, qsizetype linha, const QString& campo) {
    const qsizetype indice = tabela.IndiceCampo(campo);
    return indice < 0 ? QString() : Texto(tabela, linha, indice);
}

} // namespace

void ExigirCamposVerificacao(const TabelaVersoes& tabela) {
    IndiceObrigatorio(tabela, campos_versao::kArquivo);
    IndiceObrigatorio(tabela, campos_versao::kVersao);
}

bool LinhaMudou(const TabelaVersoes& remotas, qsizetype linha, const IndiceAplicadas& aplicadas) {
    using namespace campos_versao;
    const TabelaVersoes& tabela = aplicadas.Tabela();
    // Without names nothing could match, and every row would count as new.
    IndiceObrigatorio(tabela, kArquivo);
    const std::optional<qsizetype> aplicada =
        aplicadas.LocalizarAplicada(Texto(remotas, linha, IndiceObrigatorio(remotas, kArquivo)));
    if (!aplicada)
        return true;
    return Texto(remotas, linha, IndiceObrigatorio(remotas, kVersao)) !=
           Texto(tabela, *aplicada, IndiceObrigatorio(tabela, kVersao));
}

bool LinhaOferecida(const TabelaVersoes& remotas, qsizetype linha, const FalhasInstalacao& falhas) {
    using namespace campos_versao;
    return NomesInstalaveis(TextoOuVazio(remotas, linha, kArquivo),
                            TextoOuVazio(remotas, linha, kPath),
                            TextoOuVazio(remotas, linha, kDiretorio)) &&
           !falhas.Desistiu(remotas, linha);
}

bool LinhaAObter(const TabelaVersoes& remotas, qsizetype linha, const IndiceAplicadas& aplicadas,
                 const FalhasInstalacao& falhas) {
    return LinhaOferecida(remotas, linha, falhas) && LinhaMudou(remotas, linha, aplicadas);
}

bool VerificarAtualizacao(const TabelaVersoes& remotas, const IndiceAplicadas& aplicadas,
                          const FalhasInstalacao& falhas, JanelaAtualizacao& janela) {
    ExigirCamposVerificacao(remotas);
    ExigirCamposVerificacao(aplicadas.Tabela());
    bool disponivel = false;
    for (qsizetype linha = 0; linha < remotas.linhas.size(); ++linha)
        disponivel = LinhaAObter(remotas, linha, aplicadas, falhas) || disponivel;
    if (!disponivel)
        return false;
    janela.DefinirTextoDownload(QStringLiteral("..."));
    return janela.Perguntar(QStringLiteral("Atualização do Morvena Disponível"), 'I',
                            {mbSim, mbNao});
}
