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
    // Not empty: the name's stored bytes instead of `nome`, without the UTF-8 flag, as a tool
    // writing in a code page stores them (libzip refuses bytes that are valid UTF-8 here).
    QByteArray nomeBruto{};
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

// The archive (as CriarZip makes it, without a comment) with a comment holding `comentario`.
QByteArray ComComentario(QByteArray zip, const QByteArray& comentario);
// The archive (as CriarZip makes it, without a comment) in the zip64 form of archives past
// 4 GiB or 65535 entries: the end records saturated, the real counts in a zip64 end record,
// every local header's position in a zip64 extra field.
QByteArray EmZip64(const QByteArray& zip);

// The two headers of an entry: the local one before its data, its record in the central
// directory.
enum class Cabecalho { Local, Central };
// Offsets from a header's signature.
constexpr qsizetype kBitsLocal = 6, kHoraLocal = 10, kNomeLocal = 30;
constexpr qsizetype kBitsCentral = 8, kHoraCentral = 12, kNomeCentral = 46;
// The archive with `bytes` written over header `cabecalho` of entry `indice` (from 0), from
// `deslocamento` on: the two headers then disagree, or the entry says something else.
QByteArray Sobrescrever(QByteArray zip, Cabecalho cabecalho, int indice, qsizetype deslocamento,
                        const QByteArray& bytes);

} // namespace teste
