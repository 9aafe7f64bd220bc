#include "codec/codec_se.h"

#include "tests/codec/zlib_direto.h"
#include "tests/support/arquivos.h"
#include "tests/support/pasta_temporaria.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <zlib.h>

// What the codec writes and reads back when all goes well: the exact format, round trips of
// every size class, streams made by other compressors, bytes after the end marker.

namespace {

using teste::PastaTemporaria;

// Data larger than any buffer of the codec, in one piece or many.
constexpr qsizetype Grande = 3 * 1024 * 1024 + 17;

enum class Tipo { Exemplo, Aleatorio, Zeros };

QByteArray Dados(qsizetype tamanho, Tipo tipo) {
    switch (tipo) {
    case Tipo::Exemplo:
        return teste::DadosDeExemplo(tamanho, 7);
    case Tipo::Zeros:
        return QByteArray(tamanho, '\0');
    case Tipo::Aleatorio:
        break;
    }
    QByteArray dados(tamanho, Qt::Uninitialized);
    QRandomGenerator gerador(11);
    for (char& byte : dados)
        byte = static_cast<char>(gerador.bounded(256));
    return dados;
}

using Formato = PastaTemporaria;

TEST_F(Formato, ArquivoVazioViraOFluxoZlibVazioDeNivel9) {
    teste::EscreverArquivo(Caminho("vazio"), {});
    CompactarArquivo(Caminho("vazio"), Caminho("vazio.se"));
    EXPECT_EQ(teste::LerArquivo(Caminho("vazio.se")), QByteArray::fromHex("78DA030000000001"));
}

// Same settings as plain zlib at level 9 means the very same bytes, however the input is
// split; so this also pins memory level, window and strategy, which the header cannot show.
TEST_F(Formato, FluxoEscritoEhOQueOZlibProduzNoNivel9) {
    const QByteArray dados = Dados(Grande, Tipo::Exemplo);
    teste::EscreverArquivo(Caminho("dados"), dados);
    CompactarArquivo(Caminho("dados"), Caminho("dados.se"));

    const QByteArray fluxo = teste::LerArquivo(Caminho("dados.se"));
    ASSERT_GT(fluxo.size(), 2);
    EXPECT_EQ(static_cast<quint8>(fluxo[0]), 0x78);
    EXPECT_EQ(static_cast<quint8>(fluxo[1]), 0xDA);
    EXPECT_TRUE(teste::DescomprimirComZlib(fluxo, dados.size()) == dados);
    EXPECT_TRUE(fluxo == teste::ComprimirComZlib(dados, 9, 15));
}

struct CasoIdaEVolta {
    const char* nome;
    qsizetype tamanho;
    Tipo tipo;
};

// Names the case in test listings, instead of a dump of its bytes.
void PrintTo(const CasoIdaEVolta& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class IdaEVolta : public PastaTemporaria, public ::testing::WithParamInterface<CasoIdaEVolta> {};

// The destination exists and is longer than the result: it must be replaced, not overlaid.
TEST_P(IdaEVolta, DevolveOsMesmosBytesEmArquivoEEmMemoria) {
    const QByteArray dados = Dados(GetParam().tamanho, GetParam().tipo);
    teste::EscreverArquivo(Caminho("original"), dados);
    teste::EscreverArquivo(Caminho("volta"), QByteArray(GetParam().tamanho + 4096, 'x'));

    CompactarArquivo(Caminho("original"), Caminho("original.se"));
    DescompactarArquivo(Caminho("original.se"), Caminho("volta"));

    const QByteArray volta = teste::LerArquivo(Caminho("volta"));
    EXPECT_EQ(volta.size(), dados.size());
    EXPECT_TRUE(volta == dados);
    const QByteArray memoria = DescompactarParaMemoria(Caminho("original.se"));
    EXPECT_EQ(memoria.size(), dados.size());
    EXPECT_TRUE(memoria == dados);
    EXPECT_EQ(Conteudo(), QStringList({"original", "original.se", "volta"}));
}

INSTANTIATE_TEST_SUITE_P(
    Tamanhos, IdaEVolta,
    ::testing::Values(CasoIdaEVolta{"vazio", 0, Tipo::Exemplo},
                      CasoIdaEVolta{"um_byte", 1, Tipo::Aleatorio},
                      CasoIdaEVolta{"um_kibibyte", 1024, Tipo::Exemplo},
                      CasoIdaEVolta{"potencia_de_dois", 128 * 1024, Tipo::Aleatorio},
                      CasoIdaEVolta{"grande_misturado", Grande, Tipo::Exemplo},
                      // More compressed bytes than one read holds.
                      CasoIdaEVolta{"grande_incompressivel", Grande, Tipo::Aleatorio},
                      // Each piece read inflates to many full output buffers.
                      CasoIdaEVolta{"grande_de_zeros", Grande, Tipo::Zeros}),
    [](const auto& caso) { return std::string(caso.param.nome); });

// Published files are not made by this codec: any conforming zlib stream must inflate.
TEST_F(Formato, DescompactaFluxosDeOutrasConfiguracoes) {
    const QByteArray dados = Dados(Grande, Tipo::Exemplo);
    struct Config {
        int nivel, bitsJanela, nivelMemoria;
    };
    for (const Config c : {Config{1, 15, 8}, Config{6, 9, 1}, Config{0, 15, 9}}) {
        SCOPED_TRACE(testing::Message() << "nivel " << c.nivel << ", janela " << c.bitsJanela);
        teste::EscreverArquivo(
            Caminho("outro.se"),
            teste::ComprimirComZlib(dados, c.nivel, c.bitsJanela, c.nivelMemoria));
        DescompactarArquivo(Caminho("outro.se"), Caminho("volta"));
        EXPECT_TRUE(teste::LerArquivo(Caminho("volta")) == dados);
        EXPECT_TRUE(DescompactarParaMemoria(Caminho("outro.se")) == dados);
    }
}

// A second stream and plain noise both count as trailing bytes, never as content.
TEST_F(Formato, BytesAposOMarcadorDeFimSaoIgnorados) {
    const QByteArray dados = Dados(300 * 1024, Tipo::Exemplo);
    QByteArray fluxo = teste::ComprimirComZlib(dados, 9, 15);
    fluxo += teste::ComprimirComZlib("outro fluxo", 9, 15);
    fluxo += Dados(200 * 1024, Tipo::Aleatorio);
    teste::EscreverArquivo(Caminho("com_lixo.se"), fluxo);

    DescompactarArquivo(Caminho("com_lixo.se"), Caminho("volta"));
    EXPECT_TRUE(teste::LerArquivo(Caminho("volta")) == dados);
    EXPECT_TRUE(DescompactarParaMemoria(Caminho("com_lixo.se")) == dados);
}

} // namespace
