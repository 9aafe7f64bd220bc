#include "codec/codec_se.h"

#include "tests/codec/zlib_direto.h"
#include "tests/support/arquivos.h"
#include "tests/support/pasta_temporaria.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <ostream>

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

struct CasoOutroCompressor {
    const char* nome;
    int nivel, bitsJanela, nivelMemoria;

    friend void PrintTo(const CasoOutroCompressor& caso, std::ostream* saida) {
        *saida << caso.nome;
    }
};

class FluxoDeOutraConfiguracao : public PastaTemporaria,
                                 public ::testing::WithParamInterface<CasoOutroCompressor> {};

// Published files are not made by this codec: any conforming zlib stream must inflate.
TEST_P(FluxoDeOutraConfiguracao, Descompacta) {
    const CasoOutroCompressor& caso = GetParam();
    const QByteArray dados = Dados(Grande, Tipo::Exemplo);
    teste::EscreverArquivo(
        Caminho("outro.se"),
        teste::ComprimirComZlib(dados, caso.nivel, caso.bitsJanela, caso.nivelMemoria));
    DescompactarArquivo(Caminho("outro.se"), Caminho("volta"));
    EXPECT_TRUE(teste::LerArquivo(Caminho("volta")) == dados);
    EXPECT_TRUE(DescompactarParaMemoria(Caminho("outro.se")) == dados);
}

INSTANTIATE_TEST_SUITE_P(Casos, FluxoDeOutraConfiguracao,
                         ::testing::Values(CasoOutroCompressor{"NivelMaisRapido", 1, 15, 8},
                                           CasoOutroCompressor{"JanelaEMemoriaMinimas", 6, 9, 1},
                                           CasoOutroCompressor{"SoBlocosGuardados", 0, 15, 9}),
                         [](const auto& info) { return std::string(info.param.nome); });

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
