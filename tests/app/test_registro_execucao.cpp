/*
 * Exercises the run log. Messages sent through a Qt logging category before the log is opened are
 * held, then written first and in order once Abrir names the program folder. A log over the
 * rotation limit is moved to the previous-log name, and a link or folder standing at the log's
 * name stops any writing. A file-size limit imitates a full disk, and several threads logging at
 * once must each land whole. The tests compare the program folder's entries, and files planted
 * outside it, against what they were before.
 */
#include "app/registro_execucao.h"

#include "base/log.h"
#include "platform/arquivos.h"
#include "tests/support/arquivos.h"
#include "tests/support/fora.h"
#include "update/pasta_programa.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <vector>

#include <sys/resource.h>

// The run's log: what it writes, when, where it refuses to write, and that it never stops the
// run.

namespace {

using plataforma::TipoEntrada;

// The category is enabled from info level up, so both the qCInfo and the qCWarning lines reach the
// handler that InstalacaoRegistro installs.
Q_LOGGING_CATEGORY(logTeste, "morvena.teste", QtInfoMsg)

const QRegularExpression
    kLinha(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (\S+) (.*)$)"));

class RegistroExecucaoTeste : public teste::ComFora {
protected:
    QString Pasta() const { return Caminho(QString()) + u'/'; }
    QString Log() const { return CaminhoLog(Pasta()); }

    // The messages of the log's lines, each checked for its time and category.
    QStringList Mensagens(const QString& caminho) const {
        QStringList mensagens;
        const QString texto = QString::fromUtf8(teste::LerArquivo(caminho));
        // SkipEmptyParts drops the empty piece after the final newline, so a message with an
        // embedded newline must have been flattened before it was written.
        for (const QString& linha : texto.split(u'\n', Qt::SkipEmptyParts)) {
            // Each line must be a millisecond timestamp, the category and the message. A line that
            // fails the pattern still adds an empty capture, so the list comparison fails as well.
            const QRegularExpressionMatch partes = kLinha.match(linha);
            EXPECT_TRUE(partes.hasMatch()) << linha.toStdString();
            EXPECT_EQ(partes.captured(1), QStringLiteral("morvena.teste"));
            mensagens << partes.captured(2);
        }
        return mensagens;
    }

