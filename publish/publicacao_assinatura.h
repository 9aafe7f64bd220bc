#pragma once

#include "publish/publicacao_tabela.h"
#include "update/linha_versao.h"
#include "update/minisign_chave_secreta.h"

#include <QByteArray>
#include <QString>

// The signature the publisher writes beside each .se file, so a launcher that trusts its public
// key installs only what it published, and only under the row it was published for.

// `linha` as the launcher will read it back from versao: the tool writes every field as a text,
// never NULL, so an empty field is "" and not null.
LinhaVersao LinhaComoLida(const LinhaVersaoNova& linha);

// Throws Erro, before anything is written, when the trusted comment of `linha` could pass
// kTamanhoMaximoComentario whatever the size of its .se file. `versao` empty: the row's
// versao will be a SHA-256 in hex.
void ExigirComentarioCabe(const LinhaVersaoNova& linha);

// The .minisig text of the .se file at `se` for `linha`, signed with `chave`. Throws
// ErroArquivo when the file cannot be read.
QByteArray AssinaturaDoArquivo(const minisign::ChaveSecreta& chave, const LinhaVersaoNova& linha,
                               const QString& se);
