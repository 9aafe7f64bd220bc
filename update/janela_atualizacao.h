#pragma once

#include "update/botoes_mensagem.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

// The one gateway from the update logic to the main window. The update logic never sees a
// widget: TMain implements this with widgets, the tests with a recording fake.
// Every call is made on the user-interface thread, but for the download thread's own window
// (update/janelas_download_p.h).
class JanelaAtualizacao {
public:
    virtual ~JanelaAtualizacao() = default;

    // Replace the whole text of the phase line (labDowload) or the detail line (lblStatus).
    virtual void DefinirTextoDownload(const QString& texto) = 0;
    virtual void DefinirTextoStatus(const QString& texto) = 0;

    // The progress bar. Its minimum is 0; the value is kept within 0 and the maximum, so a
    // maximum of 0 holds the value at 0 and a value above the maximum shows a full bar.
    virtual void DefinirMaximoProgresso(qint64 maximo) = 0;
    virtual qint64 MaximoProgresso() const = 0;
    virtual void DefinirValorProgresso(qint64 valor) = 0;
    virtual qint64 ValorProgresso() const = 0;
    virtual void DefinirProgressoVisivel(bool visivel) = 0;

    // Process every pending window event, then return: the only way the window repaints
    // while the update works on this thread.
    virtual void Bombear() = 0;

    // A problem that stops the unpacking of an archive: a modal message box with one OK
    // button; returns once the user has dismissed it.
    virtual void AvisarProblema(const QString& texto) = 0;

    // The password of an encrypted entry of `arquivo`, asked in a modal prompt; nothing
    // when the user cancels.
    virtual std::optional<QString> PedirSenha(const QString& arquivo) = 0;

    // The busy mouse pointer, shown while the database works on another thread.
    virtual void DefinirCursorOcupado(bool ocupado) = 0;

    // A modal question in the message window: the text, the kind letter that picks its
    // picture ('C', 'I', ...) and the buttons shown. True when the user accepted.
    virtual bool Perguntar(const QString& texto, char tipo, const QList<TMyButtons>& botoes) = 0;

    // The window's counters: progress events since the last pump, the ordinal of the
    // version row being processed (from 1), and the number of rows of the remote table.
    qint32 contador = 0;
    qint32 fArq = 0;
    qint32 fTotal = 0;

protected:
    JanelaAtualizacao() = default;
    JanelaAtualizacao(const JanelaAtualizacao&) = delete;
    JanelaAtualizacao& operator=(const JanelaAtualizacao&) = delete;
};
