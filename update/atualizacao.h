#pragma once

#include "update/banco_dados.h"
#include "update/indice_aplicadas.h"
#include "update/limites.h"
#include "update/linha_versao.h"
#include "update/minisign.h"
#include "update/tabela_versoes.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class ClienteHttp;
class JanelaAtualizacao;

// Hands over the desktop notification `nome` (which identifies it) with its title and body. It
// must return at once: the run is on the window's thread, and whoever supplies it waits for the
// desktop's answer later, once the product has been started.
using Notificar =
    std::function<void(const QString& nome, const QString& titulo, const QString& corpo)>;

// What one update run works with. The program fills it from its baked-in deployment values;
// tests point it at their own servers and folders. The download base and the HTTP limits are
// the client's own.
struct AmbienteAtualizacao {
    JanelaAtualizacao& janela;
    ClienteHttp& http;
    ConfiguracaoBanco banco;
    QString pastaPrograma; // ends in '/'
    Notificar notificar;
    LimitesBanco limitesBanco = {};
    // Every file the run writes keeps this free space on its volume.
    plataforma::ReservaDisco reserva = kReservaDiscoPadrao;
    // The publisher's keys: with any, a row is installed only when its file comes with a
    // signature of one of them for that very row (ObterEInstalar). None: files are taken as
    // they come.
    QList<minisign::ChavePublica> chaves = {};
};

// The update run, on the user-interface thread: reads the remote version table; on the first
// run (no applied-versions file) fetches every offered row (LinhaOferecida), otherwise asks
// the user when any offered row changed and fetches those, in table order, each download on a
// thread of its own while the row before it is installed here (DownloadsAdiante); records what was
// applied in "update.se" and, when every fetched row was installed, shows the notification.
// A row that was not installed is recorded as it was applied before (or not at all), so the
// next run offers it again, and its failure is counted in "update.falhas".
// Whatever stands at "update.se" and cannot be read as an applied table is moved aside to
// "update.se.ilegivel" (a link is never read through), and the run proceeds as a first run.
// Returns why the run failed, on one line, when a fetched row was refused or not installed (the
// first such row's reason) or "update.se" could not be written; nothing when it succeeded, found
// nothing to do or the user declined. Each step is logged (base/log.h).
// Throws what the database, the work folder, a download (once the rows before it are
// installed; nothing after it is fetched) or the writing of the intermediate file throws; then
// nothing is recorded in "update.se".
std::optional<QString> AtualizarArquivos(AmbienteAtualizacao& ambiente);

// Fetches row `linha` into the work folder and installs it; with the publisher's keys in
// `ambiente`, only a file signed for this row (BaixarAssinado). Nothing when it was installed;
// otherwise why not, on one line: the installation failed, the file was refused, or the row's
// names can never be installed. Throws what the download throws.
std::optional<QString> ObterEInstalar(AmbienteAtualizacao& ambiente, const LinhaVersao& linha);

// The table to record after a run: the remote rows (`remotas` as read, `linhas` its rows
// typed), except that each row in `naoAplicadas` (indexes of `remotas`) takes the values of the
// applied row that stood for it before the run (IndiceAplicadas::LocalizarAplicada; field by
// field, by name), or is left out when there was none.
TabelaVersoes TabelaAplicadaApos(const TabelaVersoes& remotas, const QList<LinhaVersao>& linhas,
                                 const QList<qsizetype>& naoAplicadas,
                                 const IndiceAplicadas& aplicadas);

// Writes `tabela` to "update.cds", compresses it into "update.se" (replaced atomically) and
// removes "update.cds", both written keeping the free space `reserva`. Before "update.se" is
// written, the folders of the rows it records are flushed (plataforma::DescarregarPastas), so
// that after a power cut it never records a file whose rename was lost; the program folder is
// flushed after it. A folder or anything else
// but a file or a link standing at "update.cds" is first moved aside to "update.cds.ilegivel".
// Throws what writing "update.cds" throws; false when a flush or the compression failed (logged),
// which leaves the previous "update.se" as it was, or with a rename that may not last.
bool GravarAplicadas(const QString& pastaPrograma, const TabelaVersoes& tabela,
                     const plataforma::ReservaDisco& reserva = {});
