#pragma once

#include "update/banco_dados.h"
#include "update/implantacao.h"
#include "update/tabela_versoes.h"

#include <QList>
#include <QString>
#include <functional>

class ClienteHttp;
class JanelaAtualizacao;

// Shows the desktop notification `nome` (which identifies it) with its title and body.
using Notificar =
    std::function<void(const QString& nome, const QString& titulo, const QString& corpo)>;

// What one update run works with. The program fills it from its baked-in deployment values;
// tests point it at their own servers and folders.
struct AmbienteAtualizacao {
    JanelaAtualizacao& janela;
    ClienteHttp& http;
    Implantacao implantacao;
    QString pastaPrograma; // ends in '/'
    Notificar notificar;
};

// The update run, on the user-interface thread: reads the remote version table; on the first
// run (no applied-versions file) fetches every row, otherwise asks the user when anything
// changed and fetches the changed rows, in table order; records what was applied in
// "update.se" and, when every fetched row was installed, shows the notification.
// A row whose installation failed is recorded as it was applied before (or not at all), so
// the next run offers it again. Throws what the database, the applied-versions file, a
// download or the writing of the intermediate file throws; then nothing is recorded.
void AtualizarArquivos(AmbienteAtualizacao& ambiente);

// Fetches row `linha` of `remotas` into the work folder and installs it. False when the
// installation failed; throws what the download throws.
bool ObterEInstalar(AmbienteAtualizacao& ambiente, const TabelaVersoes& remotas, qsizetype linha);

// The table to record after a run: the remote rows, except that each row in `falhas`
// (indexes of `remotas`) takes the values of the applied row that stood for it before the
// run (matched by name, field by field), or is left out when there was none.
TabelaVersoes TabelaAplicadaApos(const TabelaVersoes& remotas, const QList<qsizetype>& falhas,
                                 const TabelaVersoes& aplicadas);

// Writes `tabela` to "update.cds", compresses it into "update.se" (replaced atomically) and
// removes "update.cds". Throws what writing "update.cds" throws; false when the compression
// failed, which leaves the previous "update.se" as it was.
bool GravarAplicadas(const QString& pastaPrograma, const TabelaVersoes& tabela);
