#pragma once

#include <QString>

// The default versao of a published file: the SHA-256 of the content the launcher installs
// (the file itself, or the zip archive of a folder), as 64 lower-case hex digits. The same
// content always gives the same versao, so republishing an unchanged file offers no update.
// Reads the file in pieces; throws Erro when it cannot be read.
QString VersaoDoConteudo(const QString& caminho);
