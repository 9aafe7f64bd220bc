/*
 * File chores for the Windows tests: unique names, whole-file writes and reads, folder listings
 * and a temporary folder. ParaCadaEntrada does all the listing. Vazia, Nomes and the recursive
 * RemoverArvore build on it, so each sees the same entries without "." and "..". PastaTemporaria
 * clears any leftover under its name before creating the folder, and removes the tree when
 * destroyed. PastaDasLigacoes turns a Linux folder named in the environment into a path reached
 * through Wine's Z: drive.
 */
#include "apoio_arquivos_win.h"

#include "platform/windows/arquivo_aberto_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

namespace plataforma::win::teste {
namespace {

// Calls `cada` with every entry directly inside `pasta`, "." and ".." left out. False when
// `pasta` cannot be listed.
bool ParaCadaEntrada(const std::wstring& pasta,
                     const std::function<void(const WIN32_FIND_DATAW&)>& cada) {
    WIN32_FIND_DATAW dados{};
    // FindFirstFileW already fills `dados` with the first entry, so a do-while handles it before
    // FindNextFileW is asked for the next one.
    const HANDLE primeira = ::FindFirstFileW((pasta + L"\\*").c_str(), &dados);
    if (primeira == INVALID_HANDLE_VALUE)
        return false;
    const Busca busca(primeira);
    do {
        const std::wstring_view nome = dados.cFileName;
        if (nome != L"." && nome != L"..")
            cada(dados);
    } while (::FindNextFileW(busca.get(), &dados));
    return true;
}

void RemoverArvore(const std::wstring& pasta) {
    ParaCadaEntrada(pasta, [&pasta](const WIN32_FIND_DATAW& dados) {
        const std::wstring caminho = pasta + L'\\' + dados.cFileName;
        const DWORD atributos = dados.dwFileAttributes;
        // A reparse point is removed as an entry and never descended into, so the contents of a
        // linked folder outside the tree are left alone.
        if (atributos & FILE_ATTRIBUTE_REPARSE_POINT) {
            if (atributos & FILE_ATTRIBUTE_DIRECTORY)
                ::RemoveDirectoryW(caminho.c_str());
            else
                ::DeleteFileW(caminho.c_str());
            return;
        }
        ::SetFileAttributesW(caminho.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (atributos & FILE_ATTRIBUTE_DIRECTORY)
            RemoverArvore(caminho);
        else
            ::DeleteFileW(caminho.c_str());
    });
    ::RemoveDirectoryW(pasta.c_str());
}

} // namespace

bool SobWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::wstring Unico(std::wstring_view prefixo) {
    // The counter is atomic so threads get distinct numbers: with prefix "p-" in process 4242, two
    // calls give "p-4242-0" and "p-4242-1".
    static std::atomic<unsigned> contador{0};
    return std::wstring(prefixo) + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(contador++);
}

bool Existe(const std::wstring& caminho) {
    return ::GetFileAttributesW(caminho.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Escrever(const std::wstring& caminho, std::string_view conteudo, DWORD atributos) {
    const ArquivoAberto arquivo(::CreateFileW(caminho.c_str(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, atributos, nullptr));
    ASSERT_TRUE(arquivo.Aberto()) << "criar " << ::GetLastError();
    DWORD escritos = 0;
    ASSERT_TRUE(::WriteFile(arquivo.Valor(), conteudo.data(), static_cast<DWORD>(conteudo.size()),
                            &escritos, nullptr) &&
                escritos == conteudo.size());
}

std::optional<std::string> Ler(const std::wstring& caminho) {
    // Shares everything, so that only a holder that shares nothing keeps it from being read.
    const ArquivoAberto arquivo(::CreateFileW(
        caminho.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!arquivo.Aberto())
        return std::nullopt;
    std::string conteudo;
    char bloco[65536];
    DWORD lidos = 0;
    // Stops when ReadFile fails or reports 0 bytes at the end of the file.
    while (::ReadFile(arquivo.Valor(), bloco, sizeof bloco, &lidos, nullptr) && lidos > 0)
        conteudo.append(bloco, lidos);
    return conteudo;
}

bool Vazia(const std::wstring& pasta) {
    bool vazia = true;
    // A folder that cannot be listed, such as a missing one, counts as not empty.
    return ParaCadaEntrada(pasta, [&vazia](const WIN32_FIND_DATAW&) { vazia = false; }) && vazia;
}

PastaTemporaria::PastaTemporaria() {
    wchar_t temporaria[MAX_PATH + 1] = {};
    const DWORD tamanho = ::GetTempPathW(MAX_PATH + 1, temporaria);
    caminho_ = std::wstring(temporaria, tamanho) + Unico(L"morvena-teste-");
    // Removes a folder left under the same name, for instance by an earlier process with the same
    // id, so CreateDirectoryW starts from nothing.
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

std::set<std::wstring> Nomes(const std::wstring& pasta) {
    std::set<std::wstring> nomes;
    ParaCadaEntrada(pasta,
                    [&nomes](const WIN32_FIND_DATAW& dados) { nomes.insert(dados.cFileName); });
    return nomes;
}

std::wstring PastaDasLigacoes(std::wstring_view caso) {
    wchar_t doLinux[MAX_PATH + 1] = {};
    const DWORD tamanho = ::GetEnvironmentVariableW(L"MORVENA_LIGACOES", doLinux, MAX_PATH);
    // A value too long for the buffer makes the call return the size it needs, which is above
    // MAX_PATH, so that case also gives an empty path.
    if (tamanho == 0 || tamanho > MAX_PATH)
        return {};
    // For example, MORVENA_LIGACOES=/tmp/lig and `caso` "a" give "Z:\tmp\lig\a".
    std::wstring caminho = L"Z:" + std::wstring(doLinux, tamanho) + L"/" + std::wstring(caso);
    std::replace(caminho.begin(), caminho.end(), L'/', L'\\');
    return caminho;
}

} // namespace plataforma::win::teste
