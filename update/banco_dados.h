#pragma once

#include "base/erros.h"
#include "update/limites.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

// A small owner of one MariaDB client connection (Connector/C): connect, run one statement,
// read every row. The client library stays out of this header.

// A failure of the database or of the client library: a Portuguese prefix saying what was
// being done, then the library's or the server's own message. codigo() is the library's
// error number (mysql_errno), kPrazoEsgotado when a connection's deadline passed, or 0 for a
// failure found by our own checks. Transitoria() for a server that could not be reached, was
// lost, timed out or was too busy; a refused login, a missing table, our own checks are
// permanent. Told apart where the publisher's tool takes a missing table for an empty one.
class ErroBanco : public ErroDaBiblioteca {
public:
    // The server's own number for a timeout in the protocol (ER_NET_READ_INTERRUPTED): whoever
    // knows MariaDB's numbers reads it as a timeout, and the client library's own errors
    // (2000 and up) never carry it.
    static constexpr int kPrazoEsgotado = 1159;

    ErroBanco(const QString& mensagem, unsigned int codigo);
};

// Where the publisher's database is and whom to log in as. A deployment value: the programs
// bake theirs in (cmake/Implantacao.cmake, BancoPadrao), the publisher's tool lets its command
// line change them, tests fill their own.
struct ConfiguracaoBanco {
    QString host;
    int porta = 3306;
    QString nome; // the database
    QString usuario;
    QString senha;
    // Whether the connection must use TLS, with the server's certificate and name verified
    // against the system's store and `autoridadesExtras` (PEM, may be empty).
    bool tls = false;
    QByteArray autoridadesExtras;
};

struct ColunaResultado {
    QString nome;
    bool inteiro = false; // integer column types; everything else is read as text
    qint32 tamanho = 0;   // characters the column may hold, as the server declares it
};

// The whole result of a statement. A value is a null QVariant, a qlonglong for an integer
// column or a QString decoded from UTF-8. A statement without a result set gives no columns.
struct ResultadoConsulta {
    QList<ColunaResultado> colunas;
    QList<QList<QVariant>> linhas;
};

// Initialises the client library for the calling thread and releases it at the end of its
// scope. Every thread other than the one that first connected holds one while it uses the
// library.
class SessaoThreadBanco {
public:
    SessaoThreadBanco();
    ~SessaoThreadBanco();
    SessaoThreadBanco(const SessaoThreadBanco&) = delete;
    SessaoThreadBanco& operator=(const SessaoThreadBanco&) = delete;
};

// The moment by which all the work given to a connection must have ended, and the length of
// time it was set for, which the error names.
struct PrazoBanco {
    std::chrono::steady_clock::time_point fim;
    std::chrono::milliseconds duracao{0};

    // The deadline `duracao` from now.
    static PrazoBanco APartirDeAgora(std::chrono::milliseconds duracao);
};

struct st_mysql; // the library's MYSQL

// One open connection, in the utf8mb4 character set, with the given limits. Used by one
// thread at a time; the constructor and Consultar throw ErroBanco.
//
// Every wait is bounded by the library's own limits, counted afresh at each wait: `conectar`
// for the TCP connection and the server's greeting, `ler` for each later read or write. A
// server that drips one byte now and then never trips those, so a connection may also have a
// `prazo`: connecting, sending and reading every answer all end by then, however the server
// drips, with ErroBanco::kPrazoEsgotado. Without one (the publisher's tool, whose statements
// may rightly wait on a lock) only the limits per wait apply. A host name, unlike an address,
// is first looked up by the system's resolver under the resolver's own limits.
class ConexaoBanco {
public:
    ConexaoBanco(const ConfiguracaoBanco& configuracao, LimitesBanco limites = {},
                 std::optional<PrazoBanco> prazo = std::nullopt);
    ~ConexaoBanco();
    ConexaoBanco(ConexaoBanco&&) noexcept;
    ConexaoBanco& operator=(ConexaoBanco&&) noexcept;

    // Sends `sql` unchanged, as UTF-8, and reads its whole result.
    ResultadoConsulta Consultar(const QString& sql);

    // `valor` made safe to stand between single quotes in a statement of this connection
    // (mysql_real_escape_string, in the connection's character set). Throws ErroBanco.
    QString Escapar(const QString& valor) const;

private:
    struct Fechar {
        void operator()(st_mysql* mysql) const noexcept;
    };
    std::unique_ptr<st_mysql, Fechar> mysql_;
    std::optional<PrazoBanco> prazo_;
};
