/*
 * Tests AbrirPeloShell: starting the sleeper from the program folder must report a pid that names
 * a running process with that name, and a missing or empty path must report neither a start nor a
 * pid. Dorminhoco::DoPid takes over the started process so the test can end it.
 */
#include "platform/windows/shell_win.h"

#include "platform/windows/processos_win.h"
#include "platform/windows/texto_win.h"
#include "tests/windows/dorminhoco.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <vector>

namespace plataforma::win {
namespace {

TEST(ShellWin, ExecutavelIniciaEODoPidInformadoEstaEmExecucaoComSeuNome) {
    // Checked first so the name lookup cannot be satisfied by a leftover sleeper.
    ASSERT_FALSE(ProcessoAtivo(NomeDoDorminhoco)) << "um MorvenaTesteDorme ficou de outro teste";
    const ProgramaIniciado iniciado = AbrirPeloShell(PastaPrograma() + NomeDoDorminhoco);
    ASSERT_TRUE(iniciado.iniciado);
    ASSERT_TRUE(iniciado.pid.has_value());
    Dorminhoco dorminhoco = Dorminhoco::DoPid(*iniciado.pid);
    ASSERT_TRUE(dorminhoco.Valido());
    const std::vector<unsigned long> pids = ProcessosComONome(NomeDoDorminhoco);
    EXPECT_NE(std::find(pids.begin(), pids.end(), *iniciado.pid), pids.end());
    EXPECT_EQ(dorminhoco.Encerrar(), 0u);
}

TEST(ShellWin, ArquivoAusenteNaoIniciaNadaNemMostraDialogo) {
    wchar_t temporaria[MAX_PATH + 1];
    ASSERT_NE(::GetTempPathW(MAX_PATH + 1, temporaria), 0u);
    // The current process id keeps the missing name from colliding with a file left by another
    // run; the empty path is the second case.
    for (const std::wstring& caminho : {std::wstring(temporaria) + L"MorvenaNaoExiste-" +
                                            std::to_wstring(::GetCurrentProcessId()) + L".exe",
                                        std::wstring()}) {
        const ProgramaIniciado iniciado = AbrirPeloShell(caminho);
        EXPECT_FALSE(iniciado.iniciado) << Utf8(caminho);
        EXPECT_FALSE(iniciado.pid.has_value());
    }
}

} // namespace
} // namespace plataforma::win
