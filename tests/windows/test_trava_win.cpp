/*
 * Tests TravaExclusiva across processes by launching auxiliar_trava_win.exe, which tries or holds
 * the lock on a path and answers through its exit code. Each test works in its own temporary
 * folder. The second test also passes the helper a named event, which it must signal once it holds
 * the lock.
 */
#include "platform/windows/arquivos_win.h"

#include "apoio_arquivos_win.h"
#include "apoio_processos_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

namespace plataforma::win {
namespace {

using teste::PastaTemporaria;
using teste::Processo;

// What auxiliar_trava_win answers.
constexpr DWORD kTravou = 0;
constexpr DWORD kOcupada = 1;

std::wstring Auxiliar() {
    return teste::PastaDosProgramas() + L"auxiliar_trava_win.exe";
}

// The helper's exit code is compared with kTravou and kOcupada; an empty optional equals neither.
std::optional<DWORD> TentarEmOutroProcesso(const std::wstring& caminho) {
    return Processo(Auxiliar(), L"tentar \"" + caminho + L"\"").Fim();
}

class TravaWin : public ::testing::Test {
protected:
    PastaTemporaria pasta_;
};

TEST_F(TravaWin, OutroProcessoSoTravaQuandoElaEstaLivre) {
    const std::wstring caminho = pasta_.Em(L"atualizacao.trava");
    {
        TravaExclusiva trava(caminho);
        ASSERT_TRUE(trava.Tentar());
        // Trying again on a lock this object already holds still succeeds.
        EXPECT_TRUE(trava.Tentar());
        // A second object in the same process is refused, just as the other process is.
        EXPECT_FALSE(TravaExclusiva(caminho).Tentar());
        EXPECT_EQ(TentarEmOutroProcesso(caminho), kOcupada);
    }
    // Releasing the lock leaves the file in place, and the helper can then take it.
    EXPECT_EQ(TipoSemSeguir(caminho), TipoEntrada::Arquivo);
    EXPECT_EQ(TentarEmOutroProcesso(caminho), kTravou);
}

TEST_F(TravaWin, OSistemaSoltaQuandoOProcessoQueATemAcaba) {
    const std::wstring caminho = pasta_.Em(L"atualizacao.trava");
    const teste::Evento pronto;
    ASSERT_NE(pronto.Valor(), nullptr);
    Processo auxiliar(Auxiliar(), L"segurar \"" + caminho + L"\" " + pronto.Nome() + L" " +
                                      std::to_wstring(::GetCurrentProcessId()));
    ASSERT_TRUE(auxiliar.Alca());
    const HANDLE eventos[] = {pronto.Valor(), auxiliar.Alca()};
    // Passes only when the event, first in the array, fires; the helper exiting first gives
    // WAIT_OBJECT_0 + 1, and the deadline gives WAIT_TIMEOUT.
    ASSERT_EQ(::WaitForMultipleObjects(2, eventos, FALSE, teste::kPrazoDoAuxiliar), WAIT_OBJECT_0)
        << "o auxiliar não travou";

    TravaExclusiva trava(caminho);
    EXPECT_FALSE(trava.Tentar());
    auxiliar.Terminar();
    // The system frees a dead process's locks when it gets to it.
    const ULONGLONG limite = ::GetTickCount64() + teste::kPrazoDoAuxiliar;
    // Polls every 10 ms until kPrazoDoAuxiliar runs out; the check after the loop gives the
    // verdict.
    while (!trava.Tentar() && ::GetTickCount64() < limite)
        ::Sleep(10);
    EXPECT_TRUE(trava.Tentar());
}

TEST_F(TravaWin, UmaPastaNoLugarFalha) {
    ASSERT_TRUE(::CreateDirectoryW(pasta_.Em(L"pasta").c_str(), nullptr));
    // A directory at the lock's path makes the constructor itself throw, before any Tentar.
    EXPECT_THROW(TravaExclusiva(pasta_.Em(L"pasta")), std::system_error);
}

} // namespace
} // namespace plataforma::win
