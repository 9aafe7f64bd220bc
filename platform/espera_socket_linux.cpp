#include "platform/espera_socket.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>

#include <poll.h>

namespace plataforma {
namespace {

using Relogio = std::chrono::steady_clock;

// poll's timeout for what is left of `limite` since `inicio`: a signal may wake it early.
int Restante(Relogio::time_point inicio, std::chrono::milliseconds limite) {
    using std::chrono::ceil;
    using std::chrono::milliseconds;
    if (limite < milliseconds::zero())
        return -1;
    const milliseconds restante = limite - ceil<milliseconds>(Relogio::now() - inicio);
    return static_cast<int>(std::clamp<milliseconds::rep>(restante.count(), 0, INT_MAX));
}

} // namespace

EventosSocket EsperarSocket(qintptr socket, EventosSocket pedidos,
                            std::chrono::milliseconds limite) {
    pollfd alvo{};
    alvo.fd = static_cast<int>(socket);
    alvo.events =
        static_cast<short>((pedidos.leitura ? POLLIN : 0) | (pedidos.escrita ? POLLOUT : 0) |
                           (pedidos.excecao ? POLLPRI : 0));
    const Relogio::time_point inicio = Relogio::now();
    int prontos = 0;
    while ((prontos = ::poll(&alvo, 1, Restante(inicio, limite))) < 0)
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(),
                                    "Falha ao esperar pela conexão de rede");
    if (prontos == 0)
        return {};
    // A hang-up or an error wakes every waiter: the read or write that follows reports it.
    const bool falha = (alvo.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    return {pedidos.leitura && (falha || (alvo.revents & POLLIN) != 0),
            pedidos.escrita && (falha || (alvo.revents & POLLOUT) != 0),
            pedidos.excecao && (falha || (alvo.revents & POLLPRI) != 0)};
}

} // namespace plataforma
