/*
 * Turns a publisher's folder into the list of files to archive, then into the zip itself.
 * ArquivosDaPasta walks the tree and rejects unusable or clashing names. CriarZip writes whatever
 * list it is given, so those checks only hold when the list comes from ArquivosDaPasta.
 */
#include "publish/publicacao_pasta.h"

#include "base/erros.h"
#include "publish/publicacao_nomes.h"
#include "update/zip_gravacao.h"

#include <QDir>
#include <QDirIterator>
#include <QHash>

QStringList ArquivosDaPasta(const QString& pasta) {
    QStringList relativos;
    // Keyed by the case-folded bare name, so "Dados.txt" and "sub/dados.TXT" clash even though
    // their paths differ.
    QHash<QString, QString> porNome; // case-folded bare name -> relative path
    const QDir raiz(pasta);
    QDirIterator it(pasta, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relativo = raiz.relativeFilePath(it.next());
        const QString nome = it.fileName();
        ExigirNomeSeguro(nome);
        const QString chave = nome.toCaseFolded();
        if (porNome.contains(chave))
            throw Erro(QStringLiteral("\"%1\": \"%2\" e \"%3\" seriam instalados com "
                                      "o mesmo nome, pois o launcher descompacta "
                                      "sem subpastas")
                           .arg(pasta, porNome.value(chave), relativo));
        porNome.insert(chave, relativo);
        relativos.append(relativo);
    }
    if (relativos.isEmpty())
        throw Erro(QStringLiteral("\"%1\": a pasta não tem arquivos").arg(pasta));
    // Directory iteration order is unspecified, and sorting fixes the order of the archive's
    // entries.
    relativos.sort();
    return relativos;
}

void CriarZip(const QString& pasta, const QStringList& relativos, const QString& destino) {
    GravadorZip zip(destino);
    for (const QString& relativo : relativos)
        zip.Adicionar(QDir(pasta).filePath(relativo), relativo);
    zip.Fechar();
}
