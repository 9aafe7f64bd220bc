#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <stdexcept>

namespace teste {

// One request as the server received it: the TCP connection it came on (numbered from 1 in
// the order they were accepted) and its raw bytes up to the empty line.
struct PedidoRecebido {
    int conexao = 0;
    QByteArray bruto;
};

// How a ServidorHttp listens: on a free port unless one is given, over HTTPS with a
// certificate and its key when given.
struct OpcoesServidorHttp {
    quint16 porta = 0;
    QString certificado;
    QString chave;
};

// The port given in OpcoesServidorHttp could not be taken (used, or not permitted): what()
// holds the system's message.
class PortaIndisponivel : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The scriptable HTTP server of servidor_http.py, started on a loopback port for the life of
// this object. Answers are scripted per path (see the script for the fields of a resposta).
// Setup failures throw std::runtime_error, which fails the test.
class ServidorHttp {
public:
    explicit ServidorHttp(const OpcoesServidorHttp& opcoes = {});
    ~ServidorHttp();
    ServidorHttp(const ServidorHttp&) = delete;
    ServidorHttp& operator=(const ServidorHttp&) = delete;

    quint16 porta() const { return porta_; }
    // "http[s]://<host>:<porta>/download/", the port left out when it is the scheme's own.
    QString UrlBase(const QString& host = QStringLiteral("127.0.0.1")) const;

    void Rota(const QString& caminho, const QJsonObject& resposta);
    // Answers served in order, one per request; the last one answers every request after it.
    void Rota(const QString& caminho, const QList<QJsonObject>& respostas);
    // Lets every answer held by "segurar" go on, now and from now on.
    void Liberar();
    QList<PedidoRecebido> Pedidos();
    int Conexoes();
    // The body bytes every answer sent so far.
    qint64 BytesCorpo();

private:
    QJsonObject Comando(const QJsonObject& comando);
    QJsonObject LerLinha();

    QProcess processo_;
    quint16 porta_ = 0;
    bool tls_ = false;
};

// A body for a resposta's "corpo" field.
QString Base64(const QByteArray& dados);

// "<Range>|<If-Range>" of a received request (PedidoRecebido::bruto); "" when it has neither.
QString FaixaDoPedido(const QByteArray& bruto);

} // namespace teste
