/*
 * Builds the minisign signature of each published .se file and checks, before anything is written,
 * that its trusted comment will fit. A new row is first turned into the form the launcher reads
 * back, with null texts as empty strings. minisign::ComentarioDaLinha then turns that row and a
 * file size into the comment, and the secret key signs it together with the file's digest.
 */
#include "publish/publicacao_assinatura.h"

#include "base/erros.h"
#include "update/minisign_comentario.h"

#include <QFileInfo>

#include <limits>

namespace {

// Written as the launcher's database layer reads a text column: never null.
QString Texto(const QString& valor) {
    return valor.isNull() ? QStringLiteral("") : valor;
}

// A versao the tool computes: 64 hex digits of SHA-256.
constexpr qsizetype kTamanhoVersaoCalculada = 64;

} // namespace

LinhaVersao LinhaComoLida(const LinhaVersaoNova& linha) {
    return {std::nullopt, Texto(linha.nomes.arquivo), Texto(linha.versao), Texto(linha.nomes.path),
            Texto(linha.diretorio)};
}

void ExigirComentarioCabe(const LinhaVersaoNova& linha) {
    // The worst case stands in for unknowns: an empty versao becomes 64 zeros, the length of the
    // hash Publicar will compute, and the size is the largest qint64, so no real file can make the
    // comment longer.
    LinhaVersaoNova maior = linha;
    if (maior.versao.isEmpty())
        maior.versao = QString(kTamanhoVersaoCalculada, u'0');
    const qsizetype tamanho =
        minisign::ComentarioDaLinha(LinhaComoLida(maior), std::numeric_limits<qint64>::max())
            .size();
    if (tamanho > minisign::kTamanhoMaximoComentario)
        throw Erro(QStringLiteral("a assinatura de \"%1\" teria um comentário confiável de até %2 "
                                  "bytes, mais que o limite de %3: encurte a versão ou o nome")
                       .arg(linha.nomes.path.isEmpty() ? linha.nomes.arquivo : linha.nomes.path)
                       .arg(tamanho)
                       .arg(minisign::kTamanhoMaximoComentario));
}

// `se` is the staged compressed file, so both the size in the comment and the digest are those of
// the exact bytes later renamed into place.
QByteArray AssinaturaDoArquivo(const minisign::ChaveSecreta& chave, const LinhaVersaoNova& linha,
                               const QString& se) {
    const QByteArray comentario =
        minisign::ComentarioDaLinha(LinhaComoLida(linha), QFileInfo(se).size());
    return chave.Assinar(minisign::ResumoDoArquivo(se), comentario);
}
