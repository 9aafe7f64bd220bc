#pragma once

#include "update/linha_versao.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The trusted comment that binds a signed .se file to its version row: a JSON object
// {"arquivo", "versao", "path", "diretorio"} with the row's texts (null where the row's field is
// null) and "tamanho", the .se file's size in bytes. A signature moved to another row, or an old
// signed file offered under a newer row, is refused. Plain data, any thread.

namespace minisign {

// The largest trusted comment the publisher writes: the minisign tool verifies it whole.
constexpr qsizetype kTamanhoMaximoComentario = 4000;

struct ComentarioConfiavel {
    std::optional<QString> arquivo; // nullopt: JSON null
    std::optional<QString> versao;
    std::optional<QString> path;
    std::optional<QString> diretorio;
    qint64 tamanho = 0;
};

// The comment for `linha` and a .se file of `tamanho` bytes, compact, keys in the order above,
// the texts in UTF-8.
QByteArray ComentarioDaLinha(const LinhaVersao& linha, qint64 tamanho);

// Reads a trusted comment; the order of the keys and the spacing do not matter, unknown keys
// are ignored. Throws Erro when it is not a JSON object, or a key is missing or of another type
// (the texts: a string or null; tamanho: a whole number not negative).
ComentarioConfiavel LerComentario(QByteArrayView texto);

// Throws Erro naming the first field of `linha` that the comment does not hold exactly: a null
// field matches only null, an empty text only "".
void ConferirLinha(const ComentarioConfiavel& comentario, const LinhaVersao& linha);

// Throws Erro when `tamanho` is not the size signed.
void ConferirTamanho(const ComentarioConfiavel& comentario, qint64 tamanho);

} // namespace minisign
