/*
 * Tests how the download client treats the local file in the program's Temp folder. A missing Temp
 * or a directory in the file's place fails with ErroArquivo before any connection. A link planted
 * at the destination is replaced by a regular file and its target is left untouched. A disk
 * reserve stops an endless body, and a full disk fails with the platform's own message. Each test
 * builds an AmbienteDownload whose fake server counts connections and whose window logs its status
 * lines.
 */
#include "base/erros.h"
#include "platform/arquivos.h"
#include "tests/support/arquivos.h"
#include "tests/support/capturar.h"
#include "tests/support/volume_pequeno.h"
#include "tests/update/ambiente_download.h"
#include "update/download_erros_p.h"

#include <QDateTime>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <limits>
#include <system_error>

namespace {

using teste::AmbienteDownload;
using teste::Resposta;

constexpr qint64 kMiB = 1024 * 1024;

// Hidden and system entries are listed too, so any leftover file shows up, whatever its
// attributes.
QStringList ConteudoDoTemp(const AmbienteDownload& amb) {
    return QDir(amb.pastaPrograma + "Temp")
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class LocalImpossivel : public ::testing::TestWithParam<const char*> {};

TEST_P(LocalImpossivel, FalhaAntesDeQualquerPedidoSerEnviado) {
    AmbienteDownload amb;
    amb.servidor.Rota("/download/a.se", Resposta("x"));
    // "sem_temp" removes Temp entirely; the other parameter keeps Temp but creates a directory
    // where a.se would be written.
    if (GetParam() == std::string("sem_temp"))
        QDir(amb.pastaPrograma + "Temp").removeRecursively();
    else
        QDir().mkpath(amb.Local("a.se/dentro"));

    EXPECT_THROW(amb.Cliente()->BaixarArquivo("a.se", "a.se"), ErroArquivo);
    // No connection at all shows that the failure came while preparing the local file, not during
    // the transfer.
    EXPECT_EQ(amb.servidor.Conexoes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Casos, LocalImpossivel, ::testing::Values("sem_temp", "pasta_no_nome"),
                         [](const auto& info) { return std::string(info.param); });

// The server's reply, what Temp/a.se must hold afterwards, and whether BaixarArquivo must throw
// ErroDownload.
struct CasoLink {
    const char* nome;
    QJsonObject resposta;
    QByteArray local; // Temp/a.se afterwards
    bool falha;
};

void PrintTo(const CasoLink& caso, std::ostream* os) {
    *os << caso.nome;
}

class LinkNoTemp : public ::testing::TestWithParam<CasoLink> {};

// Someone who may write Temp plants a link there, hoping the launcher, with its rights,
// writes a file of their choosing elsewhere.
TEST_P(LinkNoTemp, EhSubstituidoPeloDownloadESeuAlvoFicaComoEstava) {
    const CasoLink& caso = GetParam();
    AmbienteDownload amb;
    QTemporaryDir fora;
    const QString alvo = fora.filePath("livros.dat");
    teste::EscreverArquivo(alvo, "os livros do cliente");
    // The modification time is recorded too, so a rewrite with identical content would still be
    // caught.
    const QDateTime data = QFileInfo(alvo).lastModified();
    ASSERT_TRUE(QFile::link(alvo, amb.Local("a.se")));
    amb.servidor.Rota("/download/a.se", caso.resposta);

    bool falhou = false;
    try {
        amb.Cliente()->BaixarArquivo("a.se", "a.se");
    } catch (const ErroDownload&) {
        falhou = true;
    }

    EXPECT_EQ(falhou, caso.falha);
    EXPECT_EQ(teste::LerArquivo(alvo), "os livros do cliente");
    EXPECT_EQ(QFileInfo(alvo).lastModified(), data);
    // TipoSemSeguir looks at the entry itself, not its target, so this shows the link was replaced
    // rather than written through.
    EXPECT_EQ(plataforma::TipoSemSeguir(amb.Local("a.se")), plataforma::TipoEntrada::Arquivo);
    // In the 404 case the expected content is empty: the link is still replaced, by an empty file.
    EXPECT_EQ(teste::LerArquivo(amb.Local("a.se")), caso.local);
}

INSTANTIATE_TEST_SUITE_P(Casos, LinkNoTemp,
                         ::testing::Values(CasoLink{"sucesso", Resposta("publicado"), "publicado",
                                                    false},
                                           CasoLink{"404",
                                                    {{"status", "HTTP/1.1 404 Not Found"},
                                                     {"corpo", teste::Base64("<html>404</html>")}},
                                                    {},
                                                    true}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(ArquivoLocal, CorpoSemFimParaAntesDaReservaEDeixaSoOArquivoVazio) {
    if (!teste::VolumePequeno::Possivel())
        GTEST_SKIP() << teste::VolumePequeno::Impedimento().toStdString();
    // 8 MiB to spare on a volume of the test's own, whatever this machine's disk holds and
    // whatever other processes write or free on it meanwhile.
    const teste::VolumePequeno volume(32 * kMiB);
    AmbienteDownload amb;
    amb.pastaPrograma = volume.Caminho("programa/");
    ASSERT_TRUE(QDir().mkpath(PastaTrabalho(amb.pastaPrograma)));
    amb.servidor.Rota("/download/a.se", Resposta(teste::DadosDeExemplo(64 * 1024),
                                                 {{"comprimento", "nenhum"}, {"sem_fim", true}}));
    // The reserve leaves only 8 MiB of the volume's free space writable, so the endless body is
    // stopped there, well before the volume itself fills.
    const plataforma::ReservaDisco reserva{volume.Livre() - 8 * kMiB, 100};

    const auto erro = teste::Capturar<ErroArquivo>([&] {
        amb.Cliente(teste::SemBombeioPorTempo(), {}, reserva)->BaixarArquivo("a.se", "a.se");
    });

    ASSERT_TRUE(erro);
    // The reserve stopped it, not the small volume running out.
    EXPECT_TRUE(QString::fromUtf8(erro->what()).contains("o volume precisa manter"))
        << erro->what();
    // Only a.se is left in Temp, and it is empty: nothing of the body written before the stop
    // remains.
    EXPECT_EQ(ConteudoDoTemp(amb), QStringList{"a.se"});
    EXPECT_EQ(QFileInfo(amb.Local("a.se")).size(), 0);
    // The finishing status is shown exactly once even though the download failed.
    EXPECT_EQ(amb.janela.registro.count("status:Finalizando ..."), 1);
}

TEST(ArquivoLocal, DiscoCheioFalhaODownloadComAMensagemDaPlataforma) {
    AmbienteDownload amb;
    amb.servidor.Rota("/download/a.se", Resposta(teste::DadosDeExemplo(1000)));
    // A reserve of the whole volume: not one byte may be written.
    const plataforma::ReservaDisco cheio{std::numeric_limits<qint64>::max(), 100};
    std::string esperada;
    // A probe write under the same reserve captures the exact text the platform layer raises, so
    // the test does not hard-code it.
    try {
        plataforma::ArquivoNovo sonda(amb.Local("a.se"), cheio);
        sonda.Gravar("x", 1);
    } catch (const std::system_error& e) {
        esperada = e.what();
    }
    ASSERT_FALSE(esperada.empty());

    try {
        amb.Cliente(teste::SemBombeioPorTempo(), {}, cheio)->BaixarArquivo("a.se", "a.se");
        FAIL() << "a full disk must fail the download";
    } catch (const ErroArquivo& e) {
        EXPECT_EQ(e.what(), esperada);
    }
    // After the failure a.se remains in Temp, with no other entry beside it.
    EXPECT_EQ(ConteudoDoTemp(amb), QStringList{"a.se"});
    EXPECT_EQ(amb.janela.registro.count("status:Finalizando ..."), 1);
}

} // namespace
