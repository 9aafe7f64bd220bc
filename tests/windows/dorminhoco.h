#pragma once

// The tests' side of MorvenaTesteDorme.exe: its name, the event that ends it, and an owner that
// ends it on every path.

#include "platform/windows/processos_win.h"

#include <windows.h>

#include <string>

namespace plataforma::win {

inline constexpr const wchar_t* NomeDoDorminhoco = L"MorvenaTesteDorme.exe";

// Set, the process with this id ends. Whichever side creates it first, both share it.
inline std::wstring EventoDeFim(unsigned long pid) {
    return L"Local\\MorvenaTesteDorme-" + std::to_wstring(pid);
}

// Owns one running MorvenaTesteDorme: Encerrar() ends it cleanly; the destructor ends it by
// force if it still runs, and waits.
class Dorminhoco {
public:
    // Starts the program beside the test executable; an empty owner when that fails.
    static Dorminhoco Iniciar() {
        const std::wstring caminho = PastaPrograma() + NomeDoDorminhoco;
        STARTUPINFOW inicio{};
        inicio.cb = sizeof inicio;
        PROCESS_INFORMATION processo{};
        std::wstring linha = L"\"" + caminho + L"\"";
        if (!::CreateProcessW(caminho.c_str(), linha.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &inicio, &processo))
            return Dorminhoco(nullptr, 0);
        ::CloseHandle(processo.hThread);
        return Dorminhoco(processo.hProcess, processo.dwProcessId);
    }

    // Takes hold of a process someone else started; an empty owner when it cannot be opened.
    static Dorminhoco DoPid(unsigned long pid) {
        return Dorminhoco(
            ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                          FALSE, pid),
            pid);
    }

    Dorminhoco(Dorminhoco&& outro) noexcept : processo_(outro.processo_), pid_(outro.pid_) {
        outro.processo_ = nullptr;
    }
    Dorminhoco& operator=(Dorminhoco&&) = delete;
    ~Dorminhoco() {
        if (processo_ == nullptr)
            return;
        if (::WaitForSingleObject(processo_, 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(processo_, 3);
            ::WaitForSingleObject(processo_, INFINITE);
        }
        ::CloseHandle(processo_);
    }

    bool Valido() const { return processo_ != nullptr; }
    unsigned long Pid() const { return pid_; }

    // Sets the process's event and waits until it ended; its exit code, or ~0 when it did not
    // end within a minute (the destructor then ends it).
    DWORD Encerrar() {
        const HANDLE fim = ::CreateEventW(nullptr, TRUE, FALSE, EventoDeFim(pid_).c_str());
        if (fim == nullptr)
            return ~DWORD{0};
        ::SetEvent(fim);
        const DWORD espera = ::WaitForSingleObject(processo_, 60 * 1000);
        ::CloseHandle(fim);
        DWORD codigo = ~DWORD{0};
        if (espera == WAIT_OBJECT_0)
            ::GetExitCodeProcess(processo_, &codigo);
        return codigo;
    }

private:
    Dorminhoco(HANDLE processo, unsigned long pid) : processo_(processo), pid_(pid) {}

    HANDLE processo_;
    unsigned long pid_;
};

} // namespace plataforma::win
