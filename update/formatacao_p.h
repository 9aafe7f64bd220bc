#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

// The number texts of the main window's status lines, in the user's locale.

// bytes ÷ 1024 ÷ 1024 with exactly three decimals and the locale's decimal separator, no
// group separator, then " bytes": 1 572 864 in Brazilian Portuguese gives "1,500 bytes".
// The unit word stays "bytes" although the number is in mebibytes.
QString FormatarTamanho(qint64 bytes, const QLocale& local = QLocale());

// parte × 100 ÷ inteiro rounded to a whole number, then "%": 512 of 1024 gives "50%".
// An inteiro of 0 or less has no meaningful share and gives "0%".
QString FormatarPercentual(qint64 parte, qint64 inteiro, const QLocale& local = QLocale());
