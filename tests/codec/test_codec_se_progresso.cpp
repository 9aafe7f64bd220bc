#include "codec/codec_se.h"

#include "tests/codec/zlib_direto.h"
#include "tests/support/arquivos.h"
#include "tests/support/capturar.h"
#include "tests/support/fora.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

// The progress of the codec's long operations: called between the pieces of a large file, so
// that a window on the caller's thread stays alive, and abandoning the file when it throws.

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// What the files in `pasta`, work files included, hold together.
qint64 TamanhoEmGravacao(const QString& pasta) {
    qint64 total = 0;
    for (const QFileInfo& info :
         QDir(pasta).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        total += info.size();
    return total;
}

struct CasoOperacao {
    const char* nome;
    std::function<void(const QString& origem, const QString& destino,
                       const codec::OpcoesGravacao& opcoes)>
        executar;
    bool entradaComprimida;
};

class ProgressoDaOperacao : public teste::ComFora,
                            public ::testing::WithParamInterface<CasoOperacao> {
protected:
    // 8 MiB of content, compressed or not as the operation reads it, outside the folder the
    // operation writes in.
    QString Origem() {
        const QString origem = Fora(QStringLiteral("origem"));
        teste::EscreverArquivo(origem, GetParam().entradaComprimida
                                           ? teste::ComprimirComZlib(conteudo_, 9, 15)
                                           : conteudo_);
        return origem;
    }

    const QByteArray conteudo_ = teste::DadosDeExemplo(8 * kMiB, 7);
};

// Each call sees the work file further along: the progress comes between the pieces, not
// before or after the whole.
TEST_P(ProgressoDaOperacao, EhChamadoEnquantoOArquivoEstaSendoGravado) {
    const QString origem = Origem();
    const QString destino = Caminho(QStringLiteral("destino"));
    QList<qint64> vistos;
    codec::OpcoesGravacao opcoes;
    opcoes.progresso = [&] {
        if (!QFileInfo::exists(destino))
            vistos << TamanhoEmGravacao(Caminho({}));
    };

    GetParam().executar(origem, destino, opcoes);

    qsizetype crescentes = 0;
    for (qsizetype i = 1; i < vistos.size(); ++i)
        crescentes += vistos[i] > vistos[i - 1] ? 1 : 0;
    EXPECT_GE(crescentes, 3) << vistos.size() << " calls";
    const QByteArray escrito = teste::LerArquivo(destino);
    EXPECT_TRUE(GetParam().entradaComprimida
                    ? escrito == conteudo_
                    : teste::DescomprimirComZlib(escrito, conteudo_.size()) == conteudo_);
}

// The caller's window closing (or anything else it throws) abandons the operation: nothing is
// left behind in the folder.
TEST_P(ProgressoDaOperacao, ProgressoQueFalhaAbandonaOArquivo) {
    const QString origem = Origem();
    codec::OpcoesGravacao opcoes;
    opcoes.progresso = [] { throw std::runtime_error("janela fechada"); };

    const auto erro = teste::Capturar<std::runtime_error>(
        [&] { GetParam().executar(origem, Caminho(QStringLiteral("destino")), opcoes); });

    ASSERT_TRUE(erro);
    EXPECT_STREQ(erro->what(), "janela fechada");
    EXPECT_TRUE(Conteudo().isEmpty()) << Conteudo().join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Operacoes, ProgressoDaOperacao,
    ::testing::Values(CasoOperacao{"Descompactar",
                                   [](const QString& origem, const QString& destino,
                                      const codec::OpcoesGravacao& opcoes) {
                                       DescompactarArquivo(origem, destino, opcoes);
                                   },
                                   true},
                      CasoOperacao{"Compactar",
                                   [](const QString& origem, const QString& destino,
                                      const codec::OpcoesGravacao& opcoes) {
                                       CompactarArquivo(origem, destino, opcoes);
                                   },
                                   false}),
    [](const auto& info) { return std::string(info.param.nome); });

} // namespace
