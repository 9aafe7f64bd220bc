#include "app/sequencia_inicial.h"
#include "tests/support/arquivos.h"
#include "tests/support/companheiros.h"
#include "tests/support/janela_falsa.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

const QString kServidor = QStringLiteral("MorvenaServer.exe");
const QString kCliente = QStringLiteral("MorvenaClient.exe");

struct NaoPadrao {}; // a failure that is not a std::exception

enum class Passo { Nada, ErroPadrao, ErroNaoPadrao, ErroInteiro };

void Executar(Passo passo) {
    switch (passo) {
    case Passo::Nada:
        return;
    case Passo::ErroPadrao:
        throw std::runtime_error("banco de dados inacessível");
    case Passo::ErroNaoPadrao:
        throw NaoPadrao{};
    case Passo::ErroInteiro:
        throw 42;
    }
}

// A program folder with the two companion programs in it.
class SequenciaInicial : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temporaria_.isValid());
        pasta_ = temporaria_.path() + QLatin1Char('/');
        ASSERT_TRUE(teste::InstalarCompanheiro(pasta_, kServidor));
        ASSERT_TRUE(teste::InstalarCompanheiro(pasta_, kCliente));
    }
    void TearDown() override {
        if (servidor_.state() != QProcess::NotRunning) {
            servidor_.kill();
            servidor_.waitForFinished();
        }
    }

    void IniciarServidorAntes() {
        servidor_.start(pasta_ + kServidor, {QStringLiteral("--aguardar"), QStringLiteral("60")});
        ASSERT_TRUE(servidor_.waitForStarted());
        ASSERT_TRUE(
            teste::EsperarAte([&] { return teste::ContarInicios(pasta_, kServidor) == 1; }));
    }

    // Runs the sequence and waits for the client's start, then a little longer so that
    // a server start launched at the same moment would have been recorded too.
    void ExecutarEEsperar(const PassoAtualizacao& passo) {
        ExecutarSequenciaInicial(janela_, pasta_, passo);
        ASSERT_TRUE(teste::EsperarAte([&] { return teste::ContarInicios(pasta_, kCliente) > 0; }));
        QThread::msleep(500);
    }

    QTemporaryDir temporaria_;
    QString pasta_;
    teste::JanelaFalsa janela_;
    QProcess servidor_;
};

struct CasoInicio {
    Passo passo;
    bool servidorJaRoda;
};

class InicioDoProduto : public SequenciaInicial,
                        public ::testing::WithParamInterface<CasoInicio> {};

TEST_P(InicioDoProduto, StartsTheServerOnlyWhenAbsentAndTheClientAlways) {
    const CasoInicio caso = GetParam();
    if (caso.servidorJaRoda)
        IniciarServidorAntes();

    ExecutarEEsperar([&] {
        janela_.registro << QStringLiteral("passo");
        Executar(caso.passo);
    });

    EXPECT_EQ(teste::ContarInicios(pasta_, kCliente), 1);
    EXPECT_EQ(teste::ContarInicios(pasta_, kServidor), 1); // ours, or the one already running
    const QStringList esperado{QStringLiteral("download:"),
                               QStringLiteral("download:Verificando a conexão com a internet..."),
                               QStringLiteral("bombear"), QStringLiteral("passo")};
    EXPECT_EQ(janela_.registro, esperado);
}

INSTANTIATE_TEST_SUITE_P(Casos, InicioDoProduto,
                         ::testing::Values(CasoInicio{Passo::Nada, false},
                                           CasoInicio{Passo::Nada, true},
                                           CasoInicio{Passo::ErroPadrao, false},
                                           CasoInicio{Passo::ErroNaoPadrao, false},
                                           CasoInicio{Passo::ErroInteiro, true}));

TEST_F(SequenciaInicial, CompanionsStartDetachedInTheLaunchersWorkingDirectory) {
    ExecutarEEsperar({});
    ASSERT_TRUE(teste::EsperarAte([&] { return teste::LerInicios(pasta_).size() == 2; }));
    for (const teste::InicioCompanheiro& inicio : teste::LerInicios(pasta_)) {
        EXPECT_EQ(inicio.pastaAtual, QDir::currentPath()) << inicio.executavel.toStdString();
        EXPECT_EQ(inicio.sessao, QStringLiteral("sessao-propria"));
    }
}

TEST_F(SequenciaInicial, MissingCompanionsAreNotAnError) {
    QFile::remove(pasta_ + kServidor);
    QFile::remove(pasta_ + kCliente);
    ExecutarSequenciaInicial(janela_, pasta_, {});
    EXPECT_FALSE(QFile::exists(pasta_ + QStringLiteral("companheiros.log")));
}

struct CasoTemp {
    const char* nome;
    QStringList arquivos;  // files directly in Temp
    QStringList subpastas; // subfolders, each holding one file
    bool pastaRemovida;
};

class PastaDeTrabalho : public SequenciaInicial, public ::testing::WithParamInterface<CasoTemp> {};

TEST_P(PastaDeTrabalho, FilesAreDeletedAndTheFolderRemovedWhenEmpty) {
    const CasoTemp caso = GetParam();
    const QString temp = pasta_ + QStringLiteral("Temp/");
    ASSERT_TRUE(QDir().mkpath(temp));
    for (const QString& arquivo : caso.arquivos)
        teste::EscreverArquivo(temp + arquivo, "conteúdo");
    for (const QString& subpasta : caso.subpastas) {
        ASSERT_TRUE(QDir().mkpath(temp + subpasta));
        teste::EscreverArquivo(temp + subpasta + QStringLiteral("/dentro.txt"), "fica");
    }

    ExecutarEEsperar({});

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

TEST_F(SequenciaInicial, NoWorkFolderIsFine) {
    ExecutarEEsperar({});
    EXPECT_FALSE(QDir(pasta_ + QStringLiteral("Temp")).exists());
}

TEST_F(SequenciaInicial, RequestsTheApplicationsTermination) {
    bool executou = false;
    QTimer::singleShot(
        0, [&] { ExecutarSequenciaInicial(janela_, pasta_, [&] { executou = true; }); });
    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(executou);
}

} // namespace
