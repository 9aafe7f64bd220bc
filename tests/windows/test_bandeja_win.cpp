#include "platform/windows/bandeja_win.h"

#include "platform/windows/texto_win.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <utility>
#include <vector>

// Under Wine with an X server of its own, the shell has a notification area and accepts the
// icon; NIN_BALLOONSHOW never comes, and a click has to be delivered as the shell would.
namespace plataforma::win {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

// Generous: only a safety net for a shell that never answers.
constexpr std::chrono::milliseconds kPrazoDoAceite = 30s;
// Longer than any test waits, so that ending by it shows the event was not seen.
constexpr LimitesDoBalao kSemFimProprio{120s, 120s};

// Whether the shell still has the icon (hWnd, id): modifying nothing fails for an icon it does
// not know.
bool IconeNaArea(HWND janela, UINT id) {
    NOTIFYICONDATAW dados{};
    dados.cbSize = sizeof dados;
    dados.hWnd = janela;
    dados.uID = id;
    return ::Shell_NotifyIconW(NIM_MODIFY, &dados) != FALSE;
}

void Entregar(HWND janela, UINT id, UINT evento) {
    ASSERT_TRUE(::PostMessageW(janela, Balao::kMensagemDoIcone, 0,
                               MAKELPARAM(static_cast<WORD>(evento), static_cast<WORD>(id))));
}

TEST(BandejaWin, BalaoAceitoMantemOIconeAteOFimEDepoisORemove) {
    Balao balao(L"aceito", L"Morvena atualizado", L"Gestão Financeira — versão nova",
                {300ms, 120s});
    ASSERT_TRUE(balao.AguardarAceite(kPrazoDoAceite)) << balao.Falha();
    EXPECT_EQ(balao.Falha(), "");
    const HWND janela = balao.Janela();
    ASSERT_TRUE(::IsWindow(janela));
    EXPECT_TRUE(IconeNaArea(janela, balao.Id()));

    balao.AguardarFim();
    EXPECT_EQ(balao.Fim(), FimDoBalao::Exibido);
    EXPECT_FALSE(::IsWindow(janela));
    EXPECT_EQ(balao.Janela(), nullptr);
    EXPECT_FALSE(IconeNaArea(janela, balao.Id()));
}

TEST(BandejaWin, TextoCortadoCabeNoCampoSemPartirUmPar) {
    const std::wstring rosto = L"\U0001F600"; // two UTF-16 units
    struct Caso {
        std::wstring texto;
        std::size_t capacidade;
        std::wstring esperado;
    };
    const Caso casos[] = {
        {L"abc", 4, L"abc"},
        {L"abcd", 4, L"abc"},
        {L"ab" + rosto, 4, L"ab"},
        {L"a" + rosto, 4, L"a" + rosto},
        {L"a" + rosto + L"b", 4, L"a" + rosto},
        {L"abc", 1, L""},
        {L"abc", 0, L""},
    };
    for (const Caso& caso : casos)
        EXPECT_EQ(CortarParaCampo(caso.texto, caso.capacidade), caso.esperado)
            << Utf8(caso.texto) << " em " << caso.capacidade;
}

// Texts far longer than the fields still make an icon the shell accepts.
TEST(BandejaWin, TextosAlemDosCamposSaoAceitos) {
    std::wstring longo;
    for (int i = 0; i < 300; ++i)
        longo += L"\U0001F600";
    Balao balao(L"longo", longo, longo, {0ms, 120s});
    EXPECT_TRUE(balao.AguardarAceite(kPrazoDoAceite)) << balao.Falha();
    balao.AguardarFim();
    EXPECT_EQ(balao.Fim(), FimDoBalao::Exibido);
}

struct CasoDeEventos {
    const char* nome;
    // The events as the shell delivers them; `true` sends it for another icon's id.
    std::vector<std::pair<UINT, bool>> eventos;
    FimDoBalao fim;
};

void PrintTo(const CasoDeEventos& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class EventosDoShell : public testing::TestWithParam<CasoDeEventos> {};

// Each event is delivered only after the icon is in the area, and the balloon's own limits are
// far away: the end tells which event ended it.
TEST_P(EventosDoShell, TerminamOBalaoERemovemOIcone) {
    Balao balao(L"eventos", L"Título", L"Corpo", kSemFimProprio);
    ASSERT_TRUE(balao.AguardarAceite(kPrazoDoAceite)) << balao.Falha();
    const HWND janela = balao.Janela();
    for (const auto& [evento, deOutroIcone] : GetParam().eventos)
        Entregar(janela, deOutroIcone ? balao.Id() + 1 : balao.Id(), evento);

    balao.AguardarFim();
    EXPECT_EQ(balao.Fim(), GetParam().fim);
    EXPECT_FALSE(::IsWindow(janela));
    EXPECT_FALSE(IconeNaArea(janela, balao.Id()));
}

INSTANTIATE_TEST_SUITE_P(
    BandejaWin, EventosDoShell,
    testing::Values(CasoDeEventos{"Clique", {{NIN_BALLOONUSERCLICK, false}}, FimDoBalao::Clicado},
                    CasoDeEventos{"Expirou", {{NIN_BALLOONTIMEOUT, false}}, FimDoBalao::Fechado},
                    CasoDeEventos{"Escondido", {{NIN_BALLOONHIDE, false}}, FimDoBalao::Fechado},
                    CasoDeEventos{"MostradoNaoTermina",
                                  {{NIN_BALLOONSHOW, false}, {NIN_BALLOONUSERCLICK, false}},
                                  FimDoBalao::Clicado},
                    CasoDeEventos{"CliqueDeOutroIconeIgnorado",
                                  {{NIN_BALLOONUSERCLICK, true}, {NIN_BALLOONTIMEOUT, false}},
                                  FimDoBalao::Fechado}),
    [](const testing::TestParamInfo<CasoDeEventos>& info) { return info.param.nome; });

struct CasoDeLimite {
    const char* nome;
    LimitesDoBalao limites;
    FimDoBalao fim;
    std::chrono::milliseconds minimo;
};

void PrintTo(const CasoDeLimite& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class LimitesProprios : public testing::TestWithParam<CasoDeLimite> {};

TEST_P(LimitesProprios, TerminamOBalaoSemEventoAlgum) {
    const steady_clock::time_point inicio = steady_clock::now();
    Balao balao(L"limites", L"Título", L"Corpo", GetParam().limites);
    ASSERT_TRUE(balao.AguardarAceite(kPrazoDoAceite)) << balao.Falha();
    const HWND janela = balao.Janela();
    balao.AguardarFim();
    EXPECT_EQ(balao.Fim(), GetParam().fim);
    EXPECT_GE(steady_clock::now() - inicio, GetParam().minimo);
    EXPECT_FALSE(IconeNaArea(janela, balao.Id()));
}

INSTANTIATE_TEST_SUITE_P(
    BandejaWin, LimitesProprios,
    testing::Values(CasoDeLimite{"Exibicao", {400ms, 120s}, FimDoBalao::Exibido, 400ms},
                    CasoDeLimite{"Maximo", {120s, 400ms}, FimDoBalao::Limite, 400ms}),
    [](const testing::TestParamInfo<CasoDeLimite>& info) { return info.param.nome; });

TEST(BandejaWin, SegundoDeMesmoNomeSubstituiOPrimeiro) {
    Balao outro(L"outro nome", L"Outro", L"Fica", kSemFimProprio);
    Balao primeiro(L"mesmo nome", L"Primeiro", L"Some", kSemFimProprio);
    ASSERT_TRUE(outro.AguardarAceite(kPrazoDoAceite)) << outro.Falha();
    ASSERT_TRUE(primeiro.AguardarAceite(kPrazoDoAceite)) << primeiro.Falha();
    const HWND janelaDoPrimeiro = primeiro.Janela();

    Balao segundo(L"mesmo nome", L"Segundo", L"Fica no lugar", kSemFimProprio);
    ASSERT_TRUE(segundo.AguardarAceite(kPrazoDoAceite)) << segundo.Falha();
    EXPECT_NE(segundo.Id(), primeiro.Id());
    // The earlier icon is gone before the later one is added.
    EXPECT_FALSE(IconeNaArea(janelaDoPrimeiro, primeiro.Id()));
    primeiro.AguardarFim();
    EXPECT_EQ(primeiro.Fim(), FimDoBalao::Substituido);
    EXPECT_FALSE(::IsWindow(janelaDoPrimeiro));

    EXPECT_TRUE(IconeNaArea(segundo.Janela(), segundo.Id()));
    EXPECT_TRUE(IconeNaArea(outro.Janela(), outro.Id()));
    Entregar(segundo.Janela(), segundo.Id(), NIN_BALLOONUSERCLICK);
    Entregar(outro.Janela(), outro.Id(), NIN_BALLOONUSERCLICK);
    segundo.AguardarFim();
    outro.AguardarFim();
    EXPECT_EQ(segundo.Fim(), FimDoBalao::Clicado);
    EXPECT_EQ(outro.Fim(), FimDoBalao::Clicado);
}

// The earlier one may not have its window yet when the later one comes: it goes all the same.
TEST(BandejaWin, SegundoLogoAposOPrimeiroTambemOSubstitui) {
    Balao primeiro(L"às pressas", L"Primeiro", L"Some", kSemFimProprio);
    Balao segundo(L"às pressas", L"Segundo", L"Fica", {0ms, 120s});
    primeiro.AguardarFim();
    EXPECT_EQ(primeiro.Fim(), FimDoBalao::Substituido);
    EXPECT_TRUE(segundo.AguardarAceite(kPrazoDoAceite)) << segundo.Falha();
    segundo.AguardarFim();
    EXPECT_EQ(segundo.Fim(), FimDoBalao::Exibido);
}

} // namespace
} // namespace plataforma::win
