/*
 * Runs the file helpers against real links to folders, checking that each operation acts only on
 * the link and never on the folder behind it. LinkReal selects a case folder of its own per test
 * through Usar, which must run first. Em then builds paths inside that folder, and
 * EsperarAlvosIntocados checks both targets. Under Wine, failures of the operations are tolerated
 * and the checks on the links themselves are skipped, but only after the targets have been
 * confirmed intact.
 */
#include "platform/windows/arquivos_win.h"
#include "platform/windows/texto_win.h"

#include "apoio_arquivos_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>

namespace plataforma::win {
namespace {

using teste::Escrever;
using teste::Ler;
using teste::SobWine;
using teste::Vazia;

// Skip reason given whenever the checks on the link itself are reached under Wine.
constexpr const char* kSoNoWindows =
    "Wine 8 segue um link para pasta em toda alça aberta: trocá-lo ou removê-lo como link só "
    "se vê no Windows";

// Real links to folders, made from the Linux side by tests/windows/preparar-ligacoes (the
// CTest fixture), reached through Wine's Z: drive. Each test has a case folder of its own:
// "link" to "alvo" (which holds dentro.txt) and "link-vazio" to the empty "alvo-vazio".
class LinkReal : public ::testing::Test {
protected:
    // Must run before any use of Em: it sets caso_ and confirms alvo is a real folder before any
    // operation touches the links.
    void Usar(const wchar_t* caso) {
        caso_ = teste::PastaDasLigacoes(caso);
        ASSERT_FALSE(caso_.empty()) << "MORVENA_LIGACOES, posto pelo CTest";
        ASSERT_EQ(TipoSemSeguir(Em(L"alvo")), TipoEntrada::Pasta);
    }

    // Em(L"") yields the case folder followed by a backslash, which the tests use both as the
    // folder itself and as a prefix, as in caso + L"origem".
    std::wstring Em(const wchar_t* nome) const { return caso_ + L'\\' + nome; }

    // Nothing behind either link was changed, removed or added.
    void EsperarAlvosIntocados() const {
        // Content, kind and the exact set of names are all checked, so an overwritten, replaced,
        // deleted or extra entry behind a link fails.
        EXPECT_EQ(Ler(Em(L"alvo\\dentro.txt")), "intocado\n");
        EXPECT_EQ(TipoSemSeguir(Em(L"alvo\\dentro.txt")), TipoEntrada::Arquivo);
        EXPECT_EQ(teste::Nomes(Em(L"alvo")), std::set<std::wstring>{L"dentro.txt"});
        EXPECT_TRUE(Vazia(Em(L"alvo-vazio")));
    }

    // Every test exercises both links: one to a folder with content and one to an empty folder.
    static constexpr const wchar_t* kLinks[] = {L"link", L"link-vazio"};

private:
    std::wstring caso_;
};

// With or without a trailing backslash, the link itself is reported as Link, not as the folder it
// points to.
TEST_F(LinkReal, TipoSemSeguirDizLink) {
    Usar(L"tipo");
    for (const wchar_t* link : kLinks) {
        EXPECT_EQ(TipoSemSeguir(Em(link)), TipoEntrada::Link);
        EXPECT_EQ(TipoSemSeguir(Em(link) + L"\\"), TipoEntrada::Link);
    }
}

// The targets and the removal of the loose read-only file are checked before the Wine skip, since
// those must hold on both systems.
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

// One operation applied to each link of a case folder. Under Wine it may fail (a throw or
// false), since Wine follows the link; Windows must succeed.
struct CasoDeAcao {
    const char* nome;
    const wchar_t* caso;
    // Receives the case folder with a trailing backslash and the link path; returns false to
    // report a failure without throwing.
    std::function<bool(const std::wstring& caso, const std::wstring& link)> agir;
    // What stands at the link afterwards, on Windows.
    TipoEntrada depois;
    // Checked on Windows besides the kind; may be empty.
    std::function<void(const std::wstring& link)> conferir;
};

void PrintTo(const CasoDeAcao& caso, std::ostream* saida) {
    *saida << caso.nome;
}

// Combines the LinkReal fixture with a CasoDeAcao parameter, so each case runs in its own case
// folder.
class AcaoNumLink : public LinkReal, public ::testing::WithParamInterface<CasoDeAcao> {};

// A false result or a system_error counts as a failure only outside Wine. On both systems the
// targets must be intact once every link has been tried.
TEST_P(AcaoNumLink, SoOLinkEhTocadoENadaAtrasDele) {
    const CasoDeAcao& caso = GetParam();
    Usar(caso.caso);
    for (const wchar_t* link : kLinks) {
        try {
            if (!caso.agir(Em(L""), Em(link)) && !SobWine())
                ADD_FAILURE() << "falhou em " << Utf8(link);
        } catch (const std::system_error& erro) {
            if (!SobWine())
                ADD_FAILURE() << erro.what();
        }
    }
    EsperarAlvosIntocados();
    if (SobWine())
        GTEST_SKIP() << kSoNoWindows;
    for (const wchar_t* link : kLinks) {
        EXPECT_EQ(TipoSemSeguir(Em(link)), caso.depois) << Utf8(link);
        if (caso.conferir)
            caso.conferir(Em(link));
    }
}

// Each case names its own case folder, so one action's changes never reach another case's links.
// The test names come from nome.
INSTANTIATE_TEST_SUITE_P(
    LinkReal, AcaoNumLink,
    ::testing::Values(CasoDeAcao{"EsvaziarPastaNumLinkNaoTocaNoQueEstaAtras",
                                 L"esvaziar",
                                 [](const std::wstring&, const std::wstring& link) {
                                     EsvaziarPasta(link);
                                     return true;
                                 },
                                 TipoEntrada::Nenhuma,
                                 {}},
                      CasoDeAcao{"RemoverSemSeguirRemoveSoOLink",
                                 L"remover",
                                 [](const std::wstring&, const std::wstring& link) {
                                     return RemoverSemSeguir(link);
                                 },
                                 TipoEntrada::Nenhuma,
                                 {}},
                      CasoDeAcao{"GarantirPastaRealTrocaOLinkPorUmaPasta", L"garantir",
                                 [](const std::wstring&, const std::wstring& link) {
                                     GarantirPastaReal(link);
                                     return true;
                                 },
                                 TipoEntrada::Pasta,
                                 [](const std::wstring& link) { EXPECT_TRUE(Vazia(link)); }},
                      CasoDeAcao{"AfastarSobreUmLinkTrocaSoOLink", L"afastar",
                                 [](const std::wstring& caso, const std::wstring& link) {
                                     // origem is written again for each link, since the previous
                                     // Afastar consumed it.
                                     Escrever(caso + L"origem", "novo");
                                     Afastar(caso + L"origem", link);
                                     return true;
                                 },
                                 TipoEntrada::Arquivo,
                                 [](const std::wstring& link) { EXPECT_EQ(Ler(link), "novo"); }},
                      CasoDeAcao{"TravaExclusivaTrocaOLinkPorUmArquivo",
                                 L"trava",
                                 [](const std::wstring&, const std::wstring& link) {
                                     // Taken even under Wine, once it opened something.
                                     EXPECT_TRUE(TravaExclusiva(link).Tentar());
                                     return true;
                                 },
                                 TipoEntrada::Arquivo,
                                 {}}),
    [](const ::testing::TestParamInfo<CasoDeAcao>& info) { return info.param.nome; });

// The constructor must throw for both links, and each link must still be a Link afterwards with
// its target untouched.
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
