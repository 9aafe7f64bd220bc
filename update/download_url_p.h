#pragma once

#include <QByteArray>
#include <QString>

// The URL of a published file: the download base followed by the caller's suffix, with `\`
// turned into `/` and, in the suffix, every character that may not stand in a URL path
// percent-encoded as UTF-8 (a space, `?`, `#`, `%`, anything outside ASCII ...).
// "Relatório.se" goes out as "Relat%C3%B3rio.se"; ASCII letters, digits, `.`, `-`, `_` and
// `/` go out unchanged. The base is taken as given.
QByteArray MontarUrlDownload(const QString& urlBase, const QString& sufixoUrl);
