#pragma once

#include "platform/arquivos.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <mutex>
#include <optional>

class QMessageLogContext;

// The run's log file: every message of Qt's logging as one line, "<local time with
// milliseconds> <category> <message>", appended to "MorvenaLauncher.log" in the program folder
// (CaminhoLog). Lines logged before the file is opened are kept in memory and written, in
// order, when it opens; a log that never opens writes nothing. A file that cannot be opened or
// written is given up without a word: the run goes on as before. Thread-safe; never throws.
class RegistroExecucao {
public:
    // Past this size the log is rotated when it is opened: it becomes "MorvenaLauncher.log.1",
    // replacing the one before, and a new log starts.
    static constexpr qint64 kLimiteRotacao = 1024 * 1024;

    RegistroExecucao() = default;
    RegistroExecucao(const RegistroExecucao&) = delete;
    RegistroExecucao& operator=(const RegistroExecucao&) = delete;

    // Keeps or writes the line of one message; line breaks in it become spaces.
    void Registrar(const char* categoria, const QString& mensagem) noexcept;

    // Rotates and opens the log of `pastaPrograma` (ending in '/'), never through a link, and
    // writes the lines kept so far. Only the first call does anything.
    void Abrir(const QString& pastaPrograma) noexcept;

private:
    void Gravar(const QByteArray& linhas);

    std::mutex mutex_;
    bool aberturaTentada_ = false;
    QByteArray pendentes_;
    std::optional<plataforma::ArquivoAcrescimo> arquivo_;
};

// Makes `registro` receive every message of Qt's logging for as long as this object lives, each
// still handed on to the handler that was there before; then puts that handler back. One at a
// time per process. Used on the thread that owns the application.
class InstalacaoRegistro {
public:
    explicit InstalacaoRegistro(RegistroExecucao& registro);
    ~InstalacaoRegistro();
    InstalacaoRegistro(const InstalacaoRegistro&) = delete;
    InstalacaoRegistro& operator=(const InstalacaoRegistro&) = delete;
};
