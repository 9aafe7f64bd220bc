#include "platform/windows/arquivos_win.h"

#include "apoio_arquivos_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

namespace plataforma::win {
namespace {

using teste::PastaTemporaria;

// What auxiliar_trava_win answers.
constexpr DWORD kTravou = 0;
constexpr DWORD kOcupada = 1;
// Only a safety net: a helper that does not answer by then fails the test.
constexpr DWORD kPrazoMs = 120'000;

struct FecharHandle {
    void operator()(HANDLE alca) const noexcept { ::CloseHandle(alca); }
};
using Dona = std::unique_ptr<void, FecharHandle>;

std::wstring Auxiliar() {
    wchar_t proprio[MAX_PATH + 1] = {};
    ::GetModuleFileNameW(nullptr, proprio, MAX_PATH);
    std::wstring caminho = proprio;
    caminho.resize(caminho.find_last_of(L'\\') + 1);
    return caminho + L"auxiliar_trava_win.exe";
}

// The helper run with `argumentos`; ended and waited for on every path out of the test.
class Processo {
public:
    explicit Processo(const std::wstring& argumentos) {
        std::wstring linha = L"\"" + Auxiliar() + L"\" " + argumentos;
        STARTUPINFOW inicio{};
        inicio.cb = sizeof inicio;
        PROCESS_INFORMATION info{};
        if (!::CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &inicio, &info)) {
            ADD_FAILURE() << "iniciar o auxiliar: " << ::GetLastError();
            return;
        }
        ::CloseHandle(info.hThread);
        processo_.reset(info.hProcess);
    }
    ~Processo() { Encerrar(); }
    Processo(const Processo&) = delete;
    Processo& operator=(const Processo&) = delete;

    HANDLE Alca() const { return processo_.get(); }

    // Its exit code once it ends on its own.
    std::optional<DWORD> Fim() const {
        DWORD codigo = 0;
        if (!processo_ || ::WaitForSingleObject(processo_.get(), kPrazoMs) != WAIT_OBJECT_0 ||
            !::GetExitCodeProcess(processo_.get(), &codigo))
            return std::nullopt;
        return codigo;
    }

    void Encerrar() {
        if (!processo_)
            return;
        ::TerminateProcess(processo_.get(), 3);
        ::WaitForSingleObject(processo_.get(), INFINITE);
        processo_.reset();
    }

private:
    Dona processo_;
};

std::optional<DWORD> TentarEmOutroProcesso(const std::wstring& caminho) {
    return Processo(L"tentar \"" + caminho + L"\"").Fim();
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
        EXPECT_TRUE(trava.Tentar());
        EXPECT_FALSE(TravaExclusiva(caminho).Tentar());
        EXPECT_EQ(TentarEmOutroProcesso(caminho), kOcupada);
    }
    EXPECT_EQ(TipoSemSeguir(caminho), TipoEntrada::Arquivo);
    EXPECT_EQ(TentarEmOutroProcesso(caminho), kTravou);
}

TEST_F(TravaWin, OSistemaSoltaQuandoOProcessoQueATemAcaba) {
    const std::wstring caminho = pasta_.Em(L"atualizacao.trava");
    const std::wstring nome = L"morvena-trava-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(::GetTickCount64());
    const Dona pronto(::CreateEventW(nullptr, TRUE, FALSE, nome.c_str()));
    ASSERT_TRUE(pronto);
    Processo auxiliar(L"segurar \"" + caminho + L"\" " + nome + L" " +
                      std::to_wstring(::GetCurrentProcessId()));
    ASSERT_TRUE(auxiliar.Alca());
    const HANDLE eventos[] = {pronto.get(), auxiliar.Alca()};
    ASSERT_EQ(::WaitForMultipleObjects(2, eventos, FALSE, kPrazoMs), WAIT_OBJECT_0)
        << "o auxiliar não travou";

    TravaExclusiva trava(caminho);
    EXPECT_FALSE(trava.Tentar());
    auxiliar.Encerrar();
    // The system frees a dead process's locks when it gets to it.
    const ULONGLONG limite = ::GetTickCount64() + kPrazoMs;
    while (!trava.Tentar() && ::GetTickCount64() < limite)
        ::Sleep(10);
    EXPECT_TRUE(trava.Tentar());
}

TEST_F(TravaWin, UmaPastaNoLugarFalha) {
    ASSERT_TRUE(::CreateDirectoryW(pasta_.Em(L"pasta").c_str(), nullptr));
    EXPECT_THROW(TravaExclusiva(pasta_.Em(L"pasta")), std::system_error);
}

} // namespace
} // namespace plataforma::win
