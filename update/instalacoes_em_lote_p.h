#pragma once

#include "base/fluxo_arquivo.h"
#include "platform/arquivos.h"
#include "update/linha_versao.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

class JanelaAtualizacao;

// The installations of one update run, several rows to one flush batch: on a disk that others
// keep busy, each wait for a flush costs tens of milliseconds however few files it covers, so a
// run that waited once per row waited more than it inflated. The rows' files are written beside
// their targets and go in place together, flushed first, renamed in table order, once the batch
// holds kBytesPorLote or kArquivosPorLote, or when the caller asks (before a failure ends the
// run, and at its end). A row's outcome is known only then. Until then the old targets keep
// their place on the disk beside the new files: the batch's bytes bound that. Used on the
// user-interface thread.
class InstalacoesEmLote {
public:
    static constexpr qint64 kBytesPorLote = qint64{64} * 1024 * 1024;
    static constexpr qsizetype kArquivosPorLote = 1024;

    // What became of a row: nothing when it is in place whole, otherwise why not, on one line.
    struct Desfecho {
        qsizetype indice = 0;
        std::optional<QString> falha;
    };

    // The window is pumped while the batch waits on the disk.
    InstalacoesEmLote(const QString& pastaPrograma, const plataforma::ReservaDisco& reserva,
                      JanelaAtualizacao& janela);

    // Writes row `linha` (index `indice` of the table) into the batch (InstalarNoLote).
    void Instalar(qsizetype indice, const LinhaVersao& linha);

    // A row that failed before anything of it was written (a refused file): it keeps its turn
    // among the others.
    void Anotar(qsizetype indice, const QString& falha);

    // Whether the batch is due to be completed.
    bool Cheio() const;

    // Completes the batch: the rows given since the last call, in the order given, each with
    // its outcome. A row with a file that did not reach its target failed (FalhaDeInstalacao).
    QList<Desfecho> Concluir();

private:
    struct Pendente {
        qsizetype indice = 0;
        LinhaVersao linha;
        qsizetype primeiro = 0; // its files' places in the batch: [primeiro, fim)
        qsizetype fim = 0;
        std::optional<QString> falha;
    };

    QString pastaPrograma_;
    plataforma::ReservaDisco reserva_;
    JanelaAtualizacao& janela_;
    base::LoteGravacao lote_;
    QList<Pendente> pendentes_;
};
