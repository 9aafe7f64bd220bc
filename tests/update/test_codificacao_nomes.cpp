#include "update/codificacao_nomes.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

namespace {

TEST(CodificacaoNomes, Utf8QuandoMarcadoOuValidoSenaoCp850) {
    const struct {
        QByteArray bruto;
        bool marcado;
        QString nome;
    } casos[] = {
        {"Configura\xC3\xA7\xC3\xA3o.xml", true, QStringLiteral("Configuração.xml")},
        {"Configura\xC3\xA7\xC3\xA3o.xml", false, QStringLiteral("Configuração.xml")},
        {"S\xC6o Paulo.txt", false, QStringLiteral("São Paulo.txt")},
        // A lead byte at the very end is not a sequence left for later.
        {"Irm\xC6", false, QStringLiteral("Irmã")},
        // Overlong and surrogate forms are not UTF-8.
        {"\xC1\x81", false, QStringLiteral("┴ü")},
        {"\xED\xA0\x80", false, QStringLiteral("ÝáÇ")},
        {"LEIAME", false, QStringLiteral("LEIAME")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome.toStdString());
        EXPECT_EQ(DecodificarNomeEntrada(caso.bruto, caso.marcado), caso.nome);
    }
}

// Our table against the system's converter, where Qt was built with one.
TEST(CodificacaoNomes, Cp850ComoOConversorDoSistema) {
    QStringDecoder sistema("IBM850");
    if (!sistema.isValid())
        GTEST_SKIP() << "este Qt não tem conversor de CP850";
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const QByteArray bruto(1, static_cast<char>(byte));
        EXPECT_EQ(DecodificarNomeEntrada(bruto, false), sistema(bruto)) << "byte " << byte;
    }
}

} // namespace
