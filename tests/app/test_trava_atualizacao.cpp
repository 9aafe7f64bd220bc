#include "platform/arquivos.h"
#include "tests/app/sequencia_teste.h"
#include "tests/support/arquivos.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <memory>

namespace {

using teste::SequenciaInicial;

const QString kAguardando = QStringLiteral("download:Aguardando outra atualização...");

// Another launcher's download, in the work folder while that launcher holds the lock.
class TravaOcupada : public SequenciaInicial {
protected:
    void SetUp() override {
        SequenciaInicial::SetUp();
        baixado_ = pasta_ + QStringLiteral("Temp/Financeiro.se");
        ASSERT_TRUE(QDir().mkpath(pasta_ + QStringLiteral("Temp")));
        teste::EscreverArquivo(baixado_, "download da outra execução");
    }

    // Pumps of the window since the waiting text was shown, each checking that nothing the
    // other launcher owns is touched and nothing is started while the wait lasts.
    int BombeadasAguardando() {
        if (!janela_.registro.contains(kAguardando))
            return 0;
        EXPECT_TRUE(QFile::exists(baixado_));
        EXPECT_FALSE(janela_.registro.contains(QStringLiteral("passo")));
        EXPECT_EQ(teste::LerInicios(pasta_).size(), 0);
        return ++bombeadas_;
    }

    // After the wait: the product started, the work folder cleaned, and no update of ours.
    void ConferirInicioSemAtualizar() {
        EXPECT_GE(bombeadas_, 1);
        EXPECT_FALSE(janela_.registro.contains(QStringLiteral("passo")));
        EXPECT_EQ(Inicios(programas_.servidor), 1);
        EXPECT_EQ(Inicios(programas_.cliente), 1);
        EXPECT_FALSE(QFileInfo::exists(pasta_ + QStringLiteral("Temp")));
        EXPECT_TRUE(terminou_);
    }

    QString ArquivoTrava() const { return pasta_ + QStringLiteral("update.lock"); }

    QString baixado_;
    int bombeadas_ = 0;
};

TEST_F(TravaOcupada, EsperaBombeandoSemAtualizarEIniciaOProdutoQuandoLiberada) {
    auto outro = std::make_unique<plataforma::TravaExclusiva>(ArquivoTrava());
    ASSERT_TRUE(outro->Tentar());
    janela_.aoBombear = [&] {
        if (BombeadasAguardando() == 3)
            outro.reset();
    };

    Executar(PassoQueMarca());

    EXPECT_GE(bombeadas_, 3);
    ConferirInicioSemAtualizar();
}

TEST_F(TravaOcupada, PegaATravaQuandoOProcessoQueASeguraEhMorto) {
    QProcess dono;
    const QString tomada = pasta_ + QStringLiteral("trava-tomada");
    // No fork: the process that holds the lock is the one killed.
    dono.start(QStringLiteral("flock"),
               {QStringLiteral("--no-fork"), ArquivoTrava(), QStringLiteral("sh"),
                QStringLiteral("-c"), QStringLiteral("echo > \"$0\"; exec sleep 600"), tomada});
    ASSERT_TRUE(dono.waitForStarted());
    ASSERT_TRUE(teste::EsperarAte([&] { return QFile::exists(tomada); }));
    janela_.aoBombear = [&] {
        if (BombeadasAguardando() == 1)
            dono.kill();
    };

    Executar(PassoQueMarca());

    dono.waitForFinished(); // the wait may already have seen it end
    EXPECT_EQ(dono.state(), QProcess::NotRunning);
    EXPECT_EQ(dono.exitStatus(), QProcess::CrashExit);
    ConferirInicioSemAtualizar();
}

} // namespace
