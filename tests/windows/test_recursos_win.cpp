/*
 * Checks the resources in this test executable: its manifest must request administrator rights,
 * per-monitor DPI, long paths and the listed OS and common-controls entries. Manifesto reads the
 * manifest resource of the running module. The InformacaoDeVersaoWin fixture loads the whole
 * version-information block in SetUp; Valor then queries its string entries, and one test reads
 * the fixed numeric version.
 */
#include "platform/windows/texto_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

// This program is linked with the launcher's own resource script, so it reads the launcher's
// manifest and version information from itself.
namespace plataforma::win {
namespace {

// Builds the string from the length GetModuleFileNameW reports, so a failure (0) gives an empty
// path.
std::wstring CaminhoDesteProgama() {
    std::vector<wchar_t> caminho(32768);
    const DWORD tamanho =
        ::GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
    return std::wstring(caminho.data(), tamanho);
}

// A null module means the executable itself. The resource is not null-terminated, so its length
// comes from SizeofResource; an empty result means no manifest was found.
std::string Manifesto() {
    HRSRC recurso = ::FindResourceW(nullptr, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    if (recurso == nullptr)
        return {};
    HGLOBAL carregado = ::LoadResource(nullptr, recurso);
    const auto* dados = static_cast<const char*>(::LockResource(carregado));
    return std::string(dados, ::SizeofResource(nullptr, recurso));
}

TEST(RecursosWin, ManifestoPedeAdministradorEDpiPorMonitor) {
    const std::string manifesto = Manifesto();
    ASSERT_FALSE(manifesto.empty());
    // Searched as plain text, so attribute order, quotes and spacing must match exactly.
    for (const std::string_view trecho : {
             std::string_view(R"(<requestedExecutionLevel level="requireAdministrator" )"
                              R"(uiAccess="false"/>)"),
             std::string_view(R"(>PerMonitorV2</dpiAwareness>)"),
             std::string_view(R"(>true/pm</dpiAware>)"),
             std::string_view(R"(>true</longPathAware>)"),
             // Windows 10 and 11.
             std::string_view(R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)"),
             std::string_view(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"),
             std::string_view(R"(<assemblyIdentity type="win32" name="Morvena.MorvenaLauncher")"),
         })
        EXPECT_NE(manifesto.find(trecho), std::string::npos) << trecho;
    // rfind from position 0 only checks whether the manifest starts with "<?xml", with nothing
    // before it.
    EXPECT_EQ(manifesto.rfind("<?xml", 0), 0u);
    EXPECT_NE(manifesto.find("</assembly>"), std::string::npos);
}

class InformacaoDeVersaoWin : public testing::Test {
protected:
    void SetUp() override {
        const std::wstring caminho = CaminhoDesteProgama();
        DWORD ignorado = 0;
        // A size of 0 means no version block could be read; the system message says why.
        const DWORD tamanho = ::GetFileVersionInfoSizeW(caminho.c_str(), &ignorado);
        ASSERT_GT(tamanho, 0u) << MensagemDoSistema(::GetLastError());
        bloco_.resize(tamanho);
        ASSERT_TRUE(::GetFileVersionInfoW(caminho.c_str(), 0, tamanho, bloco_.data()));
    }

    std::string Valor(const wchar_t* nome) {
        void* valor = nullptr;
        UINT tamanho = 0;
        // Only the string table under this fixed key is read; entries stored under another key
        // read as "(ausente)".
        const std::wstring consulta = std::wstring(L"\\StringFileInfo\\041604B0\\") + nome;
        // Returns "(ausente)" so a missing entry fails the comparison with a readable value.
        if (!::VerQueryValueW(bloco_.data(), consulta.c_str(), &valor, &tamanho) || tamanho == 0)
            return "(ausente)";
        // The length counts the terminating zero.
        return Utf8(std::wstring_view(static_cast<const wchar_t*>(valor), tamanho - 1));
    }

    // The pointers VerQueryValueW returns point into this block, so it must outlive them.
    std::vector<char> bloco_;
};

TEST_F(InformacaoDeVersaoWin, TextosDoProdutoComAcentos) {
    EXPECT_EQ(Valor(L"ProductName"), "Morvena: Software de Gestão Financeira");
    EXPECT_EQ(Valor(L"FileDescription"), "Atualizador e inicializador do Morvena");
    EXPECT_EQ(Valor(L"OriginalFilename"), "MorvenaLauncher.exe");
    EXPECT_EQ(Valor(L"LegalCopyright"), "© Morvena");
}

TEST_F(InformacaoDeVersaoWin, VersaoDoProjeto) {
    EXPECT_EQ(Valor(L"FileVersion"), MORVENA_VERSAO_DO_PROJETO);
    EXPECT_EQ(Valor(L"ProductVersion"), MORVENA_VERSAO_DO_PROJETO);

    void* valor = nullptr;
    UINT tamanho = 0;
    ASSERT_TRUE(::VerQueryValueW(bloco_.data(), L"\\", &valor, &tamanho));
    const auto* fixa = static_cast<const VS_FIXEDFILEINFO*>(valor);
    const std::string numeros = std::to_string(HIWORD(fixa->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixa->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixa->dwFileVersionLS));
    EXPECT_EQ(numeros, MORVENA_VERSAO_DO_PROJETO);
    // The product version's high half must equal the file version's.
    EXPECT_EQ(fixa->dwProductVersionMS, fixa->dwFileVersionMS);
}

} // namespace
} // namespace plataforma::win
