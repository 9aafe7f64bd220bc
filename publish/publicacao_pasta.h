#pragma once

#include <QString>
#include <QStringList>

// A publisher's folder as the zip archive the launcher unpacks. The launcher writes every
// entry straight into its install folder under the entry's bare name, so the folder's
// structure may go into the archive but two files may not share a bare name.

// The files under `pasta`, subfolders included, as paths relative to it with '/', sorted so
// that the same folder always gives the same archive. Throws Erro for a folder
// without files, a bare name the launcher could not write, or two files whose bare names
// differ only in letter case or not at all.
QStringList ArquivosDaPasta(const QString& pasta);

// Writes the zip archive `destino` holding `relativos` (from ArquivosDaPasta) of `pasta`,
// deflated, each entry with its file's modification time and its name in UTF-8, flagged as
// such. Throws ErroZip with libzip's message and code.
void CriarZip(const QString& pasta, const QStringList& relativos, const QString& destino);
