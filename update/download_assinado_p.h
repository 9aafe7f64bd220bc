#pragma once

#include "base/erros.h"
#include "update/linha_versao.h"
#include "update/minisign.h"

#include <QList>
#include <QString>

class ClienteHttp;

// Fetching a version row's file only as the publisher signed it for that row. Runs on the
// user-interface thread, through the run's one HTTP client.

// A row's file that the publisher did not sign for that row: the row fails as a failed
// installation does, and the run goes on. what() says why, with the check's own message.
class RecusaAssinatura : public Erro {
public:
    RecusaAssinatura(const QString& sufixoUrl, const QString& motivo);
};

// The signature of the file at `sufixoUrl`: that URL + ".minisig".
QString SufixoUrlAssinatura(const QString& sufixoUrl);

// Fetches row `linha`'s signature (SufixoUrlAssinatura, at most kTamanhoMaximoAssinatura bytes,
// with no progress event), then its file into the work folder as ClienteHttp::BaixarArquivo
// does, stopped once it passes the size signed and hashed as it arrives. The file is accepted
// only when one of `chaves` signed it, with the trusted comment of this very row
// (minisign::ComentarioDaLinha) and its size. Nothing is inflated here.
// Throws RecusaAssinatura when the signature is missing (404), malformed or larger than
// allowed, made by another key or over another file, its trusted comment altered or another
// row's, or the file larger or smaller than signed; what the downloads throw for anything else
// (the connection, any other status, the local disk), which ends the run.
void BaixarAssinado(ClienteHttp& http, const LinhaVersao& linha,
                    const QList<minisign::ChavePublica>& chaves);
