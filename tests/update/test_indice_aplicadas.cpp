/*
 * Checks IndiceAplicadas::LocalizarAplicada against Varredura, a row-by-row scan that tries exact
 * matches first and falls back to the first prefix. Both ignore case as QString::compare with
 * Qt::CaseInsensitive does. NomeDobrado, the folding the index is built on, is compared with Qt
 * for every code point and its case mappings. A table of parameterized cases covers accents,
 * special foldings and surrogate pairs. Then 300 seeded random tables query names taken from the
 * table, cut anywhere and with their case changed.
 */
#include "update/indice_aplicadas.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <vector>

// The index must answer exactly as the plain scan of the table it replaces, letter case told
// apart exactly as Qt's case-insensitive compare tells it.

namespace {

using namespace campos_versao;

// Applied names in table order; a null std::optional is a NULL arquivo.
using Nomes = std::vector<std::optional<QString>>;

// Returns the raw TabelaVersoes, because IndiceAplicadas is built from the table itself. A null
// optional becomes a null QVariant in the arquivo column, and every other column is the same on
// every row.
TabelaVersoes Tabela(const Nomes& nomes) {
    TabelaVersoes tabela;
    tabela.campos = CamposVersao();
    qlonglong id = 1;
    for (const std::optional<QString>& nome : nomes)
        tabela.linhas.append({id++, nome ? QVariant(*nome) : QVariant(), QStringLiteral("1"),
                              QStringLiteral("x.exe"), QStringLiteral("Aplicacao")});
    return tabela;
}

// The rule as it reads, one row after another: the first exact name, else the first that
// begins with the remote one.
std::optional<qsizetype> Varredura(const Nomes& nomes, const QString& arquivo) {
    // An empty remote name matches nothing, even though every name starts with the empty string
    // and the table may hold empty arquivos (case NomeRemotoVazio).
    if (arquivo.isEmpty())
        return std::nullopt;
    // Holds only the first prefix row. An exact match further down still wins, as in
    // ExatoDepoisDeUmPrefixo, where "FinanceiroRel" at row 0 is a prefix but "financeiro" at row 2
    // is returned.
    std::optional<qsizetype> prefixo;
    for (qsizetype linha = 0; linha < qsizetype(nomes.size()); ++linha) {
        // A NULL arquivo is compared as an empty string, which can neither equal nor start with
        // the non-empty remote name.
        const QString aplicado = nomes[linha].value_or(QString());
        if (aplicado.compare(arquivo, Qt::CaseInsensitive) == 0)
            return linha;
        if (!prefixo && aplicado.startsWith(arquivo, Qt::CaseInsensitive))
            prefixo = linha;
    }
    return prefixo;
}

// Renders the table and the query for the failure message, with NULL spelled out so it can be told
// from "".
QString Descrever(const Nomes& nomes, const QString& arquivo) {
    QStringList partes;
    for (const std::optional<QString>& nome : nomes)
        partes << (nome ? u'"' + *nome + u'"' : QStringLiteral("NULL"));
    return u'"' + arquivo + QStringLiteral("\" em [") + partes.join(u',') + u']';
}

// Every code point against its case mappings, the pairs where Qt finds letter case to ignore:
// equal without regard to case exactly when the folded forms are equal.
TEST(NomeDobrado, ConcordaComOQtEmCadaPontoDeCodigo) {
    // Goes up to QChar::LastValidCodePoint. Surrogate code points are skipped because they are not
    // characters on their own.
    for (char32_t ponto = 0; ponto <= QChar::LastValidCodePoint; ++ponto) {
        if (QChar::isSurrogate(ponto))
            continue;
        const QString texto = QString::fromUcs4(&ponto, 1);
        // Each code point is compared only with its own lower, upper, title and folded mapping,
        // not with every other code point.
        for (const char32_t par : {QChar::toLower(ponto), QChar::toUpper(ponto),
                                   QChar::toTitleCase(ponto), QChar::toCaseFolded(ponto)}) {
            // A mapping equal to the point itself would compare equal both ways, so it proves
            // nothing.
            if (par == ponto)
                continue;
            const QString outro = QString::fromUcs4(&par, 1);
            // NomeDobrado must make two strings equal exactly when Qt's case-insensitive compare
            // does. ASSERT stops at the first disagreement and prints both code points in hex.
            ASSERT_EQ(texto.compare(outro, Qt::CaseInsensitive) == 0,
                      NomeDobrado(texto) == NomeDobrado(outro))
                << std::hex << unsigned(ponto) << " " << unsigned(par);
        }
    }
}

// The row names, the remote name and the expected row index, or nullopt when nothing matches.
struct CasoBusca {
    const char* nome;
    Nomes aplicadas;
    QString arquivo;
    std::optional<qsizetype> esperado;

