#pragma once

// The owners of the core's file handles: one open file, one directory listing. Plain Win32,
// no Qt.

#include <windows.h>

#include <memory>
#include <utility>

namespace plataforma::win {

// Closes its handle when destroyed; INVALID_HANDLE_VALUE stands for none. Move only.
class ArquivoAberto {
public:
    ArquivoAberto() = default;
    explicit ArquivoAberto(HANDLE valor) : valor_(valor) {}
    ~ArquivoAberto() { Fechar(); }
    ArquivoAberto(ArquivoAberto&& outro) noexcept
        : valor_(std::exchange(outro.valor_, INVALID_HANDLE_VALUE)) {}
    ArquivoAberto& operator=(ArquivoAberto&& outro) noexcept {
        if (this != &outro) {
            Fechar();
            valor_ = std::exchange(outro.valor_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    ArquivoAberto(const ArquivoAberto&) = delete;
    ArquivoAberto& operator=(const ArquivoAberto&) = delete;

    HANDLE Valor() const { return valor_; }
    bool Aberto() const { return valor_ != INVALID_HANDLE_VALUE && valor_ != nullptr; }

    // 0, or the system's error when closing failed (the handle is gone either way).
    unsigned long Fechar() noexcept {
        if (!Aberto())
            return 0;
        const BOOL fechou = ::CloseHandle(std::exchange(valor_, INVALID_HANDLE_VALUE));
        return fechou ? 0 : ::GetLastError();
    }

private:
    HANDLE valor_ = INVALID_HANDLE_VALUE;
};

struct FecharBusca {
    void operator()(HANDLE busca) const noexcept { ::FindClose(busca); }
};
// A listing from FindFirstFileExW, closed when destroyed; hold only a valid handle.
using Busca = std::unique_ptr<void, FecharBusca>;

} // namespace plataforma::win
