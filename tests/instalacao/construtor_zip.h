#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace teste {

// One entry of an archive built for a test. A name ending in '/' is a folder entry.
struct EntradaTeste {
    QString nome{};
    QByteArray conteudo{};
    bool comprimida = true;            // deflate; stored otherwise
    std::optional<quint32> modoUnix{}; // written "by Unix" with this mode; by DOS otherwise
    bool somenteLeituraDos = false;
    qint64 data = 0;    // modification time, seconds since the epoch; 0 leaves libzip's
    QByteArray senha{}; // not empty: traditional PKWARE encryption
};

// The bytes of a zip archive holding `entradas` in order, built with libzip. Fails the current
// test (and returns nothing useful) when libzip refuses.
QByteArray CriarZip(const QList<EntradaTeste>& entradas);

// Corrupt variants of a good archive, made by cutting or flipping its bytes.
// The archive with one byte of `trecho` (which must occur once, in a stored entry) flipped:
// the entry's data no longer matches its CRC-32.
QByteArray EstragarConteudo(QByteArray zip, const QByteArray& trecho);
// The archive with the signature of the local header of entry `indice` (from 0) broken.
QByteArray EstragarCabecalhoLocal(QByteArray zip, int indice);
// The archive with bytes in the compressed data of entry `indice` overwritten.
QByteArray EstragarFluxo(QByteArray zip, int indice);
// The archive with the compression method of entry `indice` set to `metodo`, in its local and
// its central header.
QByteArray TrocarMetodo(QByteArray zip, int indice, quint16 metodo);

} // namespace teste
