#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <optional>

struct st_mysql; // the library's MYSQL

// The TLS of one database connection (Connector/C), for a deployment that requires it: no
// connection without TLS, and the server's certificate and name verified against the system's
// store and the deployment's own authorities. Lives until the connection's handshake is over.
// Throws ErroBanco with the library's or the system's message.
class TlsBanco {
public:
    TlsBanco(st_mysql* mysql, const QByteArray& autoridadesExtras);

private:
    // Connector/C takes authorities only as a file or a folder of files, read during the
    // handshake; the folder is removed with this object.
    std::optional<QTemporaryDir> pasta_;
};