    RegistroExecucao registro_;
};

TEST_F(RegistroExecucaoTeste, LinhasDeAntesDaAberturaSaemPrimeiroEEmOrdem) {
    const InstalacaoRegistro instalacao(registro_);
    qCInfo(logTeste) << "primeira";
    // The embedded newline is expected back as a space, keeping one message per line.
    qCWarning(logTeste) << "segunda\ncom quebra";
    // Nothing reaches the disk until Abrir gives the folder.
    EXPECT_FALSE(QFile::exists(Log()));

    registro_.Abrir(Pasta());
    qCInfo(logTeste) << "terceira";
    registro_.Abrir(Pasta()); // a second opening changes nothing

    EXPECT_EQ(Mensagens(Log()), QStringList({"primeira", "segunda com quebra", "terceira"}));
}

TEST_F(RegistroExecucaoTeste, AcrescentaAoLogDeExecucoesAnteriores) {
    // The earlier run's content must survive: opening appends rather than truncates.
    teste::EscreverArquivo(Log(), "linha de uma execução anterior\n");
    // Registered before Abrir, so it is one of the held lines written out when the log opens.
    registro_.Registrar("morvena.teste", QStringLiteral("desta execução"));
    registro_.Abrir(Pasta());
    EXPECT_TRUE(teste::LerArquivo(Log()).startsWith("linha de uma execução anterior\n"));
    EXPECT_TRUE(teste::LerArquivo(Log()).endsWith(" morvena.teste desta execução\n"));
}

TEST_F(RegistroExecucaoTeste, SemAberturaNadaEhGravado) {
    {
        // Destroyed without Abrir, so the held line is discarded and the folder stays empty.
        RegistroExecucao registro;
        registro.Registrar("morvena.teste", QStringLiteral("guardada"));
    }
    EXPECT_EQ(Conteudo(), QStringList());
}

// ---- Rotation ----

struct CasoRotacao {
    const char* nome;
    // Size in bytes of the log left by the earlier run.
    qint64 tamanho;
    // Whether Abrir is expected to move that log to the previous-log name.
    bool roda;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const CasoRotacao& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class Rotacao : public RegistroExecucaoTeste, public ::testing::WithParamInterface<CasoRotacao> {};

TEST_P(Rotacao, SoPassandoDoLimiteViraOAnteriorESubstituiOQueHavia) {
    // A log of exactly the given size, so the two cases sit on either side of kLimiteRotacao: at
    // the limit the log stays, and one byte over it rotates.
    const QByteArray antigo(GetParam().tamanho, 'a');
    teste::EscreverArquivo(Log(), antigo);
    // A previous log already exists, so rotation must replace it rather than fail or keep it.
    teste::EscreverArquivo(CaminhoLogAnterior(Pasta()), "o anterior de antes");

    registro_.Registrar("morvena.teste", QStringLiteral("nova"));
    registro_.Abrir(Pasta());

    if (GetParam().roda) {
        EXPECT_EQ(teste::LerArquivo(CaminhoLogAnterior(Pasta())), antigo);
        EXPECT_EQ(Mensagens(Log()), QStringList({"nova"}));
    } else {
        EXPECT_EQ(teste::LerArquivo(CaminhoLogAnterior(Pasta())), "o anterior de antes");
        EXPECT_TRUE(teste::LerArquivo(Log()).startsWith(antigo));
        EXPECT_TRUE(teste::LerArquivo(Log()).endsWith(" morvena.teste nova\n"));
    }
    // Either way only the log and one previous log remain; no further numbered files appear.
    EXPECT_EQ(Conteudo(), QStringList({"MorvenaLauncher.log", "MorvenaLauncher.log.1"}));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Rotacao,
    ::testing::Values(CasoRotacao{"NoLimite", RegistroExecucao::kLimiteRotacao, false},
                      CasoRotacao{"UmByteAlem", RegistroExecucao::kLimiteRotacao + 1, true}),
    [](const auto& caso) { return std::string(caso.param.nome); });

// ---- What stands at the log's name ----

struct CasoNoLugar {
    const char* nome;
    // Plants something at the log's path before the run; tipo is what must still stand there
    // afterwards.
    void (*plantar)(const teste::ComFora& teste, const QString& log);
    TipoEntrada tipo;
};

void PrintTo(const CasoNoLugar& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class NoLugarDoLog : public RegistroExecucaoTeste,
                     public ::testing::WithParamInterface<CasoNoLugar> {};

// Nothing is written, nothing outside the program folder changes, and the run goes on.
TEST_P(NoLugarDoLog, NadaEhGravadoNemSeguido) {
    // Snapshot of a file outside the program folder, compared at the end to show that a followed
    // link did not change it.
    const teste::Retrato alvo = teste::PlantarArquivoDeFora(Fora("alvo"));
    QDir().mkdir(Fora("pasta"));
    GetParam().plantar(*this, Log());

    registro_.Registrar("morvena.teste", QStringLiteral("antes"));
    registro_.Abrir(Pasta());
    registro_.Registrar("morvena.teste", QStringLiteral("depois"));

    // TipoSemSeguir inspects the entry itself, so a link still reads as a link and not as its
    // target.
    EXPECT_EQ(plataforma::TipoSemSeguir(Log()), GetParam().tipo);
    EXPECT_EQ(teste::RetratoDe(Fora("alvo")), alvo);
    EXPECT_EQ(QDir(Fora("pasta")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
    // The planted entry is the only thing in the folder; no alternate log file was created beside
    // it.
    EXPECT_EQ(Conteudo(), QStringList({"MorvenaLauncher.log"}));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, NoLugarDoLog,
    ::testing::Values(
        CasoNoLugar{"LinkParaArquivoDeFora",
                    [](const teste::ComFora& t, const QString& log) {
                        teste::CriarLink(t.Fora("alvo"), log);
                    },
                    TipoEntrada::Link},
        CasoNoLugar{"LinkParaPastaDeFora",
                    [](const teste::ComFora& t, const QString& log) {
                        teste::CriarLink(t.Fora("pasta"), log);
                    },
                    TipoEntrada::Link},
        CasoNoLugar{"Pasta", [](const teste::ComFora&, const QString& log) { QDir().mkdir(log); },
                    TipoEntrada::Pasta}),
    [](const auto& caso) { return std::string(caso.param.nome); });

// A log too large to rotate because of what stands at the previous log's name is appended to.
TEST_F(RegistroExecucaoTeste, RotacaoImpedidaNaoImpedeOLog) {
    // One byte over the limit, so rotation is due, but the previous-log name is taken by a
    // non-empty folder that cannot be replaced.
    teste::EscreverArquivo(Log(), QByteArray(RegistroExecucao::kLimiteRotacao + 1, 'a'));
    ASSERT_TRUE(QDir().mkpath(CaminhoLogAnterior(Pasta()) + QStringLiteral("/cheia")));

    registro_.Registrar("morvena.teste", QStringLiteral("nova"));
    registro_.Abrir(Pasta());

    EXPECT_TRUE(teste::LerArquivo(Log()).endsWith(" morvena.teste nova\n"));
    // The folder at the previous name is left in place.
    EXPECT_EQ(plataforma::TipoSemSeguir(CaminhoLogAnterior(Pasta())), TipoEntrada::Pasta);
}

// ---- A disk that refuses ----

// Files of this process may not grow past `bytes` while it lives, as on a full disk: a write
// past it fails with EFBIG instead of raising SIGXFSZ.
class LimiteDeArquivo {
public:
    // Only the soft limit is lowered and the hard limit is kept, so the destructor can raise it
    // back.
    explicit LimiteDeArquivo(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &antes_);
        // Ignoring SIGXFSZ makes an oversize write return an error instead of killing the test
        // process. The old handler is kept so it can be restored.
        sinal_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limite{bytes, antes_.rlim_max};
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limite), 0);
    }
    ~LimiteDeArquivo() {
        ::setrlimit(RLIMIT_FSIZE, &antes_);
        std::signal(SIGXFSZ, sinal_);
    }
    LimiteDeArquivo(const LimiteDeArquivo&) = delete;
    LimiteDeArquivo& operator=(const LimiteDeArquivo&) = delete;

private:
    rlimit antes_{};
    void (*sinal_)(int) = SIG_DFL;
};

TEST_F(RegistroExecucaoTeste, DiscoQueRecusaNaoParaAExecucao) {
    // 1000 bytes already on disk leave 100 bytes under the 1100-byte limit, less than the ten held
    // lines need.
    teste::EscreverArquivo(Log(), QByteArray(1000, 'a'));
    {
        const LimiteDeArquivo limite(1100);
        for (int linha = 0; linha < 10; ++linha)
            registro_.Registrar("morvena.teste", QStringLiteral("antes %1").arg(linha));
        registro_.Abrir(Pasta());
        registro_.Registrar("morvena.teste", QStringLiteral("depois"));
    }
    // Written after the limit is lifted, yet it must not appear: after the first refused write the
    // log stays abandoned.
    registro_.Registrar("morvena.teste", QStringLiteral("com espaço de novo"));

    // What fitted is there; once refused, the log is given up, and nothing else went wrong.
    EXPECT_LE(QFileInfo(Log()).size(), 1100);
    EXPECT_FALSE(teste::LerArquivo(Log()).contains("com espaço de novo"));
}

// ---- Threads ----

TEST_F(RegistroExecucaoTeste, LinhasDeOutrasThreadsChegamInteiras) {
    constexpr int kThreads = 4;
    constexpr int kLinhas = 400;
    const InstalacaoRegistro instalacao(registro_);
    // Each message carries its thread and line number plus a 200-character tail, so a write broken
    // up or interleaved with another would show as a damaged tail.
    const auto escrever = [](int thread) {
        for (int linha = 0; linha < kLinhas; ++linha)
            qCInfo(logTeste).noquote() << QStringLiteral("thread %1 linha %2 %3")
                                              .arg(thread)
                                              .arg(linha)
                                              .arg(QString(200, u'x'));
    };
    {
        // The jthreads join when the vector leaves scope, so every line has been written before
        // the log is read.
        std::vector<std::jthread> threads;
        threads.emplace_back(escrever, 0);
        registro_.Abrir(Pasta()); // while the first one writes
        for (int thread = 1; thread < kThreads; ++thread)
            threads.emplace_back(escrever, thread);
    }

    const QStringList mensagens = Mensagens(Log());
    QSet<QString> vistas;
    const QString cauda = u' ' + QString(200, u'x');
    for (const QString& mensagem : mensagens) {
        // A line that was cut, or mixed with another, loses its tail of x's.
        ASSERT_TRUE(mensagem.endsWith(cauda)) << mensagem.toStdString();
        vistas.insert(mensagem.chopped(cauda.size()));
    }
    EXPECT_EQ(mensagens.size(), kThreads * kLinhas);
    // Equal counts of lines and of distinct prefixes show that each thread-and-line pair arrived
    // exactly once: 4 threads times 400 lines is 1600.
    EXPECT_EQ(vistas.size(), kThreads * kLinhas);
}

} // namespace
