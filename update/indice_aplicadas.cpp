#include "update/indice_aplicadas.h"

#include <QChar>

#include <algorithm>
#include <limits>

std::u32string NomeDobrado(QStringView texto) {
    std::u32string dobrado;
    dobrado.reserve(static_cast<size_t>(texto.size()));
    char16_t anterior = 0;
    for (const QChar unidade : texto) {
        const char16_t atual = unidade.unicode();
        char32_t ponto = atual;
        if (QChar::isLowSurrogate(atual) && QChar::isHighSurrogate(anterior))
            ponto = QChar::surrogateToUcs4(anterior, atual);
        anterior = atual;
        dobrado.push_back(QChar::toCaseFolded(ponto));
    }
    return dobrado;
}

IndiceAplicadas::IndiceAplicadas(const TabelaVersoes& aplicadas) : tabela_(&aplicadas) {
    ExigirCamposVerificacao(aplicadas);
    linhas_ = LinhasDaTabela(aplicadas);
    for (qsizetype linha = 0; linha < linhas_.size(); ++linha) {
        // A null value reads as the empty text, which never matches.
        const QString& arquivo = linhas_[linha].arquivo();
        if (!arquivo.isEmpty())
            entradas_.push_back({NomeDobrado(arquivo), linha});
    }
    std::sort(entradas_.begin(), entradas_.end(),
              [](const Entrada& a, const Entrada& b) { return a.nome < b.nome; });
    // The names equal to a given text, or beginning with it, are next to each other in this
    // order, but the first of them in the table can be anywhere among them: the tree answers
    // "the smallest row in this stretch" without walking it.
    const size_t total = entradas_.size();
    menores_.resize(2 * total);
    for (size_t i = 0; i < total; ++i)
        menores_[total + i] = entradas_[i].linha;
    for (size_t i = total; i-- > 1;)
        menores_[i] = std::min(menores_[2 * i], menores_[2 * i + 1]);
}

qsizetype IndiceAplicadas::PrimeiraLinha(size_t inicio, size_t fim) const {
    qsizetype menor = std::numeric_limits<qsizetype>::max();
    for (inicio += entradas_.size(), fim += entradas_.size(); inicio < fim; inicio /= 2, fim /= 2) {
        if (inicio % 2 == 1)
            menor = std::min(menor, menores_[inicio++]);
        if (fim % 2 == 1)
            menor = std::min(menor, menores_[--fim]);
    }
    return menor;
}

std::optional<qsizetype> IndiceAplicadas::LocalizarAplicada(const QString& arquivo) const {
    if (arquivo.isEmpty())
        return std::nullopt;
    const std::u32string chave = NomeDobrado(arquivo);
    const auto inicio = std::lower_bound(
        entradas_.begin(), entradas_.end(), chave,
        [](const Entrada& entrada, const std::u32string& nome) { return entrada.nome < nome; });
    // From `inicio` on: the names equal to it, then the longer ones that begin with it.
    const auto exatos = std::partition_point(
        inicio, entradas_.end(), [&](const Entrada& entrada) { return entrada.nome == chave; });
    const auto prefixos =
        std::partition_point(exatos, entradas_.end(), [&](const Entrada& entrada) {
            return entrada.nome.starts_with(chave);
        });
    const auto fim = inicio != exatos ? exatos : prefixos;
    if (inicio == fim)
        return std::nullopt;
    return PrimeiraLinha(static_cast<size_t>(inicio - entradas_.begin()),
                         static_cast<size_t>(fim - entradas_.begin()));
}
