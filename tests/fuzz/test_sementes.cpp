#include "update/arquivo_aplicadas_p.h"

#include "tests/support/arquivos.h"

#include <QDir>
#include <gtest/gtest.h>

// The fuzz target's seeds, written by gerar_sementes.py from the format's document, are files
// the reader accepts and the writer reproduces byte for byte. A seed gone stale after a format
// change would be refused at its first bytes and leave the fuzzing stuck in the header.

namespace {

TEST(SementesDoFuzz, SaoArquivosValidosDoFormatoAtual) {
    const QDir pasta(QStringLiteral(MORVENA_SEMENTES_FUZZ));
    const QStringList nomes = pasta.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(nomes.isEmpty()) << pasta.path().toStdString();
    for (const QString& nome : nomes) {
        const QByteArray dados = teste::LerArquivo(pasta.filePath(nome));
        try {
            EXPECT_EQ(SerializarTabela(LerTabela(dados)), dados) << nome.toStdString();
        } catch (const ErroFormatoAplicadas& erro) {
            ADD_FAILURE() << nome.toStdString() << ": " << erro.what();
        }
    }
}

} // namespace
