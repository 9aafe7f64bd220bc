#pragma once

#include "publish/publicacao_nomes.h"

#include <QList>
#include <QString>

class ConexaoBanco;

// The publisher's side of the table versao: reading what is published and writing rows.
// Every value goes into the statements escaped by the connection. Throws ErroBanco.

struct LinhaVersaoExistente {
    qlonglong id = 0;
    QString arquivo; // a null value reads as empty
    QString versao;
    QString path;
    QString diretorio;
};

// A row as the tool writes it.
struct LinhaVersaoNova {
    NomesPublicados nomes;
    QString versao;
    QString diretorio;
};

// Waits up to `segundos` for the server's named lock of the publisher tool and holds it until
// the connection closes, so two publications never check the same rows and then both write.
// Throws Erro when another publication keeps it.
void ReservarPublicacao(ConexaoBanco& conexao, int segundos = 30);

// Every row of versao; none when the table does not exist yet.
QList<LinhaVersaoExistente> LerLinhasVersao(ConexaoBanco& conexao);

// Creates versao, with the columns the launcher reads, when it does not exist. A statement
// that commits any open transaction: call it before starting one.
void CriarTabelaVersaoSeFaltar(ConexaoBanco& conexao);

// Inserts `linha`, or overwrites the row `id` with it when id is not negative.
void GravarLinhaVersao(ConexaoBanco& conexao, const LinhaVersaoNova& linha, qlonglong id);
