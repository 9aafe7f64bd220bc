#pragma once

// What the Windows file tests share: a temporary folder, files read and written whole, and a
// helper process (auxiliar_segurador) that holds a file open without sharing or runs from its
// own executable.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <optional>
#include <set>
#include <string>

namespace plataforma::win::teste {

inline std::wstring PastaDosProgramas() {
    wchar_t caminho[MAX_PATH];
    const DWORD tamanho = ::GetModuleFileNameW(nullptr, caminho, MAX_PATH);
    std::wstring programa(caminho, tamanho);
    return programa.substr(0, programa.find_last_of(L'\\') + 1);
}

inline std::wstring Unico(const wchar_t* prefixo) {
    static std::atomic<unsigned> contador{0};
    return prefixo + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(contador++);
}

inline bool Existe(const std::wstring& caminho) {
    return ::GetFileAttributesW(caminho.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline void GravarArquivo(const std::wstring& caminho, const std::string& conteudo) {
    HANDLE arquivo = ::CreateFileW(caminho.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(arquivo, INVALID_HANDLE_VALUE) << ::GetLastError();
    DWORD escritos = 0;
    const BOOL gravou = ::WriteFile(arquivo, conteudo.data(), static_cast<DWORD>(conteudo.size()),
                                    &escritos, nullptr);
    ::CloseHandle(arquivo);
    ASSERT_TRUE(gravou && escritos == conteudo.size());
}

// The whole content, or nothing when the file cannot be opened for reading.
inline std::optional<std::string> LerArquivo(const std::wstring& caminho) {
    HANDLE arquivo =
        ::CreateFileW(caminho.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (arquivo == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string conteudo;
    char bloco[65536];
    DWORD lidos = 0;
    while (::ReadFile(arquivo, bloco, sizeof bloco, &lidos, nullptr) && lidos > 0)
        conteudo.append(bloco, lidos);
    ::CloseHandle(arquivo);
    return conteudo;
}

// A folder of its own under the temporary folder, removed with all it holds at the end.
class PastaTemporaria {
public:
    PastaTemporaria() {
        wchar_t temporaria[MAX_PATH + 1];
        const DWORD tamanho = ::GetTempPathW(MAX_PATH + 1, temporaria);
        caminho_ = std::wstring(temporaria, tamanho) + Unico(L"morvena-teste-");
        EXPECT_TRUE(::CreateDirectoryW(caminho_.c_str(), nullptr)) << ::GetLastError();
    }
    ~PastaTemporaria() { Remover(caminho_); }
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;

    const std::wstring& Caminho() const { return caminho_; }
    std::wstring operator/(const std::wstring& nome) const { return caminho_ + L"\\" + nome; }

    // The names directly inside, "." and ".." left out.
    std::set<std::wstring> Nomes() const {
        std::set<std::wstring> nomes;
        WIN32_FIND_DATAW entrada{};
        HANDLE busca = ::FindFirstFileW((caminho_ + L"\\*").c_str(), &entrada);
        if (busca == INVALID_HANDLE_VALUE)
            return nomes;
        do {
            const std::wstring nome = entrada.cFileName;
            if (nome != L"." && nome != L"..")
                nomes.insert(nome);
        } while (::FindNextFileW(busca, &entrada));
        ::FindClose(busca);
        return nomes;
    }

private:
    static void Remover(const std::wstring& pasta) {
        WIN32_FIND_DATAW entrada{};
        HANDLE busca = ::FindFirstFileW((pasta + L"\\*").c_str(), &entrada);
        if (busca != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring nome = entrada.cFileName;
                const std::wstring caminho = pasta + L"\\" + nome;
                if (nome == L"." || nome == L"..")
                    continue;
                ::SetFileAttributesW(caminho.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (entrada.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remover(caminho);
                else
                    ::DeleteFileW(caminho.c_str());
            } while (::FindNextFileW(busca, &entrada));
            ::FindClose(busca);
        }
        ::RemoveDirectoryW(pasta.c_str());
    }

    std::wstring caminho_;
};

// A named event of this process, manual reset.
class Evento {
public:
    Evento() : nome_(Unico(L"morvena-teste-evento-")) {
        valor_ = ::CreateEventW(nullptr, TRUE, FALSE, nome_.c_str());
        EXPECT_NE(valor_, nullptr) << ::GetLastError();
    }
    ~Evento() {
        if (valor_ != nullptr)
            ::CloseHandle(valor_);
    }
    Evento(const Evento&) = delete;
    Evento& operator=(const Evento&) = delete;

    const std::wstring& Nome() const { return nome_; }
    HANDLE Valor() const { return valor_; }

private:
    std::wstring nome_;
    HANDLE valor_ = nullptr;
};

// auxiliar_segurador started from `programa`, holding `preso` when given. Ended on every path:
// Encerrar() lets it end and waits; the destructor terminates what still runs and waits.
class Segurador {
public:
    // How long the helper may take to start under a loaded Wine before the test fails.
    static constexpr DWORD kPrazoDePartida = 60000;

    explicit Segurador(const std::wstring& preso = {},
                       const std::wstring& programa = PastaDosProgramas() +
                                                      L"auxiliar_segurador.exe") {
        std::wstring linha = L"\"" + programa + L"\" " + std::to_wstring(::GetCurrentProcessId()) +
                             L" " + pronto_.Nome() + L" " + fim_.Nome();
        if (!preso.empty())
            linha += L" \"" + preso + L"\"";
        STARTUPINFOW inicio{};
        inicio.cb = sizeof inicio;
        PROCESS_INFORMATION info{};
        if (!::CreateProcessW(programa.c_str(), linha.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &inicio, &info)) {
            ADD_FAILURE() << "CreateProcessW: " << ::GetLastError();
            return;
        }
        ::CloseHandle(info.hThread);
        processo_ = info.hProcess;
        const HANDLE esperados[] = {pronto_.Valor(), processo_};
        const DWORD qual = ::WaitForMultipleObjects(2, esperados, FALSE, kPrazoDePartida);
        EXPECT_EQ(qual, WAIT_OBJECT_0) << "the helper did not get ready";
    }
    ~Segurador() {
        if (processo_ == nullptr)
            return;
        ::TerminateProcess(processo_, 1);
        ::WaitForSingleObject(processo_, INFINITE);
        ::CloseHandle(processo_);
    }
    Segurador(const Segurador&) = delete;
    Segurador& operator=(const Segurador&) = delete;

    bool Rodando() const {
        return processo_ != nullptr && ::WaitForSingleObject(processo_, 0) == WAIT_TIMEOUT;
    }

    // Tells it to end and waits until it has: whatever it held is free afterwards.
    void Encerrar() {
        ::SetEvent(fim_.Valor());
        if (processo_ != nullptr) {
            EXPECT_EQ(::WaitForSingleObject(processo_, kPrazoDePartida), WAIT_OBJECT_0);
        }
    }

private:
    Evento pronto_;
    Evento fim_;
    HANDLE processo_ = nullptr;
};

} // namespace plataforma::win::teste
