// The real launcher against a hostile or unlucky world: links planted in its folder, servers
// that drip, a full disk, damaged files, rows that can never install, two launchers at once.
// Whatever happens, nothing outside the program folder changes and the product starts.
#include "tests/programa/programa_completo.h"
#include "tests/programa/retrato_pasta.h"
#include "tests/support/arquivos.h"
#include "tests/support/construtor_zip.h"
#include "tests/support/fora.h"
#include "tests/support/servidor_http.h"
#include "tests/support/tabela_versao.h"
#include "tests/support/torneira.h"
#include "tests/support/volume_pequeno.h"
#include "update/limites.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <zlib.h>

namespace {

using namespace teste;
using namespace std::chrono_literals;

// The real database and web ports, and the ports of the proxies placed in front of them.
const QString kLocal = QStringLiteral("127.0.0.1");
constexpr quint16 kPortaBanco = PORTA_BANCO;
constexpr quint16 kPortaWeb = PORTA_WEB;
constexpr quint16 kTorneiraBanco = PORTA_TORNEIRA_BANCO;
constexpr quint16 kTorneiraWeb = PORTA_TORNEIRA_WEB;

// A folder outside the program folder that links planted inside point at.
class Fora {
public:
    // Seeds a plain file, a hidden file and a subfolder with a file, so the snapshot comparison
    // covers each kind of entry.
    Fora() {
        EscreverArquivo(Caminho("documento.txt"), "os livros do cliente");
        EscreverArquivo(Caminho(".oculto"), "oculto");
        QDir().mkpath(Caminho("pasta"));
        EscreverArquivo(Caminho("pasta/planilha.xls"), "planilha");
    }
    QString Caminho(const QString& nome) const { return pasta_.filePath(nome); }
    RetratoPasta Retrato() const { return RetratoPasta(pasta_.path()); }

private:
    // The temporary folder is removed with the object.
    QTemporaryDir pasta_;
};

// isFile follows a link to a regular file, so the link check is what proves the planted link was
// replaced.
bool EhArquivoComum(const QString& caminho) {
    const QFileInfo info(caminho);
    return info.isFile() && !info.isSymLink();
}

// `bytes` zero bytes as a .se stream: a few kilobytes that inflate to far more than the disk.
QByteArray Bomba(qint64 bytes) {
    z_stream fluxo{};
    deflateInit(&fluxo, 1);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray saida;
    QByteArray bloco(1 << 16, Qt::Uninitialized);
    for (qint64 feitos = 0; feitos < bytes; feitos += zeros.size()) {
        const bool ultimo = feitos + zeros.size() >= bytes;
        fluxo.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        fluxo.avail_in = static_cast<uInt>(zeros.size());
        do {
            fluxo.next_out = reinterpret_cast<Bytef*>(bloco.data());
            fluxo.avail_out = static_cast<uInt>(bloco.size());
            deflate(&fluxo, ultimo ? Z_FINISH : Z_NO_FLUSH);
            saida.append(bloco.constData(), bloco.size() - fluxo.avail_out);
        } while (fluxo.avail_out == 0);
    }
    deflateEnd(&fluxo);
    return saida;
}

// One case's world: the publisher, the program folder, the folder outside it, and how the
// database and the download server behave behind the proxies the launcher talks to.
struct Cenario {
    // References to fixture objects: a Cenario must not outlive the test body that builds it.
    Publicador& publicador;
    Programa& programa;
    const Fora& fora;
    // Empty means the proxy passes the database's traffic without dripping.
    std::optional<Torneira::Gotejamento> banco{};
    std::optional<Torneira::Gotejamento> web{};
    std::unique_ptr<ServidorHttp> servidorProprio{}; // the web proxy goes here instead of nginx
    // Set after the case is prepared, so Downloads() counts only the launcher's runs.
    qsizetype downloadsAntes = 0;

    qsizetype Downloads() const { return publicador.Downloads() - downloadsAntes; }
};

// nome names the instance and its printout; preparar runs before the outside snapshot, conferir
// after all runs; volumePequeno puts the program folder on a small volume; execucoes is how many
// times the launcher runs.
struct CasoHostil {
    const char* nome;

