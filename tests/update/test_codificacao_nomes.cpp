/*
 * Checks DecodificarNomeEntrada, which turns the raw bytes of an entry name into text: as UTF-8
 * when the entry is flagged or the bytes are valid UTF-8, otherwise through a CP850 table.
 * Parameterized cases cover both paths and the edge forms; a second test compares the table with
 * Qt's own converter.
 */
#include "update/codificacao_nomes_p.h"

#include <QStringDecoder>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// One case: the raw name bytes, whether the entry is flagged as UTF-8, and the text expected back.
struct CasoCodificacao {
    const char* nome;
    QByteArray bruto;
    bool marcado;
    QString esperado;

    friend void PrintTo(const CasoCodificacao& caso, std::ostream* saida) { *saida << caso.nome; }
};

class CodificacaoDoNome : public ::testing::TestWithParam<CasoCodificacao> {};

TEST_P(CodificacaoDoNome, Utf8QuandoMarcadoOuValidoSenaoCp850) {
    EXPECT_EQ(DecodificarNomeEntrada(GetParam().bruto, GetParam().marcado), GetParam().esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, CodificacaoDoNome,
    ::testing::Values(CasoCodificacao{"Utf8Marcado", "Configura\xC3\xA7\xC3\xA3o.xml", true,
                                      QStringLiteral("Configuração.xml")},
                      CasoCodificacao{"Utf8ValidoSemMarca", "Configura\xC3\xA7\xC3\xA3o.xml", false,
                                      QStringLiteral("Configuração.xml")},
                      CasoCodificacao{"Cp850", "S\xC6o Paulo.txt", false,
                                      QStringLiteral("São Paulo.txt")},
                      // A lead byte at the very end is not a sequence left for later.
                      CasoCodificacao{"ByteInicialNoFim", "Irm\xC6", false, QStringLiteral("Irmã")},
                      // Overlong and surrogate forms are not UTF-8.
                      CasoCodificacao{"FormaLonga", "\xC1\x81", false, QStringLiteral("┴ü")},
                      CasoCodificacao{"Substituto", "\xED\xA0\x80", false, QStringLiteral("ÝáÇ")},
                      CasoCodificacao{"Ascii", "LEIAME", false, QStringLiteral("LEIAME")}),
    [](const auto& info) { return std::string(info.param.nome); });

// Our table against the system's converter, where Qt was built with one.
TEST(CodificacaoNomes, Cp850ComoOConversorDoSistema) {
    // QStringDecoder is invalid when this Qt build has no CP850 codec, so the test skips instead
    // of failing.
    QStringDecoder sistema("IBM850");
    if (!sistema.isValid())
        GTEST_SKIP() << "este Qt não tem conversor de CP850";
    // A single byte from 0x80 upward is never valid UTF-8, so with the flag off each one goes
    // through the table alone.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const QByteArray bruto(1, static_cast<char>(byte));
        EXPECT_EQ(DecodificarNomeEntrada(bruto, false), sistema(bruto)) << "byte " << byte;
    }
}

} // namespace
