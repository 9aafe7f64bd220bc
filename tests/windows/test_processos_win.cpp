/*
 * Tests the Windows process helpers: the folder and full path of the running executable, matching
 * an image name against a searched name, and finding live processes by name.
 * CaminhoDesteExecutavel reads the path straight from GetModuleFileNameW as the reference that
 * PastaPrograma and CaminhoDoExecutavel must agree with. The process test starts the sleeper
 * helper through Dorminhoco, looks it up under several spellings, then ends it and checks it is
 * gone. It first requires that no sleeper is already running, so a leftover one fails at once
 * instead of making the lookups pass by accident.
 */
#include "platform/windows/processos_win.h"

#include "platform/windows/texto_win.h"
#include "tests/windows/dorminhoco.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace plataforma::win {
namespace {

std::wstring CaminhoDesteExecutavel() {
    // 32768 characters is the longest extended-length path. GetModuleFileNameW returns the
    // characters copied without the null, so the resize trims to the path; a failure returns 0 and
    // leaves an empty string, which the tests assert against.
    std::wstring caminho(32768, L'\0');
    caminho.resize(::GetModuleFileNameW(nullptr, caminho.data(), 32768));
    return caminho;
}

TEST(ProcessosWin, PastaProgramaEhAPastaDesteExecutavel) {
    const std::wstring caminho = CaminhoDesteExecutavel();
    ASSERT_FALSE(caminho.empty());
    const std::wstring pasta = PastaPrograma();
    ASSERT_FALSE(pasta.empty());
    EXPECT_EQ(pasta.back(), L'\\');
    // The folder is the path up to and including its last backslash, e.g. "C:\\x\\a.exe" gives
    // "C:\\x\\".
    EXPECT_EQ(pasta, caminho.substr(0, caminho.find_last_of(L'\\') + 1));
    const DWORD atributos = ::GetFileAttributesW(pasta.c_str());
    ASSERT_NE(atributos, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(atributos & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // Rebuilding the path as folder plus file name shows the folder joins a name with no extra
    // separator; the sleeper must sit in the same folder, since the other tests start it from
    // there.
    const std::wstring arquivo = caminho.substr(pasta.size());
    EXPECT_NE(::GetFileAttributesW((pasta + arquivo).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(::GetFileAttributesW((pasta + NomeDoDorminhoco).c_str()), INVALID_FILE_ATTRIBUTES);
}

// Windows cuts the path to the buffer it is given: starting small, and at the path's exact
// length (no room for the null), the buffer must grow until the whole path fits.
TEST(ProcessosWin, CaminhoDoExecutavelCresceQuandoOWindowsCorta) {
    const std::wstring caminho = CaminhoDesteExecutavel();
    // More than 2 so that size()-1 is at least 2 and every listed starting size is a distinct case
    // from 0 and 1.
    ASSERT_GT(caminho.size(), 2u);
    for (const std::size_t inicial :
         {std::size_t{0}, std::size_t{1}, std::size_t{8}, caminho.size() - 1, caminho.size(),
          caminho.size() + 1, std::size_t{260}})
        EXPECT_EQ(CaminhoDoExecutavel(inicial), caminho) << "buffer inicial " << inicial;
}

// Expected results: a "\\\\?\\" prefix is dropped, "\\\\?\\UNC\\" becomes a plain "\\\\" share
// path, and the folder always keeps its trailing backslash, even at a drive root.
TEST(ProcessosWin, PastaDoCaminhoTiraOPrefixoLongo) {
    const struct {
        std::wstring_view caminho;
        std::wstring_view pasta;
    } casos[] = {
        {L"C:\\Morvena\\MorvenaLauncher.exe", L"C:\\Morvena\\"},
        {L"\\\\?\\C:\\Morvena\\MorvenaLauncher.exe", L"C:\\Morvena\\"},
        {L"\\\\?\\UNC\\servidor\\share\\MorvenaLauncher.exe", L"\\\\servidor\\share\\"},
        {L"\\\\servidor\\share\\MorvenaLauncher.exe", L"\\\\servidor\\share\\"},
        {L"C:\\MorvenaLauncher.exe", L"C:\\"},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(PastaDoCaminho(caso.caminho), caso.pasta) << Utf8(caso.caminho);
}

// Expected rules: a match is the whole name or its last component after either slash, ASCII
// letters only fold case ("ã" does not match "Ã"), and the name is cut to 260 characters first. So
// 300 x's match their first 260 but not all 300, and "C:\\" plus 300 x's cuts to "C:\\" plus 257
// x's. Empty on either side never matches.
TEST(ProcessosWin, NomeConfere) {
    const std::wstring longo(300, L'x');
    const struct {
        std::wstring nome;
        std::wstring procurado;
        bool confere;
    } casos[] = {
        {L"MorvenaServer.exe", L"MorvenaServer.exe", true},
        {L"MORVENASERVER.EXE", L"morvenaserver.exe", true},
        {L"C:\\Morvena\\MorvenaServer.exe", L"MorvenaServer.exe", true},
        {L"C:/Morvena/MorvenaServer.exe", L"MORVENASERVER.EXE", true},
        {L"C:\\Morvena\\MorvenaServer.exe", L"c:\\morvena\\morvenaserver.exe", true},
        {L"C:\\Morvena\\MorvenaServer.exe", L"Morvena\\MorvenaServer.exe", false},
        {L"MorvenaServer.exe", L"MorvenaServer", false},
        {L"MorvenaServer.exe.bak", L"MorvenaServer.exe", false},
        {L"Gestão.exe", L"GESTãO.EXE", true},
        {L"Gestão.exe", L"GESTÃO.EXE", false},
        {L"é.exe", L"É.EXE", false},
        {longo, longo.substr(0, 260), true},
        {longo, longo, false},
        {L"C:\\" + longo, longo.substr(0, 257), true},
        {L"", L"", false},
        {L"", L"MorvenaServer.exe", false},
        {L"MorvenaServer.exe", L"", false},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(NomeConfere(caso.nome, caso.procurado), caso.confere)
            << Utf8(caso.nome.substr(0, 40)) << " / " << Utf8(caso.procurado.substr(0, 40));
}

bool Contem(const std::vector<unsigned long>& pids, unsigned long pid) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

TEST(ProcessosWin, ProcessoEmExecucaoEhAchadoPeloNomeEmQualquerCaixaAteTerminar) {
    // Checked before starting, so a stale sleeper cannot make the lookups below succeed.
    ASSERT_FALSE(ProcessoAtivo(NomeDoDorminhoco)) << "um MorvenaTesteDorme ficou de outro teste";
    Dorminhoco dorminhoco = Dorminhoco::Iniciar();
    ASSERT_TRUE(dorminhoco.Valido());
    for (const wchar_t* nome :
         {L"MorvenaTesteDorme.exe", L"morvenatestedorme.exe", L"MORVENATESTEDORME.EXE"})
        EXPECT_TRUE(ProcessoAtivo(nome)) << Utf8(nome);
    EXPECT_TRUE(Contem(ProcessosComONome(L"morvenaTESTEdorme.exe"), dorminhoco.Pid()));
    // A name without its extension or with a cut extension must not match: no prefix matching.
    EXPECT_FALSE(ProcessoAtivo(L"MorvenaTesteDorme"));
    EXPECT_FALSE(ProcessoAtivo(L"MorvenaTesteDorme.ex"));

    // Must report 0 before the checks that the process is gone mean anything.
    ASSERT_EQ(dorminhoco.Encerrar(), 0u);
    EXPECT_FALSE(ProcessoAtivo(NomeDoDorminhoco));
    // The ended sleeper's pid must drop out of the list, not just be absent under another
    // spelling.
    EXPECT_FALSE(Contem(ProcessosComONome(NomeDoDorminhoco), dorminhoco.Pid()));
}

} // namespace
} // namespace plataforma::win
