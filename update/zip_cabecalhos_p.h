#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

class QFile;

// What the central directory of an archive says of one entry and libzip keeps to itself.
struct CabecalhoCentral {
    quint16 bits = 0;        // the general-purpose bit flags
    quint64 inicioLocal = 0; // where the entry's local header starts
    QByteArray nome{};       // the name's bytes as stored
};

// The general-purpose flag of an entry whose name is UTF-8.
constexpr quint16 kBitNomeUtf8 = 0x0800;

// The entries of the central directory of the open archive `arquivo`, in stored order, zip64
// records included; a count the directory's bytes do not hold is never allocated. Throws
// ErroZip: ZIP_ER_NOZIP when no central directory is found, ZIP_ER_INCONS when it is cut short
// or lies outside the file, ZIP_ER_READ with the system's message.
QList<CabecalhoCentral> LerDiretorioCentral(QFile& arquivo);

// Whether the signature of a local header stands at `posicao` of `arquivo`. Throws ErroZip
// (ZIP_ER_READ) when the file cannot be read there.
bool CabecalhoLocalEm(QFile& arquivo, quint64 posicao);
