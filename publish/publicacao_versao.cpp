/*
 * Hashes the file's whole content with SHA-256, read from the open QFile, and returns the digest
 * as lower-case hex; a failed open or read throws Erro.
 */
#include "publish/publicacao_versao.h"

#include "base/erros.h"

#include <QCryptographicHash>
#include <QFile>

QString VersaoDoConteudo(const QString& caminho) {
    QFile arquivo(caminho);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!arquivo.open(QIODevice::ReadOnly) || !hash.addData(&arquivo))
        throw Erro(QStringLiteral("Falha ao ler \"%1\": %2").arg(caminho, arquivo.errorString()));
    return QString::fromLatin1(hash.result().toHex());
}
