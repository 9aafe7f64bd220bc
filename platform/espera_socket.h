#pragma once

#include <QtGlobal>

#include <chrono>

// Waiting on one network socket: what differs per operating system (poll, WSAPoll), so that
// the database client can drive its non-blocking interface without a call of its own here.
namespace plataforma {

// What a wait asks for and what it found.
struct EventosSocket {
    bool leitura = false;
    bool escrita = false;
    bool excecao = false; // out-of-band data or, while connecting, a failed connection
    bool Algum() const { return leitura || escrita || excecao; }
};

// Waits until `socket` (a descriptor; a SOCKET on Windows) is ready for one of `pedidos`, or
// `limite` passes (negative: no limit). A closed or failed socket counts as ready for what was
// asked, so that the next read or write reports the failure. Returns what is ready: nothing
// when the limit passed. Throws std::system_error with the system's message.
EventosSocket EsperarSocket(qintptr socket, EventosSocket pedidos,
                            std::chrono::milliseconds limite);

} // namespace plataforma
