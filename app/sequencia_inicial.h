#pragma once

#include <QString>
#include <functional>

class JanelaAtualizacao;

// Finds the program folder (ending in '/'); may throw.
using LocalizadorPasta = std::function<QString()>;

// The update step of the start-up sequence, given the program folder. Whatever it throws is
// dropped.
using PassoAtualizacao = std::function<void(const QString& pastaPrograma)>;

// Runs once the update lock is settled (held, or unusable), before the update step, given the
// program folder: where the run's log is opened. Whatever it throws is dropped.
using AoTravar = std::function<void(const QString& pastaPrograma)>;

// What is left to finish once the product has been started: the delivery of the update's
// notification. Whatever it throws is dropped.
using Conclusao = std::function<void()>;

// The product's companion programs, started from the program folder and looked for by name
// among every process of the machine.
struct ProgramasDoProduto {
    QString servidor = QStringLiteral("MorvenaServer.exe");
    QString cliente = QStringLiteral("MorvenaClient.exe");
};

// The launcher's whole life after its window first becomes active: show the connection text,
// find the program folder, take its update lock ("update.lock"), run `aoTravar` and the update
// step, or, when another launcher holds the lock, show that and wait for it, pumping the window,
// run `aoTravar` and no update; then make sure the server runs, start the client, empty and
// remove the work folder, release the lock, run `concluir` and request the application's
// termination. Each of these is logged (base/log.h).
// A failure anywhere is dropped and the next step still runs; with no program folder nothing
// is started. Runs on the user-interface thread; never throws.
void ExecutarSequenciaInicial(JanelaAtualizacao& janela, const LocalizadorPasta& localizarPasta,
                              const PassoAtualizacao& atualizar,
                              const ProgramasDoProduto& programas = {},
                              const Conclusao& concluir = {},
                              const AoTravar& aoTravar = {}) noexcept;

// Unlinks every file and link directly in the work folder, following none, or the work folder
// itself when it is a link; subfolders and their content stay. Failures are ignored: leftovers
// go with the next run.
void LimparTemp(const QString& pastaPrograma) noexcept;
