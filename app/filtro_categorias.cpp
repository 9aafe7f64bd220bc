/*
 * Installs, once per process, a logging filter that first defers to the previously installed one,
 * then forces info, warning and critical on for launcher-prefixed categories.
 */
#include "app/filtro_categorias.h"

#include "base/log.h"

#include <QLoggingCategory>

#include <mutex>

namespace {

QLoggingCategory::CategoryFilter filtroAnterior = nullptr;

void Filtrar(QLoggingCategory* categoria) {
    // Running the old filter first lets its choices for our categories be overridden below.
    if (filtroAnterior)
        filtroAnterior(categoria);
    if (!QLatin1String(categoria->categoryName()).startsWith(base::kPrefixoCategorias))
        return;
    categoria->setEnabled(QtInfoMsg, true);
    categoria->setEnabled(QtWarningMsg, true);
    categoria->setEnabled(QtCriticalMsg, true);
}

} // namespace

void ProtegerCategoriasDoLauncher() {
    static std::once_flag instalado;
    std::call_once(instalado, [] { filtroAnterior = QLoggingCategory::installFilter(Filtrar); });
}
