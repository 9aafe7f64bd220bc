/*
 * Passes the wait to the win core: the socket widened to an unsigned pointer-sized integer, the
 * requested events passed field by field and the ready ones copied back.
 */
#include "platform/espera_socket.h"

#include "platform/windows/socket_win.h"

#include <cstdint>

namespace plataforma {

EventosSocket EsperarSocket(qintptr socket, EventosSocket pedidos,
                            std::chrono::milliseconds limite) {
    const win::EventosSocket prontos =
        win::EsperarSocket(static_cast<std::uintptr_t>(socket),
                           {pedidos.leitura, pedidos.escrita, pedidos.excecao}, limite);
    return {prontos.leitura, prontos.escrita, prontos.excecao};
}

} // namespace plataforma
