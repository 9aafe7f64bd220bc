#include "platform/windows/socket_win.h"

#include <winsock2.h>

#include <algorithm>
#include <climits>
#include <system_error>

namespace plataforma::win {

EventosSocket EsperarSocket(std::uintptr_t socket, EventosSocket pedidos,
                            std::chrono::milliseconds limite) {
    WSAPOLLFD alvo{};
    alvo.fd = static_cast<SOCKET>(socket);
    // WSAPoll refuses POLLPRI; out-of-band data is what POLLRDBAND reports.
    alvo.events =
        static_cast<SHORT>((pedidos.leitura ? POLLRDNORM : 0) | (pedidos.escrita ? POLLWRNORM : 0) |
                           (pedidos.excecao ? POLLRDBAND : 0));
    const INT espera =
        limite.count() < 0
            ? -1
            : static_cast<INT>(std::min<std::chrono::milliseconds::rep>(limite.count(), INT_MAX));
    // WSAPoll is never interrupted by a signal, so one call covers the whole limit.
    const int prontos = ::WSAPoll(&alvo, 1, espera);
    if (prontos == SOCKET_ERROR)
        throw std::system_error(::WSAGetLastError(), std::system_category(),
                                "Falha ao esperar pela conexão de rede");
    if (prontos == 0)
        return {};
    // A refused connection shows as POLLERR|POLLHUP (since Windows 10 2004; older versions
    // report nothing and the wait runs to its limit); like any failure, it wakes every waiter.
    const bool falha = (alvo.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    return {pedidos.leitura && (falha || (alvo.revents & POLLRDNORM) != 0),
            pedidos.escrita && (falha || (alvo.revents & POLLWRNORM) != 0),
            pedidos.excecao && (falha || (alvo.revents & POLLRDBAND) != 0)};
}

} // namespace plataforma::win
