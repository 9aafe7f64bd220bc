#pragma once

// Loopback ports that misbehave the way a server or a network can, for the clients' limits.
namespace teste {

// A loopback port whose connections the kernel accepts (the listen backlog) but where
// nothing is ever read or written: a database server that hangs before its greeting.
class ServidorMudo {
public:
    ServidorMudo();
    ~ServidorMudo();
    ServidorMudo(const ServidorMudo&) = delete;
    ServidorMudo& operator=(const ServidorMudo&) = delete;
    int porta() const { return porta_; }

private:
    int porta_ = 0; // before socket_, whose initialisation fills it
    int socket_ = -1;
};

// A loopback port whose listen queue is already full: the kernel drops every further
// connection attempt unanswered, as a firewall that swallows packets does, so a client's TCP
// connect never completes.
class ServidorLotado {
public:
    ServidorLotado();
    ~ServidorLotado();
    ServidorLotado(const ServidorLotado&) = delete;
    ServidorLotado& operator=(const ServidorLotado&) = delete;
    int porta() const { return porta_; }

private:
    int porta_ = 0; // before socket_, whose initialisation fills it
    int socket_ = -1;
    int ocupante_ = -1; // the one connection the queue holds
};

// A loopback port that was free a moment ago and where nothing listens.
int PortaFechada();

// Whether a server takes connections on this loopback port now.
bool AlguemOuve(int porta);

} // namespace teste
