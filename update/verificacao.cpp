#include "update/verificacao.h"

#include "update/janela_atualizacao.h"
#include "update/regras_nomes.h"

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

std::optional<qsizetype> LocalizarAplicada(const TabelaVersoes& aplicadas, const QString& arquivo) {
    const qsizetype campo = IndiceObrigatorio(aplicadas, campos_versao::kArquivo);
    if (arquivo.isEmpty())
        return std::nullopt;
    std::optional<qsizetype> prefixo;
    for (qsizetype linha = 0; linha < aplicadas.linhas.size(); ++linha) {
        const QString aplicado = Texto(aplicadas, linha, campo);
        if (aplicado.compare(arquivo, Qt::CaseInsensitive) == 0)
            return linha;
        if (!prefixo && aplicado.startsWith(arquivo, Qt::CaseInsensitive))
            prefixo = linha;
    }
    return prefixo;
}

bool LinhaMudou(const TabelaVersoes& remotas, qsizetype linha, const TabelaVersoes& aplicadas) {
    const QString arquivo =
        Texto(remotas, linha, IndiceObrigatorio(remotas, campos_versao::kArquivo));
    const std::optional<qsizetype> aplicada = LocalizarAplicada(aplicadas, arquivo);
    if (!aplicada)
        return true;
    const QString versaoRemota =
        Texto(remotas, linha, IndiceObrigatorio(remotas, campos_versao::kVersao));
    const QString versaoAplicada =
        Texto(aplicadas, *aplicada, IndiceObrigatorio(aplicadas, campos_versao::kVersao));
    return versaoRemota != versaoAplicada;
}

bool LinhaOferecida(const TabelaVersoes& remotas, qsizetype linha, const FalhasInstalacao& falhas) {
    using namespace campos_versao;
    return NomesInstalaveis(TextoOuVazio(remotas, linha, kArquivo),
                            TextoOuVazio(remotas, linha, kPath),
                            TextoOuVazio(remotas, linha, kDiretorio)) &&
           !falhas.Desistiu(remotas, linha);
}

bool LinhaAObter(const TabelaVersoes& remotas, qsizetype linha, const TabelaVersoes& aplicadas,
                 const FalhasInstalacao& falhas) {
    return LinhaOferecida(remotas, linha, falhas) && LinhaMudou(remotas, linha, aplicadas);
}

bool VerificarAtualizacao(const TabelaVersoes& remotas, const TabelaVersoes& aplicadas,
                          const FalhasInstalacao& falhas, JanelaAtualizacao& janela) {
    ExigirCamposVerificacao(remotas);
    ExigirCamposVerificacao(aplicadas);
    bool disponivel = false;
    for (qsizetype linha = 0; linha < remotas.linhas.size(); ++linha)
        disponivel = LinhaAObter(remotas, linha, aplicadas, falhas) || disponivel;
    if (!disponivel)
        return false;
    janela.DefinirTextoDownload(QStringLiteral("..."));
    return janela.Perguntar(QStringLiteral("Atualização do Morvena Disponível"), 'I',
                            {mbSim, mbNao});
}
