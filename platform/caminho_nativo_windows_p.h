#pragma once

// Internal to platform/: the one conversion of the Windows adapter from the launcher's paths to
// the core's.

#include <QDir>
#include <QString>

#include <string>

namespace plataforma {

// The path as Windows wants it: '\' separators, UTF-16.
inline std::wstring CaminhoNativo(const QString& caminho) {
    return QDir::toNativeSeparators(caminho).toStdWString();
}

} // namespace plataforma
