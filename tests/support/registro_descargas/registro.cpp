/*
 * Reads the flush-and-rename record into a list of calls, and finds the renames into a folder
 * whose old path was not flushed before them.
 */
#include "tests/support/registro_descargas/registro.h"

#include "tests/support/arquivos.h"

#include <QFile>
#include <QSet>

namespace teste {

QList<ChamadaDescarga> LerRegistroDescargas(const QString& arquivo) {
    QList<ChamadaDescarga> chamadas;
    if (!QFile::exists(arquivo))
        return chamadas;
    // value() gives an empty field when one is missing, so a two-field line gets an empty novo.
    for (const QByteArray& linha : LerArquivo(arquivo).split('\n')) {
        if (linha.isEmpty())
            continue;
        const QList<QByteArray> campos = linha.split('\t');
        // Paths are decoded as file-system bytes, not as UTF-8 text.
        chamadas.append({QString::fromUtf8(campos.value(0)), QFile::decodeName(campos.value(1)),
                         QFile::decodeName(campos.value(2))});
    }
    return chamadas;
}

QStringList RenomeadasSemDescarga(const QList<ChamadaDescarga>& chamadas, const QString& pasta) {
    QSet<QString> descarregados;
    QStringList sem;
    for (const ChamadaDescarga& chamada : chamadas) {
        // Only flushes earlier in the list count. For example, [rename a -> p/x, fsync a] reports
        // "a -> p/x", because the fsync came after the rename.
        if (chamada.Descarga())
            descarregados.insert(chamada.caminho);
        // The slash keeps a path like "p2/x" from matching the folder "p".
        if (chamada.Renomeacao() && chamada.novo.startsWith(pasta + u'/') &&
            !descarregados.contains(chamada.caminho))
            sem.append(chamada.caminho + QStringLiteral(" -> ") + chamada.novo);
    }
    return sem;
}

} // namespace teste
