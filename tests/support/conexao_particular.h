#pragma once

#include <QDBusConnection>
#include <QString>

#include <atomic>

namespace teste {

// A connection of its own to the bus at `endereco`, closed with this object. Each has a new
// name, so nothing the code under test remembers per connection leaks from one test to the
// next. The connection is simply not connected when the address leads to no bus.
class ConexaoParticular {
public:
    explicit ConexaoParticular(const QString& endereco)
        : nome_(NovoNome()), conexao_(QDBusConnection::connectToBus(endereco, nome_)) {}
    ~ConexaoParticular() { QDBusConnection::disconnectFromBus(nome_); }
    ConexaoParticular(const ConexaoParticular&) = delete;
    ConexaoParticular& operator=(const ConexaoParticular&) = delete;

    const QDBusConnection& Conexao() const { return conexao_; }

private:
    static QString NovoNome() {
        static std::atomic<int> contador = 0;
        return QStringLiteral("teste-%1").arg(++contador);
    }

    QString nome_;
    QDBusConnection conexao_;
};

} // namespace teste
