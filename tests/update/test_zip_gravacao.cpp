#include "update/zip_gravacao.h"

#include "tests/support/arquivos.h"
#include "tests/support/pasta_temporaria.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>

// A new archive that cannot be written fails where libzip finds out, when it is written, with
// libzip's own text and the archive's name, and leaves nothing behind. What the publisher
// writes is read back by the launcher in the publishing tests.

namespace {

struct CasoGravador {
    const char* nome;
    const char* destino; // in the test's folder
    bool apagarFonte;

    friend void PrintTo(const CasoGravador& caso, std::ostream* saida) { *saida << caso.nome; }
};

class GravadorZipTeste : public teste::PastaTemporaria,
                         public ::testing::WithParamInterface<CasoGravador> {};

TEST_P(GravadorZipTeste, FalhaNomeiaOArquivoComOTextoDaLibzipENadaFica) {
    const CasoGravador& caso = GetParam();
    const QString fonte = Caminho(QStringLiteral("fonte.txt"));
    const QString destino = Caminho(QString::fromUtf8(caso.destino));
    teste::EscreverArquivo(fonte, "conteudo");
    GravadorZip zip(destino);
    zip.Adicionar(fonte, QStringLiteral("pasta/fonte.txt"));
    if (caso.apagarFonte) {
        ASSERT_TRUE(QFile::remove(fonte));
    }
    try {
        zip.Fechar();
        ADD_FAILURE() << "gravou";
    } catch (const ErroZip& erro) {
        const QString mensagem = QString::fromUtf8(erro.what());
        EXPECT_TRUE(mensagem.contains(destino)) << erro.what();
        EXPECT_TRUE(mensagem.contains(QString::fromUtf8(std::strerror(ENOENT)))) << erro.what();
        EXPECT_NE(erro.codigo(), 0);
    }
    EXPECT_FALSE(QFile::exists(destino));
    const QStringList sobra = caso.apagarFonte ? QStringList{} : QStringList{"fonte.txt"};
    EXPECT_EQ(Conteudo(), sobra);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, GravadorZipTeste,
    ::testing::Values(CasoGravador{"PastaDoDestinoNaoExiste", "falta/pacote.zip", false},
                      CasoGravador{"FonteSumiuAntesDeGravar", "pacote.zip", true}),
    [](const auto& info) { return std::string(info.param.nome); });

} // namespace
