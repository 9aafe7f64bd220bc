#pragma once

// Waiting on one network socket with WSAPoll. Plain C++ and the Win32 API, no Qt; any thread
// where Winsock was started.

#include <chrono>
#include <cstdint>

namespace plataforma::win {

// What a wait asks for and what it found.
struct EventosSocket {
    bool leitura = false;
    bool escrita = false;
    bool excecao = false; // out-of-band data or, while connecting, a failed connection
};

// Waits until `socket` (a SOCKET) is ready for one of `pedidos`, or `limite` passes (negative:
// no limit). A closed or failed socket, a refused connection included, counts as ready for
// everything asked, so that the next call reports the failure. Returns what is ready: nothing
// when the limit passed. Throws std::system_error with the Winsock code and the system's text.
EventosSocket EsperarSocket(std::uintptr_t socket, EventosSocket pedidos,
                            std::chrono::milliseconds limite);

} // namespace plataforma::win