    friend void PrintTo(const CasoHostil& caso, std::ostream* saida) { *saida << caso.nome; }
    std::function<void(Cenario&)> preparar;
    std::function<void(Cenario&, const QStringList& notificacoes)> conferir;
    bool volumePequeno = false;
    int execucoes = 1;
};

// Nothing installed, nothing recorded and no notification: the outcome when a server stalls the
// run.
void NadaRegistrado(Cenario& c, const QStringList& notificacoes) {
    EXPECT_FALSE(QFile::exists(c.programa.Pasta() + "update.se"));
    EXPECT_FALSE(QFile::exists(c.programa.Pasta() + "Financeiro.exe"));
    EXPECT_TRUE(notificacoes.isEmpty());
}

// Work files the writers leave only when something went wrong.
QStringList Sobras(const QString& pasta) {
    // Hidden files only, since the writers' work files start with a dot.
    return QDir(pasta).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
}

const CasoHostil kCasos[] = {
    {"TempEhLinkParaPastaDeFora",
     [](Cenario& c) {
         c.publicador.Publicar("Financeiro", "1", "Financeiro.exe", "programa v1");
         // Temp is replaced by a link out of the program folder before the first run; the install
         // must still succeed without touching the outside folder.
         CriarLink(c.fora.Caminho("pasta"), c.programa.Pasta() + "Temp");
     },
     [](Cenario& c, const QStringList& notificacoes) {
         EXPECT_EQ(c.programa.Arquivo("Financeiro.exe"), "programa v1");
         EXPECT_EQ(Aplicadas(c.programa.Pasta()), QStringList{"Financeiro=1"});
         EXPECT_EQ(notificacoes.size(), 1);
     }},
    {"ArquivoDoProdutoEhLinkParaArquivoDeFora",
     [](Cenario& c) {
         c.publicador.Publicar("Financeiro", "1", "Financeiro.exe", "programa v1");
         // The product file is a link to an outside document; after the run it must be a regular
         // file holding the new version, the document unchanged.
         CriarLink(c.fora.Caminho("documento.txt"), c.programa.Pasta() + "Financeiro.exe");
     },
     [](Cenario& c, const QStringList&) {
         EXPECT_TRUE(EhArquivoComum(c.programa.Pasta() + "Financeiro.exe"));
         EXPECT_EQ(c.programa.Arquivo("Financeiro.exe"), "programa v1");
     }},
    {"DestinoDeEntradaDoZipEhLinkParaArquivoDeFora",
     [](Cenario& c) {
         // The entry's path inside the archive includes a folder, yet it installs directly in the
         // program folder, where a link already stands.
         c.publicador.Publicar("Relatorios", "1", "Relatorios.zip",
                               CriarZip({{"Relatorios/anual.txt", "relatório anual"}}));
         CriarLink(c.fora.Caminho("documento.txt"), c.programa.Pasta() + "anual.txt");
     },
     [](Cenario& c, const QStringList&) {
         EXPECT_TRUE(EhArquivoComum(c.programa.Pasta() + "anual.txt"));
         EXPECT_EQ(c.programa.Arquivo("anual.txt"), "relatório anual");
     }},
    {"PastaDeInstalacaoEhLinkParaPastaDeFora",
     [](Cenario& c) {
         // The sixth argument installs the row under SchemasNFe, which is a link outside; only
         // that row fails, so there is no notification.
         c.publicador.Publicar("Esquema", "1", "Esquema.xsd", "<xs:schema/>", "SchemasNFe");
         c.publicador.Publicar("Financeiro", "1", "Financeiro.exe", "programa v1");
         CriarLink(c.fora.Caminho("pasta"), c.programa.Pasta() + "SchemasNFe");
     },
     [](Cenario& c, const QStringList& notificacoes) {
         EXPECT_EQ(c.programa.Arquivo("Financeiro.exe"), "programa v1");
         EXPECT_EQ(Aplicadas(c.programa.Pasta()), QStringList{"Financeiro=1"});
         EXPECT_TRUE(notificacoes.isEmpty());
     }},
    {"ServidorDeDownloadGotejaACabeca",
     [](Cenario& c) {
         c.publicador.Publicar("Financeiro", "1", "Financeiro.exe", "programa v1");
         // Nothing passes whole, so even the answer's head drips.
         c.web = Torneira::Gotejamento{0, 250ms};
     },
     NadaRegistrado},
    {"ServidorDeDownloadGotejaOCorpo",
     [](Cenario& c) {
         c.publicador.Publicar("Financeiro", "1", "Financeiro.exe", DadosDeExemplo(256 * 1024, 5));
         // The head of nginx's answer passes whole; the body then comes a byte at a time.
         c.web = Torneira::Gotejamento{600, 250ms};
     },
     NadaRegistrado},
    {"BancoGotejaSuaResposta",
     [](Cenario& c) {
         // Twenty 500-character rows make the answer large enough that the first 2048 bytes cover
         // the handshake while the rows drip.
         c.publicador.Publicar("Financeiro", "1", "Financeiro.exe", "programa v1");
         // An answer of some kilobytes, so that the handshake passes whole and the rows drip.
         for (int i = 0; i < 20; ++i)
             ExecutarSql({QStringLiteral("insert into versao (versao) values ('%1')")
                              .arg(QString(500, u'v'))});
         c.banco = Torneira::Gotejamento{2048, 250ms};
     },
     [](Cenario& c, const QStringList& notificacoes) {
         NadaRegistrado(c, notificacoes);
         // The database read never completes, so nothing is downloaded.
         EXPECT_EQ(c.Downloads(), 0);
     }},
    {"BombaDeDescompressaoParaNaReserva",
     [](Cenario& c) {
         // Published as a ready .se stream: 1 GiB of zeros against a volume with about 64 MiB
         // spare.
         c.publicador.PublicarSe("Bomba", "1", "Bomba.bin", Bomba(qint64{1} << 30));
         c.publicador.Publicar("Financeiro", "1", "Financeiro.exe", "programa v1");
     },
     [](Cenario& c, const QStringList& notificacoes) {
         EXPECT_FALSE(QFile::exists(c.programa.Pasta() + "Bomba.bin"));
         EXPECT_EQ(Sobras(c.programa.Pasta()), QStringList());
         EXPECT_EQ(c.programa.Arquivo("Financeiro.exe"), "programa v1");
         EXPECT_EQ(Aplicadas(c.programa.Pasta()), QStringList{"Financeiro=1"});
         EXPECT_TRUE(notificacoes.isEmpty());
     },
     true},
    {"CorpoSemFimParaNaReserva",
     [](Cenario& c) {
         // The launcher's web proxy points at this server, which answers with no length and a body
         // that never ends.
         c.publicador.Publicar("Financeiro", "1", "Financeiro.exe", "programa v1");
         c.servidorProprio = std::make_unique<ServidorHttp>();
         c.servidorProprio->Rota("/download/Aplicacao/Financeiro.se",
                                 QJsonObject{{"comprimento", "nenhum"},
                                             {"sem_fim", true},
                                             {"corpo", Base64(DadosDeExemplo(64 * 1024))}});
     },
     NadaRegistrado, true},
    {"EntradaComCrcEstragadoEhOferecidaDeNovo",
     [](Cenario& c) {
         // EstragarConteudo alters the second entry's bytes so its check fails on unpack, while
         // the first entry stays good.
         const QByteArray zip = CriarZip(
             {{"bom.txt", "bom", false}, {"estragado.txt", "conteúdo que estraga", false}});
         c.publicador.Publicar("Pacote", "1", "Pacote.zip", EstragarConteudo(zip, "que estraga"));
         c.publicador.Publicar("Financeiro", "1", "Financeiro.exe", "programa v1");
     },
     [](Cenario& c, const QStringList& notificacoes) {
         EXPECT_EQ(c.programa.Arquivo("bom.txt"), "bom");
         EXPECT_FALSE(QFile::exists(c.programa.Pasta() + "estragado.txt"));
         EXPECT_EQ(Aplicadas(c.programa.Pasta()), QStringList{"Financeiro=1"});
         EXPECT_TRUE(notificacoes.isEmpty());
     }},
    {"ArquivoDeAplicadasDanificadoEhAfastado",
     [](Cenario& c) {
         // A record that does not inflate must be moved aside and a new one written.
         c.publicador.Publicar("Financeiro", "1", "Financeiro.exe", "programa v1");
         EscreverArquivo(c.programa.Pasta() + "update.se", "não é um fluxo zlib");
     },
     [](Cenario& c, const QStringList& notificacoes) {
         EXPECT_EQ(c.programa.Arquivo("update.se.ilegivel"), "não é um fluxo zlib");
         EXPECT_EQ(Aplicadas(c.programa.Pasta()), QStringList{"Financeiro=1"});
         EXPECT_EQ(c.programa.Arquivo("Financeiro.exe"), "programa v1");
         EXPECT_EQ(notificacoes.size(), 1);
     }},
    // The second launch must end by itself: a question would wait for an answer.
    {"LinhasQueNuncaInstalamNaoPerguntamNada",
     [](Cenario& c) {
         // Two runs: over both, only Financeiro's single download happens and the second run ends
         // on its own.
         c.publicador.Publicar("Financeiro", "1", "Financeiro.exe", "programa v1");
         // The same rows as the in-process update run's, through the real program.
         InserirLinhas(BancoDoPrograma(), LinhasQueNuncaInstalam());
     },
     [](Cenario& c, const QStringList& notificacoes) {
         EXPECT_EQ(c.Downloads(), 1);
         EXPECT_EQ(Aplicadas(c.programa.Pasta()), QStringList{"Financeiro=1"});
         EXPECT_EQ(notificacoes.size(), 1);
     },
     false, 2},
};

// Parameterized over kCasos on the full-program fixture.
class ProgramaHostil : public ProgramaCompleto, public ::testing::WithParamInterface<CasoHostil> {};

TEST_P(ProgramaHostil, NadaForaMudaEOProdutoInicia) {
    const CasoHostil& caso = GetParam();
    std::optional<VolumePequeno> volume;
    if (caso.volumePequeno) {
        // Skips rather than fails where a small volume can't be made.
        if (!VolumePequeno::Possivel())
            GTEST_SKIP() << VolumePequeno::Impedimento().toStdString();
        // The launcher and its companions, and about 64 MiB for the product.
        volume.emplace(QFileInfo(QStringLiteral(LAUNCHER_TORNEIRA)).size() + (64 << 20));
    }
    // Created only once the proxies exist, so the watch covers just the launcher runs.
    std::optional<VigiaEspaco> vigia;
    const Fora fora;
    Programa programa(QStringLiteral(LAUNCHER_TORNEIRA), volume ? volume->Caminho() : QString());
    Cenario cenario{publicador_, programa, fora};
    caso.preparar(cenario);
    // Taken after preparar, because the links planted in the program folder do not change the
    // outside folder.
    const RetratoPasta antes = fora.Retrato();
    cenario.downloadsAntes = publicador_.Downloads();
    {
        const Torneira banco(kLocal, kPortaBanco, cenario.banco, kTorneiraBanco);
        const Torneira web(kLocal,
                           cenario.servidorProprio ? cenario.servidorProprio->porta() : kPortaWeb,
                           cenario.web, kTorneiraWeb);
        if (volume)
            vigia.emplace(*volume);
        for (int i = 0; i < caso.execucoes; ++i)
            Executar(programa);
    }
    if (volume) {
        // Full disks are what the reserve prevents: the volume never went below it.
        EXPECT_GE(vigia->Minimo(), kReservaDiscoPadrao.EmBytes(volume->Total()));
        // Stops the watch before the volume is checked further.
        vigia.reset();
    }

    const RetratoPasta depois = fora.Retrato();
    EXPECT_TRUE(depois == antes) << depois.Diferencas(antes).toStdString();
    ProdutoIniciado(programa, caso.execucoes);
    // A planted Temp link must have been replaced by the launcher.
    EXPECT_FALSE(QFileInfo(programa.Pasta() + "Temp").isSymLink());
    caso.conferir(cenario, ouvinte_->Notificacoes());
}

// Each instance is named by its case's nome.
INSTANTIATE_TEST_SUITE_P(Casos, ProgramaHostil, ::testing::ValuesIn(kCasos),
                         [](const auto& info) { return std::string(info.param.nome); });

// Two launchers started together (a double click twice): the files are fetched once, the
// applied versions recorded once, and both start the product.
TEST_F(ProgramaCompleto, DoisLaunchersAoMesmoTempoAtualizamUmaVez) {
    // Three 2 MiB files, so the two runs overlap while downloading.
    for (const char* nome : {"Financeiro", "Boletos", "Leiame"})
        publicador_.Publicar(nome, "1", QString(nome) + ".dat", DadosDeExemplo(2 << 20, 7));
    Programa programa(QStringLiteral(LAUNCHER_TESTE));
    const qsizetype antes = publicador_.Downloads();

    // Both start before either ends; Terminar waits for each.
    auto primeiro = Iniciar(programa);
    auto segundo = Iniciar(programa);
    ASSERT_TRUE(primeiro->Terminar());
    ASSERT_TRUE(segundo->Terminar());

    // Three rows fetched in total across both launchers, not six.
    EXPECT_EQ(publicador_.Downloads() - antes, 3);
    EXPECT_EQ(Aplicadas(programa), QStringList({"Financeiro=1", "Boletos=1", "Leiame=1"}));
    // One notification, from the launcher that did the update.
    EXPECT_EQ(ouvinte_->Notificacoes().size(), 1);
    EXPECT_TRUE(EsperarAte([&] { return programa.Inicios(kCliente) == 2; }));
    // The shared Temp folder is gone once both have finished.
    EXPECT_FALSE(QDir(programa.Pasta() + QStringLiteral("Temp")).exists());
}

} // namespace
