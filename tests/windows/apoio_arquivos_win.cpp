#include "apoio_arquivos_win.h"

#include <gtest/gtest.h>

#include <atomic>

namespace plataforma::win::teste {
namespace {

// Removes a tree the tests made; links in it are removed as entries, never entered.
void RemoverArvore(const std::wstring& pasta) {
    WIN32_FIND_DATAW dados{};
    const HANDLE busca = ::FindFirstFileW((pasta + L"\\*").c_str(), &dados);
    if (busca != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring nome = dados.cFileName;
            const std::wstring caminho = pasta + L'\\' + nome;
            const DWORD atributos = dados.dwFileAttributes;
            if (nome == L"." || nome == L"..")
                continue;
            if ((atributos & FILE_ATTRIBUTE_DIRECTORY) &&
                !(atributos & FILE_ATTRIBUTE_REPARSE_POINT)) {
                RemoverArvore(caminho);
            } else if (atributos & FILE_ATTRIBUTE_DIRECTORY) {
                ::RemoveDirectoryW(caminho.c_str());
            } else {
                ::SetFileAttributesW(caminho.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(caminho.c_str());
            }
        } while (::FindNextFileW(busca, &dados));
        ::FindClose(busca);
    }
    ::RemoveDirectoryW(pasta.c_str());
}

} // namespace

bool SobWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

void Escrever(const std::wstring& caminho, std::string_view conteudo, DWORD atributos) {
    const HANDLE arquivo = ::CreateFileW(caminho.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         atributos, nullptr);
    ASSERT_NE(arquivo, INVALID_HANDLE_VALUE) << "criar " << ::GetLastError();
    DWORD escritos = 0;
    const BOOL ok = ::WriteFile(arquivo, conteudo.data(), static_cast<DWORD>(conteudo.size()),
                                &escritos, nullptr);
    ::CloseHandle(arquivo);
    ASSERT_TRUE(ok && escritos == conteudo.size());
}

std::optional<std::string> Ler(const std::wstring& caminho) {
    const HANDLE arquivo =
        ::CreateFileW(caminho.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (arquivo == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string conteudo;
    char bloco[4096];
    DWORD lidos = 0;
    while (::ReadFile(arquivo, bloco, sizeof bloco, &lidos, nullptr) && lidos > 0)
        conteudo.append(bloco, lidos);
    ::CloseHandle(arquivo);
    return conteudo;
}

bool Vazia(const std::wstring& pasta) {
    WIN32_FIND_DATAW dados{};
    const HANDLE busca = ::FindFirstFileW((pasta + L"\\*").c_str(), &dados);
    if (busca == INVALID_HANDLE_VALUE)
        return false;
    bool vazia = true;
    do {
        const std::wstring_view nome = dados.cFileName;
        vazia = vazia && (nome == L"." || nome == L"..");
    } while (::FindNextFileW(busca, &dados));
    ::FindClose(busca);
    return vazia;
}

PastaTemporaria::PastaTemporaria() {
    static std::atomic<int> contador{0};
    wchar_t temporaria[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temporaria);
    caminho_ = std::wstring(temporaria) + L"morvena-arquivos-" +
               std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++contador);
    RemoverArvore(caminho_);
    if (!::CreateDirectoryW(caminho_.c_str(), nullptr))
        ADD_FAILURE() << "criar a pasta temporária: " << ::GetLastError();
}

PastaTemporaria::~PastaTemporaria() {
    RemoverArvore(caminho_);
}

std::wstring PastaTemporaria::Em(std::wstring_view nome) const {
    return caminho_ + L'\\' + std::wstring(nome);
}

} // namespace plataforma::win::teste
