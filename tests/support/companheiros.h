#pragma once

#include <QList>
#include <QString>
#include <optional>

// Installing the stand-in companion program (companheiro.cpp) in a program folder and reading
// what it records. The companion appends "<executable>\t<pid>\t<cwd>\t<session>" to
// companheiros.log beside itself each time it starts.
namespace teste {

struct InicioCompanheiro {
    QString executavel;
    qint64 pid = 0;
    QString pastaAtual;
    QString sessao;
};

// The companion program as built.
QString CaminhoCompanheiro();

// Copies the companion program into the folder under `nome`, executable. A real copy:
// /proc/<pid>/exe resolves symbolic links, so a link would keep the original name.
bool InstalarCompanheiro(const QString& pastaPrograma, const QString& nome);

// One line of companheiros.log; nothing when it does not have the four fields.
std::optional<InicioCompanheiro> LerInicio(const QString& linha);

// Every start recorded in the folder's companheiros.log, in order.
QList<InicioCompanheiro> LerInicios(const QString& pastaPrograma);
qsizetype ContarInicios(const QString& pastaPrograma, const QString& executavel);

// True while a process, of any age, runs an executable from the folder: a companion started from
// it that has not ended yet. Zombies do not count (their executable link is gone), and neither do
// other users' processes, whose links cannot be read.
bool CompanheiroRodando(const QString& pastaPrograma);

// Waits until no companion started from the folder runs any more: every start it made is then
// recorded, and none outlives the test.
bool EsperarFimDosCompanheiros(const QString& pastaPrograma);

} // namespace teste
