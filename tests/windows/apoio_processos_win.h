#pragma once

// What the tests of the Windows core share about other processes: the helper programs beside
// the test's own, a named event, and owners that end every process they started.

#include "platform/windows/arquivo_aberto_win.h"

#include <windows.h>

#include <optional>
#include <string>

namespace plataforma::win::teste {

// How long a helper may take to start or answer under a loaded Wine before the test fails.
constexpr DWORD kPrazoDoAuxiliar = 120'000;

// The folder of the running test program, '\\' at its end: the helpers are built there too.
std::wstring PastaDosProgramas();

// A named event of this process, manual reset, its name unique.
class Evento {
public:
    Evento();
    ~Evento();
    Evento(const Evento&) = delete;
    Evento& operator=(const Evento&) = delete;

    const std::wstring& Nome() const { return nome_; }
    HANDLE Valor() const { return valor_; }

private:
    std::wstring nome_;
    HANDLE valor_ = nullptr;
};

// `programa` run with `argumentos`; the destructor terminates it when it still runs and waits
// until it has ended.
class Processo {
public:
    Processo(const std::wstring& programa, const std::wstring& argumentos);
    ~Processo() { Terminar(); }
    Processo(const Processo&) = delete;
    Processo& operator=(const Processo&) = delete;

    // Null when it could not be started (the test has failed then).
    HANDLE Alca() const { return processo_.Valor(); }
    bool Rodando() const;
    // Its exit code once it ends on its own; nothing when it does not end within the deadline.
    std::optional<DWORD> Fim() const;
    // Ends it now and waits until it has.
    void Terminar();

private:
    // CloseHandle closes a process as it does a file.
    ArquivoAberto processo_{nullptr};
};

// auxiliar_segurador started from `programa`, holding `preso` when given. Ended on every path:
// Encerrar() lets it end and waits; the destructor terminates what still runs and waits.
class Segurador {
public:
    explicit Segurador(const std::wstring& preso = {},
                       const std::wstring& programa = PastaDosProgramas() +
                                                      L"auxiliar_segurador.exe");

    bool Rodando() const { return processo_.Rodando(); }
    // Tells it to end and waits until it has: whatever it held is free afterwards.
    void Encerrar();

private:
    static std::wstring Argumentos(const std::wstring& preso, const Evento& pronto,
                                   const Evento& fim);

    Evento pronto_;
    Evento fim_;
    Processo processo_;
};

} // namespace plataforma::win::teste
