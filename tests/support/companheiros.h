#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QThread>
#include <functional>

// Reading what the stand-in companion programs record, and installing them in a program
// folder. The companion appends "<executable>\t<pid>\t<cwd>\t<session>" to companheiros.log
// beside itself each time it starts.
namespace teste {

struct InicioCompanheiro {
    QString executavel;
    qint64 pid = 0;
    QString pastaAtual;
    QString sessao;
};

inline QList<InicioCompanheiro> LerInicios(const QString& pastaPrograma) {
    QList<InicioCompanheiro> inicios;
    QFile log(pastaPrograma + QStringLiteral("companheiros.log"));
    if (!log.open(QIODevice::ReadOnly))
        return inicios;
    for (const QByteArray& linha : log.readAll().split('\n')) {
        const QStringList campos = QString::fromUtf8(linha).split(QLatin1Char('\t'));
        if (campos.size() == 4)
            inicios.append({campos[0], campos[1].toLongLong(), campos[2], campos[3]});
    }
    return inicios;
}

inline qsizetype ContarInicios(const QString& pastaPrograma, const QString& executavel) {
    qsizetype total = 0;
    for (const InicioCompanheiro& inicio : LerInicios(pastaPrograma))
        total += inicio.executavel == executavel ? 1 : 0;
    return total;
}

// Polls until `condicao` holds or the time is up; events keep flowing meanwhile.
inline bool EsperarAte(const std::function<bool()>& condicao, int milissegundos = 10000) {
    QDeadlineTimer prazo(milissegundos);
    while (!condicao()) {
        if (prazo.hasExpired())
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return true;
}

// True while a process, of any age, runs an executable from the folder: a companion started from
// it that has not ended yet. Zombies do not count (their executable link is gone), and neither do
// other users' processes, whose links cannot be read.
inline bool CompanheiroRodando(const QString& pastaPrograma) {
    const QString pasta = QDir(pastaPrograma).canonicalPath() + QLatin1Char('/');
    const QStringList pids =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        if (QFile::symLinkTarget(QStringLiteral("/proc/") + pid + QStringLiteral("/exe"))
                .startsWith(pasta))
            return true;
    }
    return false;
}

// Waits until no companion started from the folder runs any more: every start it made is then
// recorded, and none outlives the test.
inline bool EsperarFimDosCompanheiros(const QString& pastaPrograma) {
    return EsperarAte([&] { return !CompanheiroRodando(pastaPrograma); }, 30000);
}

// Copies the companion program into the folder under `nome`, executable.
inline bool InstalarCompanheiro(const QString& pastaPrograma, const QString& nome) {
    const QString destino = pastaPrograma + nome;
    return QFile::copy(QStringLiteral(COMPANHEIRO), destino) &&
           QFile::setPermissions(destino, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadGroup | QFile::ExeGroup);
}

} // namespace teste
