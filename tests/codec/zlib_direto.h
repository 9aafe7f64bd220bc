#pragma once

#include <QByteArray>
#include <QString>

// Plain zlib, apart from the code under test: the reference the codec tests compare with.
namespace teste {

// One-shot deflate with the given framing: 15 zlib, 31 gzip, -15 raw deflate.
QByteArray ComprimirComZlib(const QByteArray& dados, int nivel, int bitsJanela,
                            int nivelMemoria = 8);

// zlib's uncompress(); fails the test unless `fluxo` inflates to exactly `tamanho` bytes.
QByteArray DescomprimirComZlib(const QByteArray& fluxo, qsizetype tamanho);

// The text zlib itself gives when it rejects `fluxo` (msg, else its code's text).
QString MensagemDoZlib(const QByteArray& fluxo);

} // namespace teste
