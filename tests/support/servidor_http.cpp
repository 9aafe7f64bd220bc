/*
 * Runs servidor_http.py under python3 as a child process and drives it over its standard streams:
 * each command is one compact JSON object written as a line, and each reply is one JSON line read
 * back. The constructor reads the first line for the port, or for the reason the port could not be
 * taken. Rota, Liberar and the three registro readers all go through Comando, which sends a
 * command and waits for its reply. The destructor ends the child by closing its input.
 */
#include "tests/support/servidor_http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <stdexcept>

namespace teste {

namespace {

// Generous: the server answers at once, but sanitizer builds and a busy machine are slow.
constexpr int kEsperaMs = 20000;

} // namespace

ServidorHttp::ServidorHttp(const OpcoesServidorHttp& opcoes) : tls_(!opcoes.certificado.isEmpty()) {
    QStringList argumentos{QStringLiteral(MORVENA_SERVIDOR_HTTP)};
    if (tls_)
        argumentos << QStringLiteral("--tls") << opcoes.certificado << opcoes.chave;
    if (opcoes.porta != 0)
        argumentos << QStringLiteral("--porta") << QString::number(opcoes.porta);
    // The script's stderr goes straight to the test's own, so stdout carries only the JSON lines
    // that LerLinha parses.
    processo_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    processo_.start(QStringLiteral("python3"), argumentos);
    if (!processo_.waitForStarted(kEsperaMs))
        throw std::runtime_error("servidor_http.py não iniciou: " +
                                 processo_.errorString().toStdString());
    const QJsonObject inicio = LerLinha();
    // A missing porta reads as 0, which the check below turns into an error. An erro entry is
    // checked first and becomes PortaIndisponivel, so a test can tell a taken port from a broken
    // setup.
    porta_ = static_cast<quint16>(inicio.value(QStringLiteral("porta")).toInt());
    if (inicio.contains(QStringLiteral("erro")))
        throw PortaIndisponivel(inicio.value(QStringLiteral("erro")).toString().toStdString());
    if (porta_ == 0)
        throw std::runtime_error("servidor_http.py não informou a porta");
}

ServidorHttp::~ServidorHttp() {
    processo_.closeWriteChannel(); // the script ends when its input does
    // A script still running after kEsperaMs is killed and reaped, so no child outlives the
    // object.
    if (!processo_.waitForFinished(kEsperaMs)) {
        processo_.kill();
        processo_.waitForFinished(kEsperaMs);
    }
}

QString ServidorHttp::UrlBase(const QString& host) const {
    const quint16 padrao = tls_ ? 443 : 80;
    const QString porta = porta_ == padrao ? QString() : QStringLiteral(":%1").arg(porta_);
    return QStringLiteral("%1://%2%3/download/")
        .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"), host, porta);
}

void ServidorHttp::Rota(const QString& caminho, const QJsonObject& resposta) {
    Comando({{QStringLiteral("cmd"), QStringLiteral("rota")},
             {QStringLiteral("caminho"), caminho},
             {QStringLiteral("resposta"), resposta}});
}

void ServidorHttp::Rota(const QString& caminho, const QList<QJsonObject>& respostas) {
    QJsonArray lista;
    for (const QJsonObject& resposta : respostas)
        lista.append(resposta);
    Comando({{QStringLiteral("cmd"), QStringLiteral("rota")},
             {QStringLiteral("caminho"), caminho},
             {QStringLiteral("respostas"), lista}});
}

void ServidorHttp::Liberar() {
    Comando({{QStringLiteral("cmd"), QStringLiteral("liberar")}});
}

QList<PedidoRecebido> ServidorHttp::Pedidos() {
    QList<PedidoRecebido> pedidos;
    const QJsonObject registro = Comando({{QStringLiteral("cmd"), QStringLiteral("registro")}});
    // The raw request travels as Base64 text because a JSON string cannot hold arbitrary bytes. A
    // missing pedidos field gives an empty list.
    for (const QJsonValue& p : registro.value(QStringLiteral("pedidos")).toArray()) {
        const QJsonObject pedido = p.toObject();
        pedidos.append(
            {pedido.value(QStringLiteral("conexao")).toInt(),
             QByteArray::fromBase64(pedido.value(QStringLiteral("bruto")).toString().toLatin1())});
    }
    return pedidos;
}

int ServidorHttp::Conexoes() {
    return Comando({{QStringLiteral("cmd"), QStringLiteral("registro")}})
        .value(QStringLiteral("conexoes"))
        .toInt();
}

qint64 ServidorHttp::BytesCorpo() {
    return static_cast<qint64>(Comando({{QStringLiteral("cmd"), QStringLiteral("registro")}})
                                   .value(QStringLiteral("bytes_corpo"))
                                   .toDouble());
}

QJsonObject ServidorHttp::Comando(const QJsonObject& comando) {
    // Compact output has no line breaks, so the newline ends exactly one command for the
    // line-reading script.
    processo_.write(QJsonDocument(comando).toJson(QJsonDocument::Compact) + '\n');
    if (!processo_.waitForBytesWritten(kEsperaMs))
        throw std::runtime_error("servidor_http.py não recebeu o comando");
    const QJsonObject resposta = LerLinha();
    if (resposta.contains(QStringLiteral("erro")))
        throw std::runtime_error(resposta.value(QStringLiteral("erro")).toString().toStdString());
    return resposta;
}

QJsonObject ServidorHttp::LerLinha() {
    // canReadLine is checked first because a whole line may already be buffered from an earlier
    // read. A line that is not a JSON object yields an empty object.
    while (!processo_.canReadLine())
        if (!processo_.waitForReadyRead(kEsperaMs))
            throw std::runtime_error("servidor_http.py não respondeu");
    return QJsonDocument::fromJson(processo_.readLine()).object();
}

QString Base64(const QByteArray& dados) {
    return QString::fromLatin1(dados.toBase64());
}

// Header names are matched case-sensitively against the exact prefix, and trimmed drops the \r of
// CRLF. "Range: bytes=100-" with "If-Range: "v1"" gives "bytes=100-|"v1""; the first header alone
// gives "bytes=100-|"; a repeated header keeps its last value.
QString FaixaDoPedido(const QByteArray& bruto) {
    QString range, seRange;
    for (const QByteArray& linha : bruto.split('\n')) {
        const QString l = QString::fromLatin1(linha.trimmed());
        if (l.startsWith(QStringLiteral("Range: ")))
            range = l.mid(7);
        else if (l.startsWith(QStringLiteral("If-Range: ")))
            seRange = l.mid(10);
    }
    return range.isEmpty() && seRange.isEmpty() ? QString() : range + QLatin1Char('|') + seRange;
}

} // namespace teste
