#pragma once

#include "publish/publicacao_tabela.h"
#include "update/banco_dados.h"
#include "update/minisign_chave_secreta.h"

#include <QList>
#include <QString>
#include <QStringList>

class QTextStream;

// One run of the publisher tool, from the files given to the rows written.

struct PedidoPublicacao {
    QString raiz;      // the web root that holds "download/"
    QString diretorio; // "Aplicacao", "SchemasNFe"
    QString versao;    // empty: each row's versao is its content's hash
    ConfiguracaoBanco banco;
    QStringList entradas;            // files and folders, as given
    QString chave;                   // a minisign secret key file; empty: nothing is signed
    minisign::FonteSenha senhaChave; // asked only when that key is protected
};

// What was published for one entry.
struct ResumoPublicacao {
    LinhaVersaoNova linha;
    qlonglong idSubstituido = -1; // -1: a new row
};

// Publishes every entry of `pedido` as one .se file in raiz/download/diretorio/ and one row
// of versao, or nothing at all: every check (names, sizes, the launcher's rules, the rows
// already published) runs before anything is written, the .se files appear together, and the
// rows are committed in one transaction only after them, so a launcher never reads a versao
// whose content is not there yet. With a key, each .se gets its signature beside it
// (<name>.se.minisig), put in place with it; the key is read, and its password asked, before
// anything else. Progress lines go to `progresso`. Throws Erro for a refusal or a wrong
// password, ErroBanco, ErroZip, and the codec's errors.
QList<ResumoPublicacao> Publicar(const PedidoPublicacao& pedido, QTextStream& progresso);

// The summary line of one published row.
QString DescreverResumo(const ResumoPublicacao& resumo);