    friend void PrintTo(const CasoBusca& caso, std::ostream* saida) { *saida << caso.nome; }
};

class BuscaDaAplicada : public ::testing::TestWithParam<CasoBusca> {};

// The expectation is checked against Varredura first, so a wrong case shows up apart from a wrong
// index.
TEST_P(BuscaDaAplicada, RespondeComoABuscaSimples) {
    const CasoBusca& caso = GetParam();
    const TabelaVersoes tabela = Tabela(caso.aplicadas);
    ASSERT_EQ(Varredura(caso.aplicadas, caso.arquivo), caso.esperado) << "the case itself";
    EXPECT_EQ(IndiceAplicadas(tabela).LocalizarAplicada(caso.arquivo), caso.esperado);
}

// Both letters lie outside the Basic Multilingual Plane and take two QChars each. In the cases,
// left(1) is the high surrogate alone and right(1) the low one.
const QString kDeseret = QString::fromUcs4(U"\U00010400");          // a capital letter
const QString kDeseretMinuscula = QString::fromUcs4(U"\U00010428"); // its small letter

INSTANTIATE_TEST_SUITE_P(
    Casos, BuscaDaAplicada,
    ::testing::Values(
        CasoBusca{"ExatoEmOutraCaixa", {"Boletos", "FINANCEIRO"}, "financeiro", 1},
        CasoBusca{"Acentos", {"AÇÃO", "ação"}, "ação", 0},
        CasoBusca{"PrefixoComAcento", {"Relatórios"}, "RELATÓ", 0},
        CasoBusca{
            "ExatoDepoisDeUmPrefixo", {"FinanceiroRel", "Fin", "financeiro"}, "Financeiro", 2},
        // Sorted, "FinZ" comes last, yet it is the first in the table.
        CasoBusca{"OPrimeiroPrefixoNaTabela", {"FinZ", "Fin.b", "FinA"}, "fin.", 1},
        CasoBusca{"OPrimeiroPrefixoNaTabelaMaisCurto", {"FinZ", "Fin.b", "FinA"}, "FI", 0},
        CasoBusca{"PrefixosEncaixados", {"abc", "abd", "ab", "a"}, "AB", 2},
        CasoBusca{"NenhumComecaAssim", {"abc", "abd", "ab", "a"}, "abx", std::nullopt},
        CasoBusca{"OAplicadoMaisCurtoNaoCasa", {"Fin"}, "Financeiro", std::nullopt},
        CasoBusca{"Duplicados", {"boletos", "BOLETOS", "Boletos"}, "Boletos", 0},
        CasoBusca{"NomeRemotoVazio", {"", std::nullopt, "x"}, "", std::nullopt},
        CasoBusca{"AplicadosVaziosENulos", {"", std::nullopt, "x"}, "x", 2},
        CasoBusca{"SoNulos", {std::nullopt}, "x", std::nullopt},
        CasoBusca{"SinalKelvin", {"\u212Aelvin"}, "KELVIN", 0},
        CasoBusca{"SigmaFinal", {"ΟΔΟΣ"}, "οδος", 0},
        CasoBusca{"SigmaFinalComoPrefixo", {"ΟΔΟΣΑ"}, "οδος", 0},
        CasoBusca{"SLongo", {"ſaldo"}, "SALDO", 0},
        CasoBusca{"EszettMaiusculo", {"STRAẞE"}, "straße", 0},
        CasoBusca{"SsNaoEhEszett", {"strasse"}, "straße", std::nullopt},
        CasoBusca{"ParSubstituto", {"x", "a" + kDeseret}, "A" + kDeseretMinuscula, 1},
        CasoBusca{"PrefixoQueCortaUmPar", {"a" + kDeseret}, "a" + kDeseret.left(1), 0},
        CasoBusca{"MetadeBaixaSozinha", {"a" + kDeseret}, "a" + kDeseret.right(1), std::nullopt}),
    [](const auto& info) { return std::string(info.param.nome); });

// Random tables and names over letters whose folding is easy to get wrong: names from the
// table, cut anywhere (inside a surrogate pair too) and with their case changed, and others.
TEST(IndiceAplicadas, RespondeComoABuscaSimplesEmTabelasAleatorias) {
    // Letters whose case folding is irregular: dotted and dotless i, final sigma, long s, the
    // capital sharp s, the Kelvin sign, micro sign, the three forms of the "dz" digraph, the
    // Deseret pair and their lone surrogate halves.
    const QStringList letras{"a",
                             "A",
                             "b",
                             "ç",
                             "Ç",
                             "ã",
                             "Ã",
                             "ß",
                             "ẞ",
                             "s",
                             "S",
                             "ſ",
                             "k",
                             "K",
                             "\u212A",
                             "σ",
                             "Σ",
                             "ς",
                             "İ",
                             "i",
                             "I",
                             "ı",
                             "µ",
                             "μ",
                             "ǅ",
                             "ǆ",
                             "Ǆ",
                             QString::fromUcs4(U"\U00010400"),
                             QString::fromUcs4(U"\U00010428"),
                             QString(QChar(0xD801)),
                             QString(QChar(0xDC28))};
    // A fixed seed keeps each run's tables and queries the same, so a failure repeats.
    std::mt19937 sorteio(20240611);
    // ate(m) is uniform enough over 0..m inclusive. For example, ate(2) yields 0, 1 or 2.
    const auto ate = [&](int maximo) { return int(sorteio() % unsigned(maximo + 1)); };
    // Builds zero to four letters. Deseret letters take two QChars each, so a name can be up to
    // eight QChars long.
    const auto nomeAoAcaso = [&] {
        QString nome;
        for (int i = ate(4); i > 0; --i)
            nome += letras[ate(int(letras.size()) - 1)];
        return nome;
    };
    const auto variacao = [&](const QString& nome) {
        // The cut point runs from 0 to the full length in QChars, so it can split a surrogate pair
        // or leave the name empty.
        const QString cortado = nome.left(ate(int(nome.size())));
        // Three outcomes: upper-cased, lower-cased, or left as it is.
        switch (ate(2)) {
        case 0:
            return cortado.toUpper();
        case 1:
            return cortado.toLower();
        default:
            return cortado;
        }
    };
    // Each round builds a table of zero to twelve rows, about one in nine of them NULL, then asks
    // 30 queries of one index built once for that table.
    for (int rodada = 0; rodada < 300; ++rodada) {
        Nomes nomes;
        for (int i = ate(12); i > 0; --i)
            nomes.push_back(ate(8) == 0 ? std::nullopt : std::optional(nomeAoAcaso()));
        const TabelaVersoes tabela = Tabela(nomes);
        const IndiceAplicadas indice(tabela);
        for (int consulta = 0; consulta < 30; ++consulta) {
            // The query is a fresh random name when the table is empty or one time in three.
            // Otherwise it is a variation of one of the table's names, with a NULL name used as
            // "".
            const QString arquivo = nomes.empty() || ate(2) == 0
                                        ? nomeAoAcaso()
                                        : variacao(nomes[ate(int(nomes.size()) - 1)].value_or(""));
            // The index must give the same row or nullopt as the scan for every query. The message
            // shows the table and the query.
            ASSERT_EQ(indice.LocalizarAplicada(arquivo), Varredura(nomes, arquivo))
                << Descrever(nomes, arquivo).toStdString();
        }
    }
}

} // namespace
