#include "update/formatacao_p.h"

#include <cmath>

namespace {

// The window's patterns have no thousands separator, whatever the locale's habit.
QLocale SemSeparadorDeGrupo(const QLocale& local) {
    QLocale copia = local;
    copia.setNumberOptions(copia.numberOptions() | QLocale::OmitGroupSeparator);
    return copia;
}

} // namespace

QString FormatarTamanho(qint64 bytes, const QLocale& local) {
    const double mebibytes = static_cast<double>(bytes) / 1024.0 / 1024.0;
    return SemSeparadorDeGrupo(local).toString(mebibytes, 'f', 3) + QStringLiteral(" bytes");
}

QString FormatarPercentual(qint64 parte, qint64 inteiro, const QLocale& local) {
    if (inteiro <= 0)
        return SemSeparadorDeGrupo(local).toString(0) + QLatin1Char('%');
    // Halves round away from zero, like the window's "0%" pattern.
    const double percentual = static_cast<double>(parte) * 100.0 / static_cast<double>(inteiro);
    return SemSeparadorDeGrupo(local).toString(static_cast<qlonglong>(std::llround(percentual))) +
           QLatin1Char('%');
}
