/*
 * Installs copies of the companion program into a program folder, parses the lines it appends to
 * companheiros.log there, and watches /proc for processes still running from the folder.
 * LerInicios reads the whole log and hands each line to LerInicio, and ContarInicios counts
 * matching executable names over that list. EsperarFimDosCompanheiros polls CompanheiroRodando
 * through EsperarAte, so waiting there first lets the log hold every start.
 */
#include "tests/support/companheiros.h"

#include "tests/support/esperar.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace teste {

QString CaminhoCompanheiro() {
    return QStringLiteral(COMPANHEIRO);
}

bool InstalarCompanheiro(const QString& pastaPrograma, const QString& nome) {
    const QString destino = QDir(pastaPrograma).filePath(nome);
    // QFile::copy does not overwrite, so installing under a name already present in the folder
    // returns false; the permissions set come to mode 0750.
    return QFile::copy(CaminhoCompanheiro(), destino) &&
           QFile::setPermissions(destino, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadGroup | QFile::ExeGroup);
}

std::optional<InicioCompanheiro> LerInicio(const QString& linha) {
    const QStringList campos = linha.split(QLatin1Char('\t'));
    if (campos.size() != 4)
        return std::nullopt;
    // A pid field that is not a number becomes 0.
    return InicioCompanheiro{campos[0], campos[1].toLongLong(), campos[2], campos[3]};
}

QList<InicioCompanheiro> LerInicios(const QString& pastaPrograma) {
    QList<InicioCompanheiro> inicios;
    QFile log(QDir(pastaPrograma).filePath(QStringLiteral("companheiros.log")));
    if (!log.open(QIODevice::ReadOnly))
        return inicios;
    // The newline after the last line leaves an empty trailing piece, which LerInicio drops
    // because it has only one field.
    for (const QByteArray& linha : log.readAll().split('\n')) {
        if (const std::optional<InicioCompanheiro> inicio = LerInicio(QString::fromUtf8(linha)))
            inicios.append(*inicio);
    }
    return inicios;
}

qsizetype ContarInicios(const QString& pastaPrograma, const QString& executavel) {
    qsizetype total = 0;
    for (const InicioCompanheiro& inicio : LerInicios(pastaPrograma))
        total += inicio.executavel == executavel ? 1 : 0;
    return total;
}

bool CompanheiroRodando(const QString& pastaPrograma) {
    // The exe links hold resolved paths, hence the canonical path. The trailing slash keeps
    // "/tmp/p2/x" from matching the folder "/tmp/p".
    const QString pasta = QDir(pastaPrograma).canonicalPath() + QLatin1Char('/');
    const QStringList pids =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Entries of /proc that are not processes have no exe link; their empty target never matches.
    for (const QString& pid : pids) {
        if (QFile::symLinkTarget(QStringLiteral("/proc/") + pid + QStringLiteral("/exe"))
                .startsWith(pasta))
            return true;
    }
    return false;
}

bool EsperarFimDosCompanheiros(const QString& pastaPrograma) {
    return EsperarAte([&] { return !CompanheiroRodando(pastaPrograma); }, 30000);
}

} // namespace teste
