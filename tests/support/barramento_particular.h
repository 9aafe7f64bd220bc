#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace teste {

// A D-Bus daemon of our own for the life of this object, with a session bus's rules but no
// service activation, so that no notification server installed on the machine is ever started
// on it. Setup failures throw std::runtime_error, which fails the test.
class BarramentoParticular {
public:
    BarramentoParticular();
    ~BarramentoParticular();
    BarramentoParticular(const BarramentoParticular&) = delete;
    BarramentoParticular& operator=(const BarramentoParticular&) = delete;

    // What a client puts in DBUS_SESSION_BUS_ADDRESS to reach this bus.
    const QString& Endereco() const { return endereco_; }

private:
    QTemporaryDir pasta_;
    QProcess daemon_;
    QString endereco_;
};

} // namespace teste
