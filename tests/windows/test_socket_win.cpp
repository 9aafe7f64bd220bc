/*
 * Tests EsperarSocket, which waits up to a limit for a socket, given as a plain integer, to be
 * ready for reading, writing or an exception, and reports which. The Winsock environment starts
 * Winsock once for the test program and cleans it up at the end. Socket owns one handle and closes
 * it. Vinculado and Conectar build the loopback listener and the connected client and server pair
 * that each test waits on.
 */
#include "platform/windows/socket_win.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace plataforma::win {
namespace {

using std::chrono::milliseconds;

// Long enough never to pass on a loaded machine: only a wait that never ends reaches it.
constexpr milliseconds Generoso{60'000};

class Winsock : public ::testing::Environment {
public:
    void SetUp() override {
        WSADATA dados{};
        ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &dados), 0);
    }
    void TearDown() override { ::WSACleanup(); }
};
// Registered during static initialisation, before any test runs; gtest takes ownership of the
// environment.
const auto* const winsock = ::testing::AddGlobalTestEnvironment(new Winsock);

// Owns one socket.
class Socket {
public:
    // The default holds INVALID_SOCKET, which Fechar skips, so an empty Socket is harmless.
    explicit Socket(SOCKET socket = INVALID_SOCKET) noexcept : socket_(socket) {}
    // The source is left INVALID_SOCKET so only one object closes the handle; move assignment is
    // deleted, so an open handle is never overwritten.
    Socket(Socket&& outro) noexcept : socket_(std::exchange(outro.socket_, INVALID_SOCKET)) {}
    Socket& operator=(Socket&&) = delete;
    ~Socket() { Fechar(); }

    SOCKET Valor() const { return socket_; }
    // EsperarSocket takes the handle as an integer id, not as a SOCKET.
    std::uintptr_t Id() const { return static_cast<std::uintptr_t>(socket_); }
    // The handle is swapped out before closing, so a second Fechar or the destructor closes
    // nothing.
    void Fechar() {
        if (socket_ != INVALID_SOCKET)
            ::closesocket(std::exchange(socket_, INVALID_SOCKET));
    }

private:
    SOCKET socket_;
};

Socket NovoSocketTcp() {
    return Socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
}

