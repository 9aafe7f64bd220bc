#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The real minisign tool, found in PATH, as the publisher would run it by hand.
namespace teste {

struct ExecucaoMinisign {
    int codigo = -1; // -1: it did not start or did not finish
    QString saida;
    QString erros;
};

// Whether the tool is in PATH; a test that needs it skips itself without it.
bool MinisignPresente();

// Runs minisign with `argumentos` in the folder `pasta`, `entrada` on its standard input (the
// password of a protected key, one line per question), and waits for it to end.
ExecucaoMinisign Minisign(const QStringList& argumentos, const QString& pasta,
                          const QByteArray& entrada = {});

// The base64 line of the .pub file at `caminho`, as `minisign -P` takes it.
QString LinhaChavePublica(const QString& caminho);

} // namespace teste
