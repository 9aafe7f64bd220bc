#include "platform/plataforma.h"
#include "tests/support/arquivos.h"
#include "tests/support/companheiros.h"
#include "tests/support/esperar.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The shipped launcher, copied into a program folder of its own beside the companion
// programs, started from an unrelated working directory as a desktop shortcut would.
TEST(Programa, IniciaOProdutoDaSuaPastaQualquerQueSejaAPastaDeTrabalho) {
    QTemporaryDir programa;
    QTemporaryDir outraPasta;
    ASSERT_TRUE(programa.isValid() && outraPasta.isValid());
    const QString pasta = programa.path() + QLatin1Char('/');
    const QString launcher = pasta + QStringLiteral("MorvenaLauncher");
    ASSERT_TRUE(QFile::copy(QStringLiteral(LAUNCHER), launcher));
    ASSERT_TRUE(QFile::setPermissions(launcher, QFile::ReadOwner | QFile::ExeOwner));
    ASSERT_TRUE(teste::InstalarCompanheiro(pasta, QStringLiteral("MorvenaServer.exe")));
    ASSERT_TRUE(teste::InstalarCompanheiro(pasta, QStringLiteral("MorvenaClient.exe")));
    ASSERT_TRUE(QDir().mkpath(pasta + QStringLiteral("Temp")));
    teste::EscreverArquivo(pasta + QStringLiteral("Temp/Financeiro.se"), "resto de download");

    // The launcher looks for its server among every process of the machine: one that another
    // test started just before and that has not exited yet would keep it from starting ours.
    ASSERT_TRUE(teste::EsperarAte(
        [] { return !plataforma::ProcessoAtivo(QStringLiteral("MorvenaServer.exe")); }, 30000))
        << "another MorvenaServer.exe runs on this machine";

    QProcess processo;
    processo.setWorkingDirectory(outraPasta.path());
    processo.setProgram(launcher);
    processo.setProcessChannelMode(QProcess::ForwardedChannels);
    processo.start();
    ASSERT_TRUE(processo.waitForFinished(30000)) << "the launcher did not end by itself";
    EXPECT_EQ(processo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(processo.exitCode(), 0);

    // The launcher has ended, so every start it made has happened; once the companions have
    // ended too, every start is recorded.
    ASSERT_TRUE(teste::EsperarFimDosCompanheiros(pasta));
    EXPECT_EQ(teste::ContarInicios(pasta, QStringLiteral("MorvenaServer.exe")), 1);
    EXPECT_EQ(teste::ContarInicios(pasta, QStringLiteral("MorvenaClient.exe")), 1);
    for (const teste::InicioCompanheiro& inicio : teste::LerInicios(pasta))
        EXPECT_EQ(inicio.pastaAtual, QDir(outraPasta.path()).canonicalPath());
    EXPECT_FALSE(QDir(pasta + QStringLiteral("Temp")).exists());
}

} // namespace
