#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QSaveFile>
#include <QString>

namespace codec {

// Reads one file from its start to its end in pieces of a fixed size, so memory stays flat
// however large the file. Owns the open file and its buffer; throws ErroArquivo.
class LeitorArquivo {
public:
    explicit LeitorArquivo(const QString& caminho);

    // The next piece, valid until the next call; empty once the file is exhausted.
    QByteArrayView Ler();

private:
    QFile arquivo_;
    QByteArray buffer_;
};

// Writes a file beside its target and renames it over the target in Confirmar(). Destroyed
// without Confirmar() (because something threw), it removes its work file, so the target is
// never left half-written and an existing target keeps its content. Throws ErroArquivo.
class GravadorAtomico {
public:
    explicit GravadorAtomico(const QString& caminho);

    void Gravar(QByteArrayView dados);
    void Confirmar();

private:
    QSaveFile arquivo_;
};

} // namespace codec
