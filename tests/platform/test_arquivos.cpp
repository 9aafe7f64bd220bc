/*
 * Runs the platform file operations against entries planted at one path inside the test folder:
 * nothing, a regular file, a folder, a link to a file or folder outside, a broken link, or a FIFO.
 * After each call the test checks the entry's kind with TipoSemSeguir. It also re-reads files and
 * folders planted through Fora, so an operation that followed a link would show up as changed
 * content there. The lock tests use two TravaExclusiva objects on one path, and a flock child
 * process started with posix_spawnp. They check that only one holder has the lock at a time and
 * that it comes free when the holder goes.
 */
#include "platform/arquivos.h"

#include "tests/support/arquivos.h"
#include "tests/support/capturar.h"
#include "tests/support/esperar.h"
#include "tests/support/fora.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QStorageInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <system_error>
#include <thread>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, handed unchanged to the flock child spawned by OutroProcessoTrava.
extern char** environ;

// The file operations that never follow a link: what they report, create, empty, move aside
// and lock, and that nothing outside the folder they are given ever changes.

namespace {

using plataforma::TipoEntrada;
using teste::Capturar;
using teste::ComFora;
using teste::EsperarAte;

// ASSERT_ inside a void helper only returns from the helper; the calling test carries on after a
// failed mkdir, with the failure recorded.
void CriarPasta(const QString& caminho) {
    ASSERT_EQ(::mkdir(QFile::encodeName(caminho).constData(), 0755), 0) << caminho.toStdString();
}

// A named pipe gives an entry that is neither file, folder nor link, the case the tables below
// expect TipoSemSeguir to report as Outra.
void CriarFifo(const QString& caminho) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(caminho).constData(), 0644), 0) << caminho.toStdString();
}

