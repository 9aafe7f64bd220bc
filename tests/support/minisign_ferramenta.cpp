/*
 * Finds minisign in PATH and runs it as a child process, feeding its standard input and collecting
 * its exit code, output and errors. The tool is looked up again on each call, so MinisignPresente
 * and Minisign see PATH as it is at that moment.
 */
#include "tests/support/minisign_ferramenta.h"

#include "tests/support/arquivos.h"

#include <QProcess>
#include <QStandardPaths>

namespace teste {

namespace {

QString Executavel() {
    return QStandardPaths::findExecutable(QStringLiteral("minisign"));
}

} // namespace

bool MinisignPresente() {
    return !Executavel().isEmpty();
}

ExecucaoMinisign Minisign(const QStringList& argumentos, const QString& pasta,
                          const QByteArray& entrada) {
    QProcess processo;
    processo.setWorkingDirectory(pasta);
    processo.start(Executavel(), argumentos);
    // A tool that cannot start, such as an empty path when it is missing, yields -1 and Qt's
    // reason in erros.
    if (!processo.waitForStarted())
        return {-1, {}, processo.errorString()};
    processo.write(entrada);
    // Closing the channel gives the tool end of file after the password lines, so it does not wait
    // for more input.
    processo.closeWriteChannel();
    // A protected key costs the tool seconds of scrypt; the deadline is only a safety net.
    if (!processo.waitForFinished(120'000)) {
        processo.kill();
        processo.waitForFinished();
        return {-1, {}, QStringLiteral("minisign não terminou")};
    }
    // After a crash Qt's exit code means nothing, so -1 is reported instead.
    const int codigo = processo.exitStatus() == QProcess::NormalExit ? processo.exitCode() : -1;
    return {codigo, QString::fromUtf8(processo.readAllStandardOutput()),
            QString::fromUtf8(processo.readAllStandardError())};
}

QString LinhaChavePublica(const QString& caminho) {
    // Index 1 is the line after the comment line. value() gives an empty string when the file has
    // fewer lines.
    return QString::fromLatin1(LerArquivo(caminho)).split(u'\n').value(1).trimmed();
}

} // namespace teste
