#pragma once

#include <QString>
#include <functional>

class JanelaAtualizacao;

// The update step of the start-up sequence. Whatever it throws is dropped.
using PassoAtualizacao = std::function<void()>;

// The launcher's whole life after its window first becomes active: show the connection
// text, run the update step inside a guard that swallows every failure, make sure the
// product's server runs, start its client, empty and remove the work folder and request
// the application's termination. `pastaPrograma` ends in '/'.
// Runs on the user-interface thread; never throws.
void ExecutarSequenciaInicial(JanelaAtualizacao& janela, const QString& pastaPrograma,
                              const PassoAtualizacao& atualizar);

// Deletes every file directly in the work folder; subfolders and their content stay.
// Failures are ignored: leftovers go with the next run.
void LimparTemp(const QString& pastaPrograma);

// The work folder, where downloads land: the program folder's "Temp".
QString PastaTrabalho(const QString& pastaPrograma);
