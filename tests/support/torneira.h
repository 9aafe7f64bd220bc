#pragma once

#include <QProcess>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>
#include <string>

namespace teste {

// The TCP proxy of torneira.py, started on a loopback port for the life of this object
// and forwarding every connection to a target server, both ways. With a Gotejamento, the
// target's answers drip: on each connection the first `apos` bytes the server sends pass
// unchanged and every later byte goes alone, `intervalo` after the one before. Put one in
// front of the test MariaDB (apos 0: the greeting drips; a few KiB: the handshake passes and
// the query's answer drips) or in front of an HTTP server (apos 0: the status line drips;
// the head's size: the body drips). Setup failures throw std::runtime_error, which fails the
// test; the destructor kills the proxy and waits for it, closing every connection it held.
class Torneira {
public:
    struct Gotejamento {
        qint64 apos = 0;
        std::chrono::milliseconds intervalo{200};
    };

    // `portaOuvir` 0 takes a free port; a fixed one serves a program built to connect there.
    Torneira(const QString& hostAlvo, int portaAlvo,
             std::optional<Gotejamento> gotejamento = std::nullopt, quint16 portaOuvir = 0);
    ~Torneira();
    Torneira(const Torneira&) = delete;
    Torneira& operator=(const Torneira&) = delete;

    // Where clients connect, on 127.0.0.1.
    quint16 porta() const { return porta_; }

private:
    void Parar();
    [[noreturn]] void Falhar(const std::string& mensagem);

    QProcess processo_;
    quint16 porta_ = 0;
};

} // namespace teste
