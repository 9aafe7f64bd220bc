/*
 * Checks the Windows text helpers: UTF-8 converts to wide text and back without loss, and a system
 * error keeps its Win32 code, shows the path with forward slashes and ends with the system's own
 * message.
 */
#include "platform/windows/texto_win.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace plataforma::win {
namespace {

TEST(TextoWin, Utf8IdaEVolta) {
    // Mixes two-, three- and four-byte UTF-8 sequences; the emoji becomes a surrogate pair in wide
    // text.
    const std::string texto = "Gestão Financeira — ç ü 日本 😀";
    EXPECT_EQ(Utf8(Largo(texto)), texto);
    EXPECT_EQ(Largo("ã"), std::wstring(L"\u00E3"));
}

TEST(TextoWin, ErroLevaCodigoCaminhoComBarrasETextoDoSistema) {
    const std::system_error erro =
        ErroDoSistema(ERROR_ACCESS_DENIED, "substituir", L"C:\\a\\b.exe");
    EXPECT_EQ(erro.code().value(), ERROR_ACCESS_DENIED);
    // The Win32 code also compares equal to the portable permission_denied condition.
    EXPECT_TRUE(erro.code() == std::errc::permission_denied);
    const std::string esperado = "Falha ao substituir \"C:/a/b.exe\": " +
                                 std::system_category().message(ERROR_ACCESS_DENIED);
    EXPECT_EQ(erro.what(), esperado);
    EXPECT_FALSE(MensagemDoSistema(ERROR_ACCESS_DENIED).empty());
}

} // namespace
} // namespace plataforma::win
