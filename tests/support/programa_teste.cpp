/*
 * Fixture for the installation tests. SetUp creates programa/ and its work folder inside the
 * temporary folder. Baixado and Existente plant downloaded and existing files, Foto snapshots the
 * whole tree for comparison, and Registro filters the fake window's record. raiz and programa are
 * empty until SetUp has run.
 */
#include "tests/support/programa_teste.h"

#include "codec/codec_se.h"
#include "tests/support/arquivos.h"
#include "update/pasta_programa.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace teste {

void ProgramaTemporario::SetUp() {
    PastaTemporaria::SetUp();
    // Taking the absolute parent of a path named "programa" gives the temporary folder itself.
    raiz = QFileInfo(Caminho("programa")).absolutePath();
    programa = raiz + QStringLiteral("/programa/");
    // mkpath also creates programa/ on the way to its work folder.
    ASSERT_TRUE(QDir().mkpath(PastaTrabalho(programa)));
}

void ProgramaTemporario::Baixado(const QString& base, const QByteArray& conteudo) {
    // The raw file is written at the root only long enough to be compressed, then removed, so Foto
    // does not show it.
    const QString bruto = Caminho("bruto");
    EscreverArquivo(bruto, conteudo);
    // `base` is already cut: NomeBaixado would cut a name with a dot once more.
    CompactarArquivo(bruto, CaminhoNaPastaTrabalho(programa, base + QStringLiteral(".se")));
    QFile::remove(bruto);
}

void ProgramaTemporario::Existente(const QString& relativo, const QByteArray& conteudo) {
    const QString caminho = programa + relativo;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(caminho).absolutePath()));
    EscreverArquivo(caminho, conteudo);
}

QMap<QString, QByteArray> ProgramaTemporario::Foto() const {
    QMap<QString, QByteArray> foto;
    // Hidden and System entries are included, so leftover dot files show up in the snapshot.
    QDirIterator it(raiz, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relativo = QDir(raiz).relativeFilePath(info.filePath());
        // Folders get a marker, so empty folders also count when snapshots are compared.
        foto[relativo] = info.isDir() ? QByteArray("<pasta>") : LerArquivo(info.filePath());
    }
    return foto;
}

QStringList ProgramaTemporario::Registro(const QString& prefixo) const {
    QStringList linhas;
    // Keeps the record's order.
    for (const QString& linha : janela.registro)
        if (linha.startsWith(prefixo))
            linhas << linha;
    return linhas;
}

} // namespace teste
