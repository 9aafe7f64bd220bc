#pragma once

#include "base/progresso.h"
#include "platform/arquivos.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <optional>
#include <vector>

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

class LoteGravacao;

// Writes a file beside its target and renames it over the target in Confirmar(), or hands it to
// a LoteGravacao that does both later; owns the platform's ArquivoNovo. Destroyed without either
// (because something threw), it removes its work file, so the target is never left half-written
// and an existing target keeps its content. A link standing at the target is replaced as a
// link, its target never touched. With Descarga::Dispensar nothing is flushed to the disk, for a
// file the same run reads back and deletes. Throws ErroArquivo with the system's text:
// ResourceError when the disk is full or writing would eat into `reserva`, OpenError when the
// file cannot be created, WriteError for the rest.
class GravadorAtomico {
public:
    explicit GravadorAtomico(const QString& caminho, const plataforma::ReservaDisco& reserva = {},
                             plataforma::ArquivoNovo::Descarga descarga =
                                 plataforma::ArquivoNovo::Descarga::Sincronizar);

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
    friend class LoteGravacao;
    std::optional<plataforma::ArquivoNovo> arquivo_;
    bool sincronizar_;
};

// The new files of one step (a version row), confirmed together (plataforma::LoteDescarga): one
// wait on the disk for all their flushes, then the renames, in the order the files were added.
// Destroyed before Concluir(), it drops the files it holds, their targets untouched. Whenever it
// waits on the disk, the wait runs on another thread while `progresso` is called here
// (ExecutarComProgresso): one thread per wait, not one per file. Used by one thread.
class LoteGravacao {
public:
    explicit LoteGravacao(Progresso progresso = {}) : progresso_(std::move(progresso)) {}

    // Takes over the file of `gravador`, which is spent afterwards. Throws ErroArquivo when the
    // file's permissions or date cannot be set; the file is then dropped.
    void Acrescentar(GravadorAtomico& gravador);

    // Flushes every file and renames each over its target. Returns the files that did not reach
    // their target, each with the system's message; the others are in place. The batch then
    // takes new files.
    std::vector<plataforma::LoteDescarga::Falha> Concluir();

    // The files added since the last Concluir(), and their bytes (plataforma::LoteDescarga).
    qsizetype Arquivos() const { return lote_.Arquivos(); }
    qint64 Bytes() const { return lote_.Bytes(); }

private:
    plataforma::LoteDescarga lote_;
    Progresso progresso_;
};

} // namespace base
