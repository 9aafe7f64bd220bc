// Run by CTest after the fixture tests/windows/preparar-ligacoes made the case folder "sobras",
// links to a folder included: Wine shows them as reparse points.

#include "platform/windows/restos_win.h"

#include "platform/windows/arquivos_win.h"
#include "tests/windows/apoio_arquivos_win.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace plataforma::win {
namespace {

TEST(RestosWin, LigacaoParaPastaNuncaEhSeguida) {
    const std::wstring pasta = teste::PastaDasLigacoes(L"sobras");
    ASSERT_FALSE(pasta.empty()) << "run through CTest, after the fixture";
    const std::wstring noAlvo = pasta + L"\\alvo\\.a.novo-1f";
    ASSERT_TRUE(teste::Existe(noAlvo));
    ASSERT_EQ(TipoPelosAtributos(::GetFileAttributesW((pasta + L"\\link").c_str())),
              TipoEntrada::Link);

    EXPECT_EQ(RemoverSobrasDeTrabalho(pasta + L"\\link"), 0);
    EXPECT_TRUE(teste::Existe(noAlvo)) << "removed through a link standing for the folder";

    // A link named as a work file goes as a link, and the folder it points to stays whole.
    // Windows removes such a link; Wine 8 refuses to while its target holds anything (error
    // 145), so the count follows what happened.
    const int removidas = RemoverSobrasDeTrabalho(pasta);
    EXPECT_EQ(removidas, teste::Existe(pasta + L"\\.b.novo-2f") ? 0 : 1);
    EXPECT_TRUE(teste::Existe(noAlvo));
    EXPECT_EQ(TipoPelosAtributos(::GetFileAttributesW((pasta + L"\\alvo").c_str())),
              TipoEntrada::Pasta);
}

} // namespace
} // namespace plataforma::win
