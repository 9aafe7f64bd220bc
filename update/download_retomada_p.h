#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <optional>

// What a download that broke off needs to ask only for the rest of the file.

// The answer's validator that an If-Range may carry: its ETag when strong (a weak one names
// a file equivalent, not the same bytes, and must never go in an If-Range), else its
// Last-Modified date; empty when it has neither.
QByteArray ValidadorRetomada(QByteArrayView etag, QByteArrayView ultimaModificacao);

// A Content-Range of a 206: "bytes <primeiro>-<ultimo>/<total>", the total "*" when unknown.
struct FaixaConteudo {
    qint64 primeiro = 0;
    qint64 ultimo = 0;
    qint64 total = -1; // -1: "*"
};
// nullopt when the value is not one range of bytes as above, consistent in itself.
std::optional<FaixaConteudo> LerContentRange(QByteArrayView valor);
