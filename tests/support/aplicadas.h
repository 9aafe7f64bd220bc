#pragma once

#include <QString>
#include <QStringList>

namespace teste {

// The rows of the program folder's applied-versions file as "<arquivo>=<versao>", in order.
QStringList Aplicadas(const QString& pastaPrograma);

} // namespace teste
