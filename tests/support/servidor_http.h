#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

namespace teste {

// One request as the server received it: the TCP connection it came on (numbered from 1 in
// the order they were accepted) and its raw bytes up to the empty line.
struct PedidoRecebido {
    int conexao = 0;
    QByteArray bruto;
};

// The scriptable HTTP server of servidor_http.py, started on a free loopback port for the
// life of this object. Answers are scripted per path (see the script for the fields of a
// resposta). Setup failures throw std::runtime_error, which fails the test.
class ServidorHttp {
public:
    ServidorHttp();
    ~ServidorHttp();
    ServidorHttp(const ServidorHttp&) = delete;
    ServidorHttp& operator=(const ServidorHttp&) = delete;

    quint16 porta() const { return porta_; }
    // "http://127.0.0.1:<porta>/download/"
    QString UrlBase() const;

    void Rota(const QString& caminho, const QJsonObject& resposta);
    // Lets every answer held by "segurar" go on, now and from now on.
    void Liberar();
    QList<PedidoRecebido> Pedidos();
    int Conexoes();

private:
    QJsonObject Comando(const QJsonObject& comando);
    QJsonObject LerLinha();

    QProcess processo_;
    quint16 porta_ = 0;
};

// A body for a resposta's "corpo" field.
QString Base64(const QByteArray& dados);

} // namespace teste