// Hidden and system entries are listed too, sorted by name, so a leftover dot file, link or FIFO
// makes a comparison with an expected list fail; a folder that does not exist gives an empty list.
QStringList ConteudoDe(const QString& pasta) {
    return QDir(pasta).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// ---- TipoSemSeguir, RemoverSemSeguir ----

struct CasoEntrada {
    const char* nome;
    // Plants the entry at the path; the fixture is passed in so the lambdas can reach targets
    // outside through Fora.
    void (*criar)(const ComFora& teste, const QString& caminho);
    // What TipoSemSeguir must report once criar has run.
    TipoEntrada tipo;
    bool removida; // what RemoverSemSeguir answers, and nothing stands there afterwards
};

// Lets gtest print a failing case by its name instead of the raw bytes of the struct.
void PrintTo(const CasoEntrada& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class Entrada : public ComFora, public ::testing::WithParamInterface<CasoEntrada> {};

// The outside file and folder exist before criar, so the link cases get a live target;
// link_quebrado points at a Fora name that is never created.
TEST_P(Entrada, TipoEhOQueEstaNoCaminhoEERemoverNuncaApagaPasta) {
    teste::EscreverArquivo(Fora("arquivo"), "de fora");
    CriarPasta(Fora("pasta"));
    const QString caminho = Caminho("entrada");
    GetParam().criar(*this, caminho);

    EXPECT_EQ(plataforma::TipoSemSeguir(caminho), GetParam().tipo);
    // Only the folder case expects false with the folder left standing; links to folders are
    // removed like any other link, and removing where nothing stands still answers true.
    EXPECT_EQ(plataforma::RemoverSemSeguir(caminho), GetParam().removida);
    EXPECT_EQ(plataforma::TipoSemSeguir(caminho),
              GetParam().removida ? TipoEntrada::Nenhuma : GetParam().tipo);
    // A removal that went through a link would have changed or removed one of these.
    EXPECT_EQ(teste::LerArquivo(Fora("arquivo")), "de fora");
    EXPECT_EQ(plataforma::TipoSemSeguir(Fora("pasta")), TipoEntrada::Pasta);
}

// The last lambda names each generated test after nome, giving for example
// Tipos/Entrada.TipoEhOQueEstaNoCaminhoEERemoverNuncaApagaPasta/link_quebrado.
INSTANTIATE_TEST_SUITE_P(
    Tipos, Entrada,
    ::testing::Values(
        CasoEntrada{"nada", [](const ComFora&, const QString&) {}, TipoEntrada::Nenhuma, true},
        CasoEntrada{"arquivo",
                    [](const ComFora&, const QString& c) { teste::EscreverArquivo(c, "x"); },
                    TipoEntrada::Arquivo, true},
        CasoEntrada{"pasta", [](const ComFora&, const QString& c) { CriarPasta(c); },
                    TipoEntrada::Pasta, false},
        CasoEntrada{
            "link_para_arquivo",
            [](const ComFora& t, const QString& c) { teste::CriarLink(t.Fora("arquivo"), c); },
            TipoEntrada::Link, true},
        CasoEntrada{
            "link_para_pasta",
            [](const ComFora& t, const QString& c) { teste::CriarLink(t.Fora("pasta"), c); },
            TipoEntrada::Link, true},
        CasoEntrada{"link_quebrado",
                    [](const ComFora& t, const QString& c) { teste::CriarLink(t.Fora("nada"), c); },
                    TipoEntrada::Link, true},
        CasoEntrada{"fifo", [](const ComFora&, const QString& c) { CriarFifo(c); },
                    TipoEntrada::Outra, true}),
    [](const auto& caso) { return std::string(caso.param.nome); });

// Only a regular file, or nothing, takes appended lines; whatever else stands there is refused
// and left as it was, and nothing a link names is opened.
TEST_P(Entrada, AcrescentarSoNumArquivoComumOuNoVazio) {
    teste::EscreverArquivo(Fora("arquivo"), "de fora");
    CriarPasta(Fora("pasta"));
    const QString caminho = Caminho("entrada");
    GetParam().criar(*this, caminho);
    // For nada the append creates the file, so antes stays empty; for arquivo the old content must
    // stay in front of the new lines.
    const bool comum =
        GetParam().tipo == TipoEntrada::Nenhuma || GetParam().tipo == TipoEntrada::Arquivo;
    const QByteArray antes =
        GetParam().tipo == TipoEntrada::Arquivo ? teste::LerArquivo(caminho) : QByteArray();

    if (comum) {
        plataforma::ArquivoAcrescimo arquivo(caminho);
        arquivo.Acrescentar("linha 1\n", 8);
        arquivo.Acrescentar("linha 2\n", 8);
        // Tamanho counts the old bytes too: in the arquivo case the planted "x" is 1 byte, so 1 +
        // 16 = 17.
        EXPECT_EQ(arquivo.Tamanho(), antes.size() + 16);
        EXPECT_EQ(teste::LerArquivo(caminho), antes + "linha 1\nlinha 2\n");
    } else {
        // The braces make a temporary built inside EXPECT_THROW; with parentheses the statement
        // could read as a declaration of a variable named caminho.
        EXPECT_THROW(plataforma::ArquivoAcrescimo{caminho}, std::system_error);
        EXPECT_EQ(plataforma::TipoSemSeguir(caminho), GetParam().tipo);
    }
    EXPECT_EQ(teste::LerArquivo(Fora("arquivo")), "de fora");
    // link_para_pasta must not have gained a file in the folder it names, and link_quebrado must
    // not have created its missing target.
    EXPECT_EQ(ConteudoDe(Fora("pasta")), QStringList());
    EXPECT_FALSE(QFile::exists(Fora("nada")));
}

// A file where a folder of the path should be: nothing can stand below it.
TEST_F(ComFora, CaminhoSobUmArquivoNaoTemNada) {
    teste::EscreverArquivo(Caminho("arquivo"), "x");
    // A path component that is a file makes the lookup fail; that must read as no entry rather
    // than throw.
    EXPECT_EQ(plataforma::TipoSemSeguir(Caminho("arquivo/dentro")), TipoEntrada::Nenhuma);
}

// ---- GarantirPastaReal ----

struct CasoPasta {
    const char* nome;
    void (*criar)(const ComFora& teste, const QString& caminho);
};

void PrintTo(const CasoPasta& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class PastaReal : public ComFora, public ::testing::WithParamInterface<CasoPasta> {};

TEST_P(PastaReal, FicaUmaPastaRealEOQueEstaForaNaoMuda) {
    CriarPasta(Fora("pasta"));
    teste::EscreverArquivo(Fora("pasta/de_fora"), "de fora");
    const QString caminho = Caminho("Temp");
    GetParam().criar(*this, caminho);

    // Links at the path, live or broken, must end as a real folder, while the live link's target
    // keeps its single file with its content.
    plataforma::GarantirPastaReal(caminho);

    EXPECT_EQ(plataforma::TipoSemSeguir(caminho), TipoEntrada::Pasta);
    EXPECT_EQ(ConteudoDe(Fora("pasta")), QStringList({"de_fora"}));
    EXPECT_EQ(teste::LerArquivo(Fora("pasta/de_fora")), "de fora");
}

INSTANTIATE_TEST_SUITE_P(Casos, PastaReal,
                         ::testing::Values(CasoPasta{"ausente",
                                                     [](const ComFora&, const QString&) {}},
                                           CasoPasta{"link_para_pasta_de_fora",
                                                     [](const ComFora& t, const QString& c) {
                                                         teste::CriarLink(t.Fora("pasta"), c);
                                                     }},
                                           CasoPasta{"link_quebrado",
                                                     [](const ComFora& t, const QString& c) {
                                                         teste::CriarLink(t.Fora("nada"), c);
                                                     }}),
                         [](const auto& caso) { return std::string(caso.param.nome); });

// An existing real folder is kept as it is, content included.
TEST_F(ComFora, PastaRealExistenteFicaComOQueTem) {
    CriarPasta(Caminho("Temp"));
    teste::EscreverArquivo(Caminho("Temp/dentro"), "fica");
    plataforma::GarantirPastaReal(Caminho("Temp"));
    EXPECT_EQ(teste::LerArquivo(Caminho("Temp/dentro")), "fica");
}

// Unlike a link, a regular file in the folder's place is not replaced: the call throws
// not_a_directory naming the path, and the file keeps its content.
TEST_F(ComFora, ArquivoNoLugarDaPastaLancaEFica) {
    teste::EscreverArquivo(Caminho("Temp"), "um arquivo");
    const auto erro =
        Capturar<std::system_error>([&] { plataforma::GarantirPastaReal(Caminho("Temp")); });
    ASSERT_TRUE(erro);
    EXPECT_EQ(erro->code(), std::errc::not_a_directory);
    EXPECT_TRUE(QString::fromUtf8(erro->what()).contains(Caminho("Temp"))) << erro->what();
    EXPECT_EQ(teste::LerArquivo(Caminho("Temp")), "um arquivo");
}

// ---- EsvaziarPasta ----

TEST_F(ComFora, EsvaziarTiraTudoQueNaoEhPastaSemSeguirLinks) {
    teste::EscreverArquivo(Fora("arquivo"), "de fora");
    CriarPasta(Fora("pasta"));
    teste::EscreverArquivo(Fora("pasta/de_fora"), "de fora");
    const QString temp = Caminho("Temp");
    CriarPasta(temp);
    teste::EscreverArquivo(temp + "/download.se", "baixado");
    teste::EscreverArquivo(temp + "/.oculto", "oculto");
    teste::CriarLink(Fora("arquivo"), temp + "/link_arquivo");
    teste::CriarLink(Fora("pasta"), temp + "/link_pasta");
    teste::CriarLink(Fora("nada"), temp + "/link_quebrado");
    CriarFifo(temp + "/fifo");
    CriarPasta(temp + "/sub");
    teste::EscreverArquivo(temp + "/sub/dentro", "fica");

    // Every entry that is not a folder must go, the dot file, all three links and the FIFO
    // included, while the subfolder and its file stay and the link targets keep their content.
    plataforma::EsvaziarPasta(temp);

    EXPECT_EQ(ConteudoDe(temp), QStringList({"sub"}));
    EXPECT_EQ(teste::LerArquivo(temp + "/sub/dentro"), "fica");
    EXPECT_EQ(teste::LerArquivo(Fora("arquivo")), "de fora");
    EXPECT_EQ(ConteudoDe(Fora("pasta")), QStringList({"de_fora"}));
}

TEST_F(ComFora, EsvaziarUmLinkTiraOLinkENadaDoQueEstaAtras) {
    CriarPasta(Fora("pasta"));
    teste::EscreverArquivo(Fora("pasta/de_fora"), "de fora");
    // When the folder path is itself a link, only the link is removed; the folder it points to
    // keeps de_fora.
    teste::CriarLink(Fora("pasta"), Caminho("Temp"));

    plataforma::EsvaziarPasta(Caminho("Temp"));

    EXPECT_EQ(plataforma::TipoSemSeguir(Caminho("Temp")), TipoEntrada::Nenhuma);
    EXPECT_EQ(ConteudoDe(Fora("pasta")), QStringList({"de_fora"}));
}

// ---- Afastar ----

struct CasoAfastar {
    const char* nome;
    // Plants what is to be moved.
    void (*origem)(const ComFora& teste, const QString& caminho);
    // Plants what already stands at the destination before the move.
    void (*destino)(const ComFora& teste, const QString& caminho);
    // Any other value is the errno the thrown system_error's code must carry.
    int erro; // 0: moved
};

void PrintTo(const CasoAfastar& caso, std::ostream* saida) {
    *saida << caso.nome;
}

// ArquivoAntigo writes other content than Arquivo, so Descrever can tell after a move whether
// destino holds the moved file or the old one.
void Nada(const ComFora&, const QString&) {}
void Arquivo(const ComFora&, const QString& c) {
    teste::EscreverArquivo(c, "origem");
}
void ArquivoAntigo(const ComFora&, const QString& c) {
    teste::EscreverArquivo(c, "antigo");
}
void LinkParaFora(const ComFora& t, const QString& c) {
    teste::CriarLink(t.Fora("arquivo"), c);
}
void PastaVazia(const ComFora&, const QString& c) {
    CriarPasta(c);
}
void PastaComConteudo(const ComFora&, const QString& c) {
    CriarPasta(c);
    teste::EscreverArquivo(c + "/dentro", "dentro");
}

class Afastar : public ComFora, public ::testing::WithParamInterface<CasoAfastar> {
protected:
    // What stands at a path, told apart by kind and content.
    QString Descrever(const QString& caminho) const {
        // Folder entries are joined with commas, so a moved folder compares by its entry names; a
        // link compares by its target, so it must arrive still pointing at the same place.
        switch (plataforma::TipoSemSeguir(caminho)) {
        case TipoEntrada::Nenhuma:
            return QStringLiteral("nada");
        case TipoEntrada::Arquivo:
            return QStringLiteral("arquivo ") + teste::LerArquivo(caminho);
        case TipoEntrada::Link:
            return QStringLiteral("link ") + teste::AlvoDoLink(caminho);
        case TipoEntrada::Pasta:
            return QStringLiteral("pasta ") + ConteudoDe(caminho).join(u',');
        case TipoEntrada::Outra:
            break;
        }
        return QStringLiteral("outra");
    }
};

// Descrever runs before the call, so both the moved entry and a failed call's untouched state can
// be compared with it.
TEST_P(Afastar, RenomeiaSemSeguirESemApagarConteudo) {
    teste::EscreverArquivo(Fora("arquivo"), "de fora");
    const QString origem = Caminho("origem");
    const QString destino = Caminho("destino");
    GetParam().origem(*this, origem);
    GetParam().destino(*this, destino);
    const QString antesOrigem = Descrever(origem);
    const QString antesDestino = Descrever(destino);

    // On success origem must be empty and destino must describe exactly what origem was.
    if (GetParam().erro == 0) {
        plataforma::Afastar(origem, destino);
        EXPECT_EQ(Descrever(origem), QStringLiteral("nada"));
        EXPECT_EQ(Descrever(destino), antesOrigem);
    } else {
        const auto erro =
            Capturar<std::system_error>([&] { plataforma::Afastar(origem, destino); });
        ASSERT_TRUE(erro);
        EXPECT_EQ(erro->code().value(), GetParam().erro);
        EXPECT_TRUE(
            QString::fromUtf8(erro->what())
                .startsWith(
                    QStringLiteral("Falha ao afastar \"%1\" para \"%2\": ").arg(origem, destino)))
            << erro->what();
        // A failed move must leave both paths as they were before the call.
        EXPECT_EQ(Descrever(origem), antesOrigem);
        EXPECT_EQ(Descrever(destino), antesDestino);
    }
    // Neither a link at origem nor one at destino may have let the move reach the outside file.
    EXPECT_EQ(teste::LerArquivo(Fora("arquivo")), "de fora");
}

// Moving over an empty folder succeeds, while a folder with content gives ENOTEMPTY and keeps its
// dentro file.
INSTANTIATE_TEST_SUITE_P(
    Casos, Afastar,
    ::testing::Values(CasoAfastar{"arquivo_para_nada", Arquivo, Nada, 0},
                      CasoAfastar{"arquivo_sobre_arquivo", Arquivo, ArquivoAntigo, 0},
                      CasoAfastar{"arquivo_sobre_link", Arquivo, LinkParaFora, 0},
                      CasoAfastar{"arquivo_sobre_pasta_vazia", Arquivo, PastaVazia, 0},
                      CasoAfastar{"link_vai_como_link", LinkParaFora, ArquivoAntigo, 0},
                      CasoAfastar{"pasta_sobre_pasta_vazia", PastaComConteudo, PastaVazia, 0},
                      CasoAfastar{"sobre_pasta_com_conteudo", Arquivo, PastaComConteudo, ENOTEMPTY},
                      // Nothing at destino may go when there is nothing to move.
                      CasoAfastar{"origem_ausente", Nada, PastaVazia, ENOENT}),
    [](const auto& caso) { return std::string(caso.param.nome); });

// ---- EspacoDoVolume ----

TEST_F(ComFora, EspacoDoVolumeEmBytesComoOsOutrosOVeem) {
    // Caminho({}) is the test folder itself. total must match QStorageInfo byte for byte, but
    // livre is only bounded, since other processes change free space between the two reads.
    const plataforma::EspacoVolume espaco = plataforma::EspacoDoVolume(Caminho({}));
    EXPECT_EQ(espaco.total, QStorageInfo(Caminho({})).bytesTotal());
    EXPECT_GT(espaco.livre, 0);
    EXPECT_LE(espaco.livre, espaco.total);
    // A path that does not exist throws rather than reporting zeros.
    EXPECT_THROW(plataforma::EspacoDoVolume(Caminho("nao_existe")), std::system_error);
}

// ---- TravaExclusiva ----

TEST_F(ComFora, TravaSoUmaPorVezEVoltaQuandoODonoSai) {
    const QString caminho = Caminho("trava");
    // Held by unique_ptr, so reset ends the first holder partway through the test.
    auto primeira = std::make_unique<plataforma::TravaExclusiva>(caminho);
    plataforma::TravaExclusiva segunda(caminho);
    ASSERT_TRUE(primeira->Tentar());
    // Trying again on the object that already holds the lock succeeds.
    EXPECT_TRUE(primeira->Tentar());
    // A second object on the same path, in the same process, is refused while the first holds.
    EXPECT_FALSE(segunda.Tentar());
    primeira.reset();
    EXPECT_TRUE(segunda.Tentar());
    // The lock file stays in place as a regular file after its holder goes.
    EXPECT_EQ(plataforma::TipoSemSeguir(caminho), TipoEntrada::Arquivo);
}

TEST_F(ComFora, TravaSobreLinkViraArquivoSemMexerNoAlvo) {
    const teste::Retrato antes = teste::PlantarArquivoDeFora(Fora("alvo"));
    teste::CriarLink(Fora("alvo"), Caminho("trava"));
    plataforma::TravaExclusiva trava(Caminho("trava"));
    EXPECT_TRUE(trava.Tentar());
    EXPECT_EQ(plataforma::TipoSemSeguir(Caminho("trava")), TipoEntrada::Arquivo);
    EXPECT_EQ(teste::RetratoDe(Fora("alvo")), antes);
}

// Takes the lock with a fresh object and drops it on return, so each call probes without keeping
// the lock.
bool LivreParaOutro(const QString& caminho) {
    plataforma::TravaExclusiva trava(caminho);
    return trava.Tentar();
}

// util-linux flock holding the lock in a process of its own; killed by its destructor.
class OutroProcessoTrava {
public:
    // posix_spawnp searches PATH for flock. iniciado_ records only that the spawn itself
    // succeeded, not that the child has taken the lock yet.
    explicit OutroProcessoTrava(const QString& caminho) {
        const QByteArray arquivo = QFile::encodeName(caminho);
        // -F: no fork, so the one process killed is the one holding the lock.
        const char* argv[] = {"flock", "-F", arquivo.constData(), "sleep", "600", nullptr};
        iniciado_ = ::posix_spawnp(&pid_, "flock", nullptr, nullptr, const_cast<char* const*>(argv),
                                   environ) == 0;
    }
    ~OutroProcessoTrava() { Matar(); }
    OutroProcessoTrava(const OutroProcessoTrava&) = delete;
    OutroProcessoTrava& operator=(const OutroProcessoTrava&) = delete;

    bool Iniciado() const { return iniciado_; }
    // SIGKILL cannot be caught, so the holder ends without cleanup. waitpid is retried on EINTR
    // until the child is reaped, and iniciado_ is cleared so the destructor sends no second kill
    // to a pid that may since have been reused.
    void Matar() {
        if (!iniciado_)
            return;
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        iniciado_ = false;
    }

private:
    pid_t pid_ = 0;
    bool iniciado_ = false;
};

// The child takes the lock some time after the spawn returns, so the test first waits until the
// lock is seen as held; a kill before flock had locked would let the second check pass for
// nothing.
TEST_F(ComFora, TravaDeUmProcessoMortoFicaLivre) {
    const QString caminho = Caminho("trava");
    OutroProcessoTrava outro(caminho);
    ASSERT_TRUE(outro.Iniciado());
    ASSERT_TRUE(EsperarAte([&] { return !LivreParaOutro(caminho); }));
    outro.Matar();
    EXPECT_TRUE(EsperarAte([&] { return LivreParaOutro(caminho); }));
}

} // namespace
