#include "platform/windows/shell_win.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

namespace plataforma::win {
namespace {

// The shell may hand the file to a COM handler, so the call wants COM on its thread. Owns one
// initialisation: a thread that already runs COM in another mode (RPC_E_CHANGED_MODE) is left
// as it was, and only an initialisation that succeeded is undone.
class ComDaChamada {
public:
    ComDaChamada() noexcept
        : inicializado_(SUCCEEDED(
              ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComDaChamada() {
        if (inicializado_)
            ::CoUninitialize();
    }
    ComDaChamada(const ComDaChamada&) = delete;
    ComDaChamada& operator=(const ComDaChamada&) = delete;

private:
    bool inicializado_;
};

// Owns the process handle the shell gave back; none when it gave none.
class HandleDoProcesso {
public:
    explicit HandleDoProcesso(HANDLE handle) noexcept : handle_(handle) {}
    ~HandleDoProcesso() {
        if (handle_ != nullptr)
            ::CloseHandle(handle_);
    }
    HandleDoProcesso(const HandleDoProcesso&) = delete;
    HandleDoProcesso& operator=(const HandleDoProcesso&) = delete;

    std::optional<unsigned long> Pid() const {
        const DWORD pid = handle_ == nullptr ? 0 : ::GetProcessId(handle_);
        return pid == 0 ? std::nullopt : std::optional<unsigned long>(pid);
    }

private:
    HANDLE handle_;
};

} // namespace

ProgramaIniciado AbrirPeloShell(const std::wstring& caminho) {
    if (caminho.empty())
        return {};
    const ComDaChamada com;
    SHELLEXECUTEINFOW pedido{};
    pedido.cbSize = sizeof pedido;
    // No UI: a missing companion is the launcher's to report, never a dialog of the shell's.
    // No async: the call may return before a handler on this thread finished otherwise.
    pedido.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    pedido.lpVerb = L"open";
    pedido.lpFile = caminho.c_str();
    pedido.nShow = SW_SHOW;
    if (!::ShellExecuteExW(&pedido))
        return {};
    const HandleDoProcesso processo(pedido.hProcess);
    return {true, processo.Pid()};
}

} // namespace plataforma::win
