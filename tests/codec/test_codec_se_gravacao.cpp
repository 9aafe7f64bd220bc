/*
 * Tests run in a ComFora fixture, whose Fora paths lie outside the test folder, and Entrada writes
 * a level-9 zlib stream of the given data as the source. One test plants a link to an outside file
 * at the destination and checks that a regular file replaces the link while a snapshot of the
 * outside file stays equal. Another fills a small volume of its own up to a configured reserve. A
 * parameterised set checks the destination's mode bits after decompression, with and without the
 * executable option.
 */
#include "base/erros.h"
#include "codec/codec_se.h"

#include "tests/codec/zlib_direto.h"
#include "tests/support/arquivos.h"
#include "tests/support/capturar.h"
#include "tests/support/fora.h"
#include "tests/support/volume_pequeno.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// How the codec writes its destination: never through a link planted there, with the execute
// bit when asked, and never into the disk's reserve.

namespace {

using teste::Capturar;

constexpr qint64 kMiB = 1024 * 1024;

class Gravacao : public teste::ComFora {
protected:
    // Always the same source path, overwritten on each call.
    QString Entrada(const QByteArray& dados) {
        teste::EscreverArquivo(Caminho("entrada.se"), teste::ComprimirComZlib(dados, 9, 15));
        return Caminho("entrada.se");
    }
};

TEST_F(Gravacao, DescompactarSobreLinkNaoMexeNoAlvo) {
    // The snapshot is taken before anything runs, so any change made through the link shows up in
    // the comparison below.
    const teste::Retrato antes = teste::PlantarArquivoDeFora(Fora("alvo"));
    teste::CriarLink(Fora("alvo"), Caminho("destino"));
    const QByteArray dados = teste::DadosDeExemplo(300 * 1024, 5);

    DescompactarArquivo(Entrada(dados), Caminho("destino"));

    // TipoSemSeguir looks at the entry itself, so a link still standing at the destination would
    // not count as a file here.
    EXPECT_EQ(plataforma::TipoSemSeguir(Caminho("destino")), plataforma::TipoEntrada::Arquivo);
    EXPECT_TRUE(teste::LerArquivo(Caminho("destino")) == dados);
    EXPECT_EQ(teste::RetratoDe(Fora("alvo")), antes);
    EXPECT_EQ(Conteudo(), QStringList({"destino", "entrada.se"}));
}

// On a volume of its own, so that no other process can free space between measuring it and
// writing, and let the whole file through.
TEST_F(Gravacao, ReservaAtingidaEhErroDeRecursoEODestinoFica) {
    if (!teste::VolumePequeno::Possivel())
        GTEST_SKIP() << teste::VolumePequeno::Impedimento().toStdString();
    const teste::VolumePequeno volume(32 * kMiB);
    const QString entrada = volume.Caminho("entrada.se");
    teste::EscreverArquivo(entrada, teste::ComprimirComZlib(QByteArray(16 * kMiB, '\0'), 9, 15));
    const QString destino = volume.Caminho("destino");
    teste::EscreverArquivo(destino, "anterior");
    codec::OpcoesGravacao opcoes;
    // The reserve is set 4 MiB below the free space, while the output is 16 MiB of zeros, so
    // writing must cross the reserve long before the end.
    opcoes.reserva = {volume.Livre() - 4 * kMiB, 100};

    const auto erro = Capturar<ErroArquivo>([&] { DescompactarArquivo(entrada, destino, opcoes); });
    ASSERT_TRUE(erro);
    EXPECT_EQ(erro->erro(), QFileDevice::ResourceError);
    EXPECT_TRUE(QString::fromUtf8(erro->what())
                    .startsWith(QStringLiteral("Falha ao gravar \"%1\": ").arg(destino)))
        << erro->what();
    // The old content and the absence of any work file show the failed write did not touch the
    // destination.
    EXPECT_EQ(teste::LerArquivo(destino), "anterior");
    EXPECT_EQ(volume.Conteudo(), QStringList({"destino", "entrada.se"}));
}

struct CasoExecutavel {
    const char* nome;
    mode_t antes;
    bool executavel;
    mode_t depois;
};

void PrintTo(const CasoExecutavel& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class Executavel : public Gravacao, public ::testing::WithParamInterface<CasoExecutavel> {};

// With the option set, execute is added for each class that can already read: 0644 becomes 0755,
// 0604 becomes 0705 and 0600 becomes 0700; without the option, 0644 stays 0644.
TEST_P(Executavel, GanhaExecucaoOndeHaLeitura) {
    teste::EscreverArquivo(Caminho("destino"), "anterior");
    // The starting mode is set on the existing destination before decompression.
    ASSERT_EQ(::chmod(QFile::encodeName(Caminho("destino")).constData(), GetParam().antes), 0);
    codec::OpcoesGravacao opcoes;
    opcoes.executavel = GetParam().executavel;

    DescompactarArquivo(Entrada("#!/bin/sh\n"), Caminho("destino"), opcoes);

    EXPECT_EQ(teste::LerArquivo(Caminho("destino")), "#!/bin/sh\n");
    EXPECT_EQ(teste::Modo(Caminho("destino")), GetParam().depois);
}

INSTANTIATE_TEST_SUITE_P(Modos, Executavel,
                         ::testing::Values(CasoExecutavel{"todos_leem", 0644, true, 0755},
                                           CasoExecutavel{"dono_e_outros_leem", 0604, true, 0705},
                                           CasoExecutavel{"so_o_dono", 0600, true, 0700},
                                           CasoExecutavel{"sem_a_opcao", 0644, false, 0644}),
                         [](const auto& caso) { return std::string(caso.param.nome); });

} // namespace
