#include "update/zip_gravacao.h"

#include "tests/support/arquivos.h"
#include "tests/support/pasta_temporaria.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

// A new archive that cannot be written fails where libzip finds out, when it is written, with
// libzip's own text and the archive's name, and leaves nothing behind. What the publisher
// writes is read back by the launcher in the publishing tests.

namespace {

using GravadorZipTeste = teste::PastaTemporaria;

TEST_F(GravadorZipTeste, FalhaNomeiaOArquivoComOTextoDaLibzipENadaFica) {
    const QString fonte = Caminho(QStringLiteral("fonte.txt"));
    const struct {
        const char* caso;
        QString destino;
        bool apagarFonte;
    } casos[] = {
        {"pasta do destino não existe", Caminho(QStringLiteral("falta/pacote.zip")), false},
        {"fonte sumiu antes de gravar", Caminho(QStringLiteral("pacote.zip")), true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        teste::EscreverArquivo(fonte, "conteudo");
        GravadorZip zip(caso.destino);
        zip.Adicionar(fonte, QStringLiteral("pasta/fonte.txt"));
        if (caso.apagarFonte) {
            ASSERT_TRUE(QFile::remove(fonte));
        }
        try {
            zip.Fechar();
            ADD_FAILURE() << "gravou";
        } catch (const ErroZip& erro) {
            const QString mensagem = QString::fromUtf8(erro.what());
            EXPECT_TRUE(mensagem.contains(caso.destino)) << erro.what();
            EXPECT_TRUE(mensagem.contains(QString::fromUtf8(std::strerror(ENOENT)))) << erro.what();
            EXPECT_NE(erro.codigo(), 0);
        }
        EXPECT_FALSE(QFile::exists(caso.destino));
    }
    EXPECT_EQ(Conteudo(), QStringList{});
}

} // namespace
