#include "platform/windows/restos_win.h"

#include "platform/windows/texto_win.h"
#include "tests/windows/apoio_arquivos_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <set>

namespace plataforma::win {
namespace {

using teste::Escrever;
using teste::PastaTemporaria;

TEST(RestosWin, RemoveSoSobrasDeTrabalhoEAfastadosComOriginalAoLado) {
    struct Entrada {
        const wchar_t* nome;
        bool removida;
    };
    const Entrada arquivos[] = {
        {L".a.novo-1f", true},
        {L".programa.exe.novo-0123456789abcdef", true},
        {L".a.novo-XYZ", false},
        {L".a.novo-", false},
        {L"a.novo-1f", false},
        {L".a.novo-0123456789abcdef0", false}, // more digits than 64 bits have
        {L"a", false},
        {L"a.antigo", true},  // "a" stands beside it
        {L"b.antigo", false}, // no "b": a product's own file
        {L".antigo", false},
    };
    const PastaTemporaria pasta;
    for (const Entrada& entrada : arquivos)
        Escrever(pasta.Em(entrada.nome), "x");
    ASSERT_TRUE(::SetFileAttributesW(pasta.Em(L".a.novo-1f").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(::CreateDirectoryW(pasta.Em(L".pasta.novo-2a").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW(pasta.Em(L"sub").c_str(), nullptr));
    Escrever(pasta.Em(L"sub\\.a.novo-1f"), "x");
    std::set<std::wstring> ficam = {L".pasta.novo-2a", L"sub"};
    int removidas = 0;
    for (const Entrada& entrada : arquivos) {
        if (entrada.removida)
            ++removidas;
        else
            ficam.insert(entrada.nome);
    }

    EXPECT_EQ(RemoverSobrasDeTrabalho(pasta.Caminho()), removidas);

    EXPECT_EQ(pasta.Nomes(), ficam);
    EXPECT_TRUE(teste::Existe(pasta.Em(L"sub\\.a.novo-1f"))) << "a subfolder was searched";
    EXPECT_EQ(RemoverSobrasDeTrabalho(pasta.Caminho()), 0);
}

// A kill between setting a running program aside and putting the new file in its place leaves
// the name free, the old file set aside and the new one as a work file: the old one goes back.
// Without its work file beside it, a name of that form may be the product's own, and stays.
TEST(RestosWin, OQueFoiPostoDeLadoVoltaQuandoONovoNaoChegou) {
    const PastaTemporaria pasta;
    Escrever(pasta.Em(L"MorvenaServer.exe.antigo"), "velho");
    Escrever(pasta.Em(L".MorvenaServer.exe.novo-9a"), "novo");
    Escrever(pasta.Em(L"Relatorio.dll.antigo"), "do produto");
    Escrever(pasta.Em(L".Outro.dll.novo-1"), "de outro");

    EXPECT_EQ(RemoverSobrasDeTrabalho(pasta.Caminho()), 3);

    EXPECT_EQ(pasta.Nomes(),
              (std::set<std::wstring>{L"MorvenaServer.exe", L"Relatorio.dll.antigo"}));
    EXPECT_EQ(teste::Ler(pasta.Em(L"MorvenaServer.exe")), "velho");
    EXPECT_EQ(teste::Ler(pasta.Em(L"Relatorio.dll.antigo")), "do produto");
}

TEST(RestosWin, PastaQueNaoEhPastaRealNaoEhLida) {
    const PastaTemporaria pasta;
    Escrever(pasta.Em(L".a.novo-1f"), "x");
    EXPECT_EQ(RemoverSobrasDeTrabalho(pasta.Em(L".a.novo-1f")), 0);
    EXPECT_EQ(RemoverSobrasDeTrabalho(pasta.Em(L"ausente")), 0);
    EXPECT_TRUE(teste::Existe(pasta.Em(L".a.novo-1f")));
}

} // namespace
} // namespace plataforma::win
