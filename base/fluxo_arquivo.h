#pragma once

#include "base/progresso.h"
#include "platform/arquivos.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <optional>

namespace base {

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

// Writes a file beside its target and renames it over the target in Confirmar(); owns the
// platform's ArquivoNovo. Destroyed without Confirmar() (because something threw), it removes its
// work file, so the target is never left half-written and an existing target keeps its content.
// A link standing at the target is replaced as a link, its target never touched. Throws
// ErroArquivo with the system's text: ResourceError when the disk is full or writing would eat
// into `reserva`, OpenError when the file cannot be created, WriteError for the rest.
class GravadorAtomico {
public:
    explicit GravadorAtomico(const QString& caminho, const plataforma::ReservaDisco& reserva = {});

    void Gravar(QByteArrayView dados);

    // What the new file will get: the permissions of the regular file it replaces, else a new
    // file's. Applied to the new file at Confirmar(), never to the target's old entry.
    QFileDevice::Permissions Permissoes() const;
    void DefinirPermissoes(QFileDevice::Permissions permissoes);
    void DefinirDataModificacao(const QDateTime& data);

    // Flushes the file to the disk and renames it over the target. With `progresso` the flush,
    // which may take seconds for a large file, runs on another thread while `progresso` is
    // called here every kIntervaloProgresso (ExecutarComProgresso).
    void Confirmar(const Progresso& progresso = {});

private:
    std::optional<plataforma::ArquivoNovo> arquivo_;
};

} // namespace base
