/*
 * Opens loopback TCP sockets on ports the kernel chooses, to stage server behaviour for client
 * tests: a listener that never talks, a listener whose queue is full, a port freed right after
 * binding, and a probe. AbrirSocketLocal binds with port zero and reads the chosen port back
 * through getsockname, writing it into its argument. That is why each class declares porta_ before
 * socket_: the port is filled while socket_ is initialised. Each constructor closes what it opened
 * before it throws, and each destructor closes its descriptors.
 */
#include "tests/support/portas.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace teste {
namespace {

// A socket bound to a port of the loopback address chosen by the kernel.
int AbrirSocketLocal(int& porta) {
    const int descritor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    // sin_port stays zero from the value-initialisation, so bind lets the kernel choose a free
    // port.
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    auto* generico = reinterpret_cast<sockaddr*>(&endereco);
    if (descritor < 0 || ::bind(descritor, generico, tamanho) != 0 ||
        ::getsockname(descritor, generico, &tamanho) != 0) {
        if (descritor >= 0)
            ::close(descritor);
        throw std::runtime_error("não foi possível abrir uma porta local");
    }
    // getsockname wrote the port in network byte order, so it is converted to host order.
    porta = ntohs(endereco.sin_port);
    return descritor;
}

} // namespace

ServidorMudo::ServidorMudo() : socket_(AbrirSocketLocal(porta_)) {
    // With a backlog of 8 the kernel completes connections that are never accepted, so a client
    // connects but never receives a byte.
    if (::listen(socket_, 8) != 0) {
        ::close(socket_);
        throw std::runtime_error("não foi possível escutar na porta do servidor mudo");
    }
}

ServidorMudo::~ServidorMudo() {
    ::close(socket_);
}

ServidorLotado::ServidorLotado() : socket_(AbrirSocketLocal(porta_)) {
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The address of this object's own listening port, for the connection that fills its queue.
    endereco.sin_port = htons(static_cast<uint16_t>(porta_));
    // A backlog of 0 leaves room for one connection, which this one takes, never accepted.
    ocupante_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::listen(socket_, 0) != 0 || ocupante_ < 0 ||
        ::connect(ocupante_, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) {
        if (ocupante_ >= 0)
            ::close(ocupante_);
        ::close(socket_);
        throw std::runtime_error("não foi possível encher a fila do servidor lotado");
    }
}

ServidorLotado::~ServidorLotado() {
    ::close(ocupante_);
    ::close(socket_);
}

int PortaFechada() {
    int porta = 0;
    ::close(AbrirSocketLocal(porta));
    return porta;
}

bool AlguemOuve(int porta) {
    const int descritor = ::socket(AF_INET, SOCK_STREAM, 0);
    if (descritor < 0)
        throw std::runtime_error("não foi possível abrir um socket");
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = htons(static_cast<uint16_t>(porta));
    // A refused connection, meaning nothing listens, gives false. The connect blocks until it is
    // answered.
    const bool ouve =
        ::connect(descritor, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) == 0;
    ::close(descritor);
    return ouve;
}

} // namespace teste
