/*
 * Drives the launcher's start sequence through the SequenciaInicial fixture, whose fake window
 * records what it is asked to show and whose companion programs record their launches. The
 * parameterized cases throw different kinds of failure from the update step, or break the lock or
 * the window around it. Each case still expects the client and the server to start and the
 * sequence to finish. Further tests cover an unknown program folder, the detached start of
 * companions, missing companions, running from inside the event loop, and cleaning the Temp work
 * folder, including when Temp is a link leading elsewhere.
 */
#include "tests/app/sequencia_teste.h"
#include "tests/support/arquivos.h"

#include <QDir>
#include <QFileInfo>
#include <system_error>

namespace {

using teste::SequenciaInicial;

struct NaoPadrao {}; // a failure that is not a std::exception

enum class Falha { Nenhuma, ErroPadrao, ErroNaoPadrao, ErroInteiro };

// Turns a case into a throw of that kind: a standard exception, an arbitrary struct or a plain
// int, so the sequence's handling is tried against each. Nenhuma returns normally.
void Lancar(Falha falha) {
    switch (falha) {
    case Falha::Nenhuma:
        return;
    case Falha::ErroPadrao:
        throw std::runtime_error("banco de dados inacessível");
    case Falha::ErroNaoPadrao:
        throw NaoPadrao{};
    case Falha::ErroInteiro:
        throw 42;
    }
}

// The window calls expected before the update step: the empty download text, the connectivity
// message, then one pump.
const QStringList kInicioDaJanela{
    QStringLiteral("download:"), QStringLiteral("download:Verificando a conexão com a internet..."),
    QStringLiteral("bombear")};

struct CasoInicio {
    const char* nome;
    Falha passo;
    // When true, a server is started before the sequence, so the sequence must not start a second
    // one.
    bool servidorJaRoda;
};

class InicioDoProduto : public SequenciaInicial,
                        public ::testing::WithParamInterface<CasoInicio> {};

TEST_P(InicioDoProduto, IniciaOServidorSoQuandoAusenteEOClienteSempre) {
    const CasoInicio caso = GetParam();
    if (caso.servidorJaRoda)
        IniciarServidorAntes();

    // The update step is given the throwing action, and the record is still expected to end with
    // "passo" whatever it throws.
    Executar(PassoQueMarca([&] { Lancar(caso.passo); }));

    EXPECT_EQ(Inicios(programas_.cliente), 1);
    EXPECT_EQ(Inicios(programas_.servidor), 1); // ours, or the one already running
    EXPECT_EQ(janela_.registro, kInicioDaJanela + QStringList{QStringLiteral("passo")});
    // terminou_ shows that the sequence reached its end despite the failure.
    EXPECT_TRUE(terminou_);
}

INSTANTIATE_TEST_SUITE_P(Casos, InicioDoProduto,
                         ::testing::Values(CasoInicio{"SemFalha", Falha::Nenhuma, false},
                                           CasoInicio{"ServidorJaRoda", Falha::Nenhuma, true},
                                           CasoInicio{"ErroPadrao", Falha::ErroPadrao, false},
                                           CasoInicio{"ErroNaoPadrao", Falha::ErroNaoPadrao, false},
                                           CasoInicio{"ErroInteiroComServidorRodando",
                                                      Falha::ErroInteiro, true}),
                         [](const auto& info) { return std::string(info.param.nome); });

// Failures outside the update step: each is dropped, the step still runs and the product
// still starts.
struct CasoFalhaExterna {
    const char* nome;
    // Damages the setup before the run, given the program folder and the window.
    std::function<void(const QString& pasta, teste::JanelaDaSequencia& janela)> preparar;
};

class FalhaForaDoPasso : public SequenciaInicial,
                         public ::testing::WithParamInterface<CasoFalhaExterna> {};

TEST_P(FalhaForaDoPasso, AAtualizacaoRodaEOProdutoInicia) {
    GetParam().preparar(pasta_, janela_);

    Executar(PassoQueMarca());

    EXPECT_TRUE(janela_.registro.contains(QStringLiteral("passo")));
    EXPECT_EQ(Inicios(programas_.servidor), 1);
    EXPECT_EQ(Inicios(programas_.cliente), 1);
    EXPECT_TRUE(terminou_);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, FalhaForaDoPasso,
    ::testing::Values(
        // Nothing a lock can be kept on: the launcher goes on as if it held the lock.
        CasoFalhaExterna{"TravaInutilizavel",
                         [](const QString& pasta, teste::JanelaDaSequencia&) {
                             // A non-empty folder at the lock file's name cannot be opened as a
                             // file or replaced.
                             ASSERT_TRUE(QDir().mkpath(pasta + "update.lock/dentro"));
                         }},
        CasoFalhaExterna{
            "JanelaFalha",
            [](const QString&, teste::JanelaDaSequencia& janela) { janela.falhar = true; }}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(SequenciaInicial, PastaDoProgramaDesconhecidaNaoIniciaNadaEAindaTermina) {
    // The program-folder lookup throws, as when the executable's own path cannot be resolved, so
    // nothing past the early window calls may happen.
    Executar(PassoQueMarca(), []() -> QString {
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                "/proc/self/exe");
    });

    EXPECT_EQ(janela_.registro, kInicioDaJanela);
    // No companion was started.
    EXPECT_TRUE(teste::LerInicios(pasta_).isEmpty());
    EXPECT_TRUE(terminou_);
}

TEST_F(SequenciaInicial, CompanheirosIniciamSoltosNaPastaDeTrabalhoDoLauncher) {
    Executar(PassoQueMarca());
    const QList<teste::InicioCompanheiro> inicios = teste::LerInicios(pasta_);
    ASSERT_EQ(inicios.size(), 2);
    for (const teste::InicioCompanheiro& inicio : inicios) {
        // Companions inherit the launcher's working directory rather than the program folder.
        EXPECT_EQ(inicio.pastaAtual, QDir::currentPath()) << inicio.executavel.toStdString();
        // The recorded session value shows that each companion was started in a session of its
        // own.
        EXPECT_EQ(inicio.sessao, QStringLiteral("sessao-propria"));
    }
}

TEST_F(SequenciaInicial, CompanheirosAusentesNaoSaoErro) {
    // With both companions gone, the sequence must neither fail nor leave a companions log.
    QFile::remove(pasta_ + programas_.servidor);
    QFile::remove(pasta_ + programas_.cliente);
    Executar(PassoQueMarca());
    EXPECT_FALSE(QFile::exists(pasta_ + QStringLiteral("companheiros.log")));
    EXPECT_TRUE(terminou_);
}

// The real launcher runs the sequence from its window's handler, inside the event loop.
TEST_F(SequenciaInicial, PedeOFimDaAplicacaoDeDentroDoLacoDeEventos) {
    bool executou = false;
    // The zero-delay timer defers the sequence until an event loop runs it, so the quit request
    // comes from inside the loop.
    QTimer::singleShot(0, [&] {
        ExecutarSequenciaInicial(
            janela_, [this] { return pasta_; }, [&](const QString&) { executou = true; },
            programas_);
    });
    EXPECT_TRUE(teste::TerminoPedido());
    EXPECT_TRUE(executou);
}

struct CasoTemp {
    const char* nome;
    QStringList arquivos;  // files directly in Temp
    QStringList subpastas; // subfolders, each holding one file
    // Whether Temp itself must be gone afterwards, which happens only when nothing is left in it.
    bool pastaRemovida;
};

class PastaDeTrabalho : public SequenciaInicial, public ::testing::WithParamInterface<CasoTemp> {};

TEST_P(PastaDeTrabalho, ArquivosSaoApagadosEAPastaRemovidaQuandoVazia) {
    const CasoTemp caso = GetParam();
    const QString temp = pasta_ + QStringLiteral("Temp/");
    ASSERT_TRUE(QDir().mkpath(temp));
    for (const QString& arquivo : caso.arquivos)
        teste::EscreverArquivo(temp + arquivo, "conteúdo");
    for (const QString& subpasta : caso.subpastas) {
        ASSERT_TRUE(QDir().mkpath(temp + subpasta));
        // Files inside subfolders must survive: only files directly in Temp are deleted, and a
        // surviving subfolder keeps Temp itself.
        teste::EscreverArquivo(temp + subpasta + QStringLiteral("/dentro.txt"), "fica");
    }

    Executar(PassoQueMarca());

    EXPECT_EQ(QDir(temp).exists(), !caso.pastaRemovida);
    for (const QString& arquivo : caso.arquivos)
        EXPECT_FALSE(QFile::exists(temp + arquivo)) << arquivo.toStdString();
    for (const QString& subpasta : caso.subpastas)
        EXPECT_TRUE(QFile::exists(temp + subpasta + QStringLiteral("/dentro.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, PastaDeTrabalho,
    ::testing::Values(
        CasoTemp{"SoArquivos", {"Financeiro.se", "sem_extensao", ".oculto", "á b.se"}, {}, true},
        CasoTemp{"Vazia", {}, {}, true},
        CasoTemp{"ComSubpasta", {"Financeiro.se"}, {"sub"}, false}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(SequenciaInicial, SemPastaDeTrabalhoTudoBem) {
    Executar(PassoQueMarca());
    // With no Temp at the start, none is created.
    EXPECT_FALSE(QDir(pasta_ + QStringLiteral("Temp")).exists());
}

// A work folder that is a link (left by someone who could write the program folder) leads
// outside: the link goes, what it points at stays whole, whether or not the update ran.
class TempQueEhLink : public SequenciaInicial, public ::testing::WithParamInterface<Falha> {};

TEST_P(TempQueEhLink, OLinkSaiENadaAtrasDeleEhTocado) {
    QTemporaryDir fora;
    ASSERT_TRUE(fora.isValid());
    const QStringList alheios{QStringLiteral("Financeiro.se"), QStringLiteral(".oculto"),
                              QStringLiteral("sub/dentro.txt")};
    ASSERT_TRUE(QDir().mkpath(fora.filePath(QStringLiteral("sub"))));
    for (const QString& alheio : alheios)
        teste::EscreverArquivo(fora.filePath(alheio), "de outra pessoa");
    const QString temp = pasta_ + QStringLiteral("Temp");
    // Temp is made a symbolic link to a folder outside the program folder, filled with files that
    // must stay untouched.
    ASSERT_TRUE(QFile::link(fora.path(), temp));

    Executar(PassoQueMarca([&] { Lancar(GetParam()); }));

    for (const QString& alheio : alheios)
        EXPECT_EQ(teste::LerArquivo(fora.filePath(alheio)), "de outra pessoa")
            << alheio.toStdString();
    // Afterwards the link itself is removed and nothing else stands at that name.
    EXPECT_FALSE(QFileInfo(temp).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_EQ(Inicios(programas_.cliente), 1);
}

INSTANTIATE_TEST_SUITE_P(Casos, TempQueEhLink, ::testing::Values(Falha::Nenhuma, Falha::ErroPadrao),
                         [](const auto& info) {
                             // The step either finishes or throws at once, and the link must be
                             // handled in both cases.
                             return std::string(info.param == Falha::Nenhuma ? "PassoConcluido"
                                                                             : "PassoFalhaLogo");
                         });

} // namespace