// A socket bound to a free port of the loopback, and that address.
std::pair<Socket, sockaddr_in> Vinculado() {
    Socket socket = NovoSocketTcp();
    // The zeroed port lets the system pick a free one; getsockname then writes the chosen port
    // back into endereco.
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int tamanho = sizeof endereco;
    if (::bind(socket.Valor(), reinterpret_cast<const sockaddr*>(&endereco), tamanho) != 0 ||
        ::getsockname(socket.Valor(), reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0)
        return {Socket(), endereco};
    return {std::move(socket), endereco};
}

// Two connected ends of a loopback TCP connection.
struct ParConectado {
    Socket cliente;
    Socket servidor;
};

std::optional<ParConectado> Conectar() {
    auto [ouvinte, endereco] = Vinculado();
    // A backlog of 1 is enough for the single client connected below.
    if (ouvinte.Valor() == INVALID_SOCKET || ::listen(ouvinte.Valor(), 1) != 0)
        return std::nullopt;
    Socket cliente = NovoSocketTcp();
    // A blocking connect to a listening loopback port completes; accept then yields the server
    // end. The listener closes when Conectar returns, without affecting the accepted connection.
    if (::connect(cliente.Valor(), reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) !=
        0)
        return std::nullopt;
    Socket servidor(::accept(ouvinte.Valor(), nullptr, nullptr));
    if (servidor.Valor() == INVALID_SOCKET)
        return std::nullopt;
    return ParConectado{std::move(cliente), std::move(servidor)};
}

// Compares all three readiness flags.
bool Iguais(EventosSocket a, EventosSocket b) {
    return a.leitura == b.leitura && a.escrita == b.escrita && a.excecao == b.excecao;
}

TEST(SocketWin, ConexaoProntaParaEscreverELerQuandoOOutroLadoEscreve) {
    std::optional<ParConectado> par = Conectar();
    ASSERT_TRUE(par);
    // A fresh connection can be written at once but has nothing to read and no exception.
    EXPECT_TRUE(Iguais(EsperarSocket(par->cliente.Id(), {true, true, true}, Generoso),
                       {false, true, false}));
    // Nothing to read: the limit passes and nothing is ready.
    EXPECT_TRUE(
        Iguais(EsperarSocket(par->cliente.Id(), {true, false, true}, milliseconds(50)), {}));
    // One byte from the server end makes the client readable.
    ASSERT_EQ(::send(par->servidor.Valor(), "x", 1, 0), 1);
    EXPECT_TRUE(Iguais(EsperarSocket(par->cliente.Id(), {true, false, false}, Generoso),
                       {true, false, false}));
}

TEST(SocketWin, DadoForaDeBandaEhExcecao) {
    std::optional<ParConectado> par = Conectar();
    ASSERT_TRUE(par);
    // An urgent byte sent with MSG_OOB is reported as an exception, not as data to read.
    ASSERT_EQ(::send(par->servidor.Valor(), "u", 1, MSG_OOB), 1);
    EXPECT_TRUE(EsperarSocket(par->cliente.Id(), {false, false, true}, Generoso).excecao);
}

TEST(SocketWin, OutroLadoFechadoAcordaQuemEsperaLeitura) {
    std::optional<ParConectado> par = Conectar();
    ASSERT_TRUE(par);
    // Closing the server end ends the stream, which wakes a reader waiting on the client.
    par->servidor.Fechar();
    EXPECT_TRUE(EsperarSocket(par->cliente.Id(), {true, false, false}, Generoso).leitura);
}

TEST(SocketWin, ConexaoRecusadaFicaProntaParaTudoOQueFoiPedido) {
    // A port bound and never listened on refuses connections.
    auto [ocupante, endereco] = Vinculado();
    ASSERT_NE(ocupante.Valor(), INVALID_SOCKET);
    Socket cliente = NovoSocketTcp();
    // Non-blocking, so connect returns WSAEWOULDBLOCK at once and the refusal comes through the
    // wait, as write and exception readiness, with SO_ERROR giving the cause.
    u_long semBloqueio = 1;
    ASSERT_EQ(::ioctlsocket(cliente.Valor(), FIONBIO, &semBloqueio), 0);
    ASSERT_NE(
        ::connect(cliente.Valor(), reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco),
        0);
    ASSERT_EQ(::WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_TRUE(
        Iguais(EsperarSocket(cliente.Id(), {false, true, true}, Generoso), {false, true, true}));
    int erro = 0;
    int tamanho = sizeof erro;
    ASSERT_EQ(::getsockopt(cliente.Valor(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&erro),
                           &tamanho),
              0);
    EXPECT_EQ(erro, WSAECONNREFUSED);
}

// Wine refuses the wait with WSAENOTSOCK; Windows may instead mark the socket POLLNVAL. Either
// way the caller learns of it: an error with Winsock's code, or a socket ready for what was
// asked, whose next call fails.
TEST(SocketWin, SocketInvalidoNaoPassaDespercebido) {
    try {
        const EventosSocket prontos = EsperarSocket(static_cast<std::uintptr_t>(INVALID_SOCKET),
                                                    {true, false, false}, milliseconds(0));
        EXPECT_TRUE(Iguais(prontos, {true, false, false}));
    } catch (const std::system_error& erro) {
        // The error must carry Winsock's own code in the system category.
        EXPECT_EQ(erro.code(), std::error_code(WSAENOTSOCK, std::system_category()));
        EXPECT_EQ(std::string(erro.what()).rfind("Falha ao esperar pela conexão de rede: ", 0), 0u)
            << erro.what();
    }
}

} // namespace
} // namespace plataforma::win
