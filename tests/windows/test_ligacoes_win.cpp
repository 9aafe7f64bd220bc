#include "platform/windows/arquivos_win.h"

#include "apoio_arquivos_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>

namespace plataforma::win {
namespace {

using teste::Escrever;
using teste::Ler;
using teste::SobWine;
using teste::Vazia;

constexpr const char* kSoNoWindows =
    "Wine 8 segue um link para pasta em toda alça aberta: trocá-lo ou removê-lo como link só "
    "se vê no Windows";

// Real links to folders, made from the Linux side by tests/windows/preparar-ligacoes (the
// CTest fixture), reached through Wine's Z: drive. Each test has a case folder of its own:
// "link" to "alvo" (which holds dentro.txt) and "link-vazio" to the empty "alvo-vazio".
class LinkReal : public ::testing::Test {
protected:
    void Usar(const wchar_t* caso) {
        caso_ = teste::PastaDasLigacoes(caso);
        ASSERT_FALSE(caso_.empty()) << "MORVENA_LIGACOES, posto pelo CTest";
        ASSERT_EQ(TipoSemSeguir(Em(L"alvo")), TipoEntrada::Pasta);
    }

    std::wstring Em(const wchar_t* nome) const { return caso_ + L'\\' + nome; }

    // Nothing behind either link was changed, removed or added.
    void EsperarAlvosIntocados() const {
        EXPECT_EQ(Ler(Em(L"alvo\\dentro.txt")), "intocado\n");
        EXPECT_EQ(TipoSemSeguir(Em(L"alvo\\dentro.txt")), TipoEntrada::Arquivo);
        EXPECT_EQ(teste::Nomes(Em(L"alvo")), std::set<std::wstring>{L"dentro.txt"});
        EXPECT_TRUE(Vazia(Em(L"alvo-vazio")));
    }

    static constexpr const wchar_t* kLinks[] = {L"link", L"link-vazio"};

private:
    std::wstring caso_;
};

TEST_F(LinkReal, TipoSemSeguirDizLink) {
    Usar(L"tipo");
    for (const wchar_t* link : kLinks) {
        EXPECT_EQ(TipoSemSeguir(Em(link)), TipoEntrada::Link);
        EXPECT_EQ(TipoSemSeguir(Em(link) + L"\\"), TipoEntrada::Link);
    }
}

TEST_F(LinkReal, EsvaziarPastaNumLinkNaoTocaNoQueEstaAtras) {
    Usar(L"esvaziar");
    for (const wchar_t* link : kLinks)
        EsvaziarPasta(Em(link));
    EsperarAlvosIntocados();
    if (SobWine())
        GTEST_SKIP() << kSoNoWindows;
    for (const wchar_t* link : kLinks)
        EXPECT_EQ(TipoSemSeguir(Em(link)), TipoEntrada::Nenhuma);
}

TEST_F(LinkReal, EsvaziarPastaRemoveOsLinksDeDentroSemTocarNoQueEstaAtras) {
    Usar(L"dentro");
    Escrever(Em(L"solto.txt"), "x", FILE_ATTRIBUTE_READONLY);
    EsvaziarPasta(Em(L""));
    EsperarAlvosIntocados();
    EXPECT_EQ(TipoSemSeguir(Em(L"solto.txt")), TipoEntrada::Nenhuma);
    if (SobWine())
        GTEST_SKIP() << kSoNoWindows;
    for (const wchar_t* link : kLinks)
        EXPECT_EQ(TipoSemSeguir(Em(link)), TipoEntrada::Nenhuma);
}

TEST_F(LinkReal, RemoverSemSeguirRemoveSoOLink) {
    Usar(L"remover");
    bool removidos = true;
    for (const wchar_t* link : kLinks)
        removidos = RemoverSemSeguir(Em(link)) && removidos;
    EsperarAlvosIntocados();
    if (SobWine())
        GTEST_SKIP() << kSoNoWindows;
    EXPECT_TRUE(removidos);
    for (const wchar_t* link : kLinks)
        EXPECT_EQ(TipoSemSeguir(Em(link)), TipoEntrada::Nenhuma);
}

TEST_F(LinkReal, GarantirPastaRealTrocaOLinkPorUmaPasta) {
    Usar(L"garantir");
    for (const wchar_t* link : kLinks) {
        try {
            GarantirPastaReal(Em(link));
        } catch (const std::system_error& erro) {
            if (!SobWine())
                ADD_FAILURE() << erro.what();
        }
    }
    EsperarAlvosIntocados();
    if (SobWine())
        GTEST_SKIP() << kSoNoWindows;
    for (const wchar_t* link : kLinks) {
        EXPECT_EQ(TipoSemSeguir(Em(link)), TipoEntrada::Pasta);
        EXPECT_TRUE(Vazia(Em(link)));
    }
}

TEST_F(LinkReal, AfastarSobreUmLinkTrocaSoOLink) {
    Usar(L"afastar");
    for (const wchar_t* link : kLinks) {
        Escrever(Em(L"origem"), "novo");
        try {
            Afastar(Em(L"origem"), Em(link));
        } catch (const std::system_error& erro) {
            if (!SobWine())
                ADD_FAILURE() << erro.what();
        }
    }
    EsperarAlvosIntocados();
    if (SobWine())
        GTEST_SKIP() << kSoNoWindows;
    for (const wchar_t* link : kLinks) {
        EXPECT_EQ(TipoSemSeguir(Em(link)), TipoEntrada::Arquivo);
        EXPECT_EQ(Ler(Em(link)), "novo");
    }
}

TEST_F(LinkReal, TravaExclusivaTrocaOLinkPorUmArquivo) {
    Usar(L"trava");
    for (const wchar_t* link : kLinks) {
        try {
            EXPECT_TRUE(TravaExclusiva(Em(link)).Tentar());
        } catch (const std::system_error& erro) {
            if (!SobWine())
                ADD_FAILURE() << erro.what();
        }
    }
    EsperarAlvosIntocados();
    if (SobWine())
        GTEST_SKIP() << kSoNoWindows;
    for (const wchar_t* link : kLinks)
        EXPECT_EQ(TipoSemSeguir(Em(link)), TipoEntrada::Arquivo);
}

TEST_F(LinkReal, AcrescimoRecusaUmLinkParaPasta) {
    Usar(L"acrescimo");
    for (const wchar_t* link : kLinks)
        EXPECT_THROW(ArquivoAcrescimo{Em(link)}, std::system_error);
    EsperarAlvosIntocados();
    for (const wchar_t* link : kLinks)
        EXPECT_EQ(TipoSemSeguir(Em(link)), TipoEntrada::Link);
}

} // namespace
} // namespace plataforma::win
