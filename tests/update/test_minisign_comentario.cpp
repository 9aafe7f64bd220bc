// The trusted comment that binds a signed file to its version row.
#include "base/erros.h"
#include "tests/support/capturar.h"
#include "update/minisign_comentario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <optional>

using ::testing::HasSubstr;
using namespace minisign;

namespace {

LinhaVersao Linha(const char* path = "Financeiro.exe") {
    return {std::nullopt, QStringLiteral("Financeiro"), QStringLiteral("2.0"),
            path ? QString::fromUtf8(path) : QString(), QStringLiteral("Aplicacao")};
}

// This is the size written in every case's JSON. TamanhoDiferente checks against one byte more,
// 40001.
constexpr qint64 kTamanho = 40'000;

TEST(ComentarioConfiavel, EscritoCompactoNaOrdemDosCamposComNullETextoEscapado) {
    // Quotes and a backslash in arquivo, an empty versao and a null path test escaping and the
    // null/empty distinction in one row.
    const LinhaVersao linha{std::nullopt, QStringLiteral("Relatório \"Caixa\"\\"),
                            QStringLiteral(""), QString(), QStringLiteral("SchemasNFe")};

    // 5,000,000,000 is above the 32-bit range, so tamanho has to survive writing and reading as a
    // 64-bit integer.
    const QByteArray comentario = ComentarioDaLinha(linha, 5'000'000'000);

    // The output has no spaces, keys in the row's field order and path as JSON null. The quotes
    // and backslash come out escaped, and the accented letter comes out as is.
    EXPECT_EQ(comentario,
              QByteArray(R"({"arquivo":"Relatório \"Caixa\"\\","versao":"",)"
                         R"("path":null,"diretorio":"SchemasNFe","tamanho":5000000000})"));
    // Reading back what was written must accept the same row and size, so writer and reader agree
    // on the format.
    const ComentarioConfiavel lido = LerComentario(comentario);
    ConferirLinha(lido, linha);
    ConferirTamanho(lido, 5'000'000'000);
}

// Each case is one comment text, checked against Linha(path) and a file size.
struct CasoComentario {
    const char* nome;
    // This is the text given to LerComentario, which need not be valid JSON or even an object.
    const char* json;
    const char* path;     // of the row; nullptr: a null field
    qint64 tamanho;       // of the file
    // When the message is nullptr, the whole check must pass without throwing.
    const char* mensagem; // part of the refusal; nullptr: the comment holds the row
};

// Names the case in the test's name rather than as bytes.
void PrintTo(const CasoComentario& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class ComparacaoComALinha : public ::testing::TestWithParam<CasoComentario> {};

TEST_P(ComparacaoComALinha, AceitaSoOsValoresExatosDaLinha) {
    const CasoComentario& caso = GetParam();
    // Reading and both checks sit in one lambda so a refusal from any of the three steps is caught
    // by Capturar.
    const auto conferir = [&caso] {
        const ComentarioConfiavel comentario = LerComentario(caso.json);
        ConferirLinha(comentario, Linha(caso.path));
        ConferirTamanho(comentario, caso.tamanho);
    };
    // Accepting cases just run the checks: an Erro thrown here is an uncaught exception, which
    // gtest reports as a failure.
    if (caso.mensagem == nullptr) {
        conferir();
        return;
    }
    const auto erro = teste::Capturar<Erro>(conferir);
    ASSERT_TRUE(erro);
    EXPECT_THAT(erro->what(), HasSubstr(caso.mensagem));
    // Every refusal in this table must report Transitoria() as false.
    EXPECT_FALSE(erro->Transitoria());
}

// These are the three text fields that match Linha(). Cases splice them after "{" and add path and
// tamanho, so each case changes one thing.
#define CAMPOS_TEXTO R"("arquivo":"Financeiro","versao":"2.0","diretorio":"Aplicacao")"

// Path is compared exactly, case included, and null never equals "". Keys may come in any order
// with spaces, and unknown keys are ignored. A missing field, a non-text field, or a tamanho that
// is fractional, negative or quoted is refused, as is any text that is not a JSON object.
INSTANTIATE_TEST_SUITE_P(
    Casos, ComparacaoComALinha,
    ::testing::Values(
        CasoComentario{"Igual", "{" CAMPOS_TEXTO R"(,"path":"Financeiro.exe","tamanho":40000})",
                       "Financeiro.exe", kTamanho, nullptr},
        CasoComentario{"ChavesReordenadasEEspacadas",
                       R"( { "tamanho" : 40000 , "diretorio":"Aplicacao", "path":"Financeiro.exe",)"
                       R"( "versao":"2.0", "arquivo":"Financeiro" } )",
                       "Financeiro.exe", kTamanho, nullptr},
        CasoComentario{"ChaveDesconhecidaIgnorada",
                       "{" CAMPOS_TEXTO R"(,"path":"Financeiro.exe","tamanho":40000,"data":1})",
                       "Financeiro.exe", kTamanho, nullptr},
        CasoComentario{"NullComNull", "{" CAMPOS_TEXTO R"(,"path":null,"tamanho":40000})", nullptr,
                       kTamanho, nullptr},
        CasoComentario{"VazioComVazio", "{" CAMPOS_TEXTO R"(,"path":"","tamanho":40000})", "",
                       kTamanho, nullptr},
        CasoComentario{"ArquivoDiferente",
                       R"({"arquivo":"Boletos","versao":"2.0","diretorio":"Aplicacao",)"
                       R"("path":"Financeiro.exe","tamanho":40000})",
                       "Financeiro.exe", kTamanho,
                       "arquivo \"Boletos\" assinado, \"Financeiro\" na tabela"},
        // An older signed file offered under a newer row.
        CasoComentario{"VersaoDiferente",
                       R"({"arquivo":"Financeiro","versao":"1.9","diretorio":"Aplicacao",)"
                       R"("path":"Financeiro.exe","tamanho":40000})",
                       "Financeiro.exe", kTamanho, "versao \"1.9\" assinado"},
        CasoComentario{"PathDiferente",
                       "{" CAMPOS_TEXTO R"(,"path":"Financeiro.dll","tamanho":40000})",
                       "Financeiro.exe", kTamanho, "path \"Financeiro.dll\" assinado"},
        CasoComentario{"DiretorioDiferente",
                       R"({"arquivo":"Financeiro","versao":"2.0","diretorio":"SchemasNFe",)"
                       R"("path":"Financeiro.exe","tamanho":40000})",
                       "Financeiro.exe", kTamanho, "diretorio \"SchemasNFe\" assinado"},
        CasoComentario{"SoAsMaiusculasDiferem",
                       "{" CAMPOS_TEXTO R"(,"path":"FINANCEIRO.EXE","tamanho":40000})",
                       "Financeiro.exe", kTamanho, "path \"FINANCEIRO.EXE\" assinado"},
        CasoComentario{"NullContraVazio", "{" CAMPOS_TEXTO R"(,"path":null,"tamanho":40000})", "",
                       kTamanho, "path null assinado, \"\" na tabela"},
        CasoComentario{"VazioContraNull", "{" CAMPOS_TEXTO R"(,"path":"","tamanho":40000})",
                       nullptr, kTamanho, "path \"\" assinado, null na tabela"},
        CasoComentario{"TamanhoDiferente",
                       "{" CAMPOS_TEXTO R"(,"path":"Financeiro.exe","tamanho":40000})",
                       "Financeiro.exe", kTamanho + 1,
                       "O arquivo tem 40001 bytes, e a assinatura é de um arquivo de 40000"},
        CasoComentario{"FaltaUmCampo", "{" CAMPOS_TEXTO R"(,"tamanho":40000})", "Financeiro.exe",
                       kTamanho, "falta \"path\""},
        CasoComentario{"CampoNumerico",
                       R"({"arquivo":"Financeiro","versao":2.0,"diretorio":"Aplicacao",)"
                       R"("path":"Financeiro.exe","tamanho":40000})",
                       "Financeiro.exe", kTamanho, "\"versao\" não é texto nem null"},
        CasoComentario{"TamanhoFracionario",
                       "{" CAMPOS_TEXTO R"(,"path":"Financeiro.exe","tamanho":40000.5})",
                       "Financeiro.exe", kTamanho, "\"tamanho\" não é um número inteiro"},
        CasoComentario{"TamanhoNegativo",
                       "{" CAMPOS_TEXTO R"(,"path":"Financeiro.exe","tamanho":-1})",
                       "Financeiro.exe", kTamanho, "\"tamanho\" não é um número inteiro"},
        CasoComentario{"TamanhoComoTexto",
                       "{" CAMPOS_TEXTO R"(,"path":"Financeiro.exe","tamanho":"40000"})",
                       "Financeiro.exe", kTamanho, "\"tamanho\" não é um número inteiro"},
        CasoComentario{"NaoEhObjeto", R"(["Financeiro","2.0"])", "Financeiro.exe", kTamanho,
                       "não é um objeto JSON"},
        // What `minisign -S` writes when no -t is given.
        CasoComentario{"ComentarioPadraoDoMinisign", "timestamp:1700000000\tfile:f.se\thashed",
                       "Financeiro.exe", kTamanho, "não é JSON"}),
    [](const auto& info) { return std::string(info.param.nome); });

#undef CAMPOS_TEXTO

} // namespace
