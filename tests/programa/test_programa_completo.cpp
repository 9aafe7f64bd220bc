#include "tests/programa/ambiente_programa.h"
#include "tests/support/arquivos.h"
#include "tests/support/companheiros.h"
#include "update/arquivo_aplicadas.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace teste;

const QString kServidor = QStringLiteral("MorvenaServer.exe");
const QString kCliente = QStringLiteral("MorvenaClient.exe");

// The X server, the session bus and its notification server are shared by the suite; the
// publisher is emptied and every test gets a program folder of its own.
class ProgramaCompleto : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tela_ = std::make_unique<TelaVirtual>();
        barramento_ = std::make_unique<BarramentoParticular>();
    }
    static void TearDownTestSuite() {
        barramento_.reset();
        tela_.reset();
    }
    void SetUp() override {
        publicador_.Limpar();
        ouvinte_ = std::make_unique<OuvinteNotificacoes>(barramento_->Endereco());
    }

    std::unique_ptr<Execucao> Iniciar(const Programa& programa) {
        return std::make_unique<Execucao>(programa, *tela_, barramento_->Endereco());
    }
    // One whole launch that asks nothing.
    void Executar(const Programa& programa) {
        auto execucao = Iniciar(programa);
        ASSERT_TRUE(execucao->Terminar()) << "the launcher did not end by itself";
    }
    // One whole launch whose dialogs are answered with these keys, in order.
    void Executar(const Programa& programa, const QStringList& teclas) {
        auto execucao = Iniciar(programa);
        for (const QString& tecla : teclas)
            execucao->Responder(tecla);
        ASSERT_TRUE(execucao->Terminar()) << "the launcher did not end by itself";
    }

    static QStringList Aplicadas(const Programa& programa) {
        const TabelaVersoes tabela = CarregarAplicadas(programa.Pasta());
        QStringList linhas;
        for (const Linha& linha : tabela.linhas)
            linhas << linha[tabela.IndiceCampo(QStringLiteral("arquivo"))].toString() + u'=' +
                          linha[tabela.IndiceCampo(QStringLiteral("versao"))].toString();
        return linhas;
    }

    // Each launch starts the server (the stand-in has ended by then) and the client once.
    static void ProdutoIniciado(const Programa& programa, qsizetype lancamentos = 1) {
        // Both are started detached: their starts are written down a moment later.
        EXPECT_TRUE(EsperarAte([&] {
            return programa.Inicios(kCliente) == lancamentos &&
                   programa.Inicios(kServidor) == lancamentos;
        })) << programa.Inicios(kCliente)
            << " client and " << programa.Inicios(kServidor) << " server starts";
        EXPECT_FALSE(QDir(programa.Pasta() + QStringLiteral("Temp")).exists());
    }

    static inline std::unique_ptr<TelaVirtual> tela_;
    static inline std::unique_ptr<BarramentoParticular> barramento_;
    Publicador publicador_;
    std::unique_ptr<OuvinteNotificacoes> ouvinte_;
};

TEST_F(ProgramaCompleto, FirstRunInstallsEveryRowWithoutAskingAndStartsTheProduct) {
    publicador_.Publicar("Financeiro", "1", "Financeiro.exe", "programa v1");
    publicador_.Publicar("Boletos", "1", "Boletos.dll", "biblioteca v1");
    publicador_.Publicar("Leiame", "1", "Leiame.txt", "leia-me");
    Programa programa(QStringLiteral(LAUNCHER_TESTE));
    const qsizetype antes = publicador_.Downloads();

    Executar(programa);

    EXPECT_EQ(publicador_.Downloads() - antes, 3);
    EXPECT_EQ(programa.Arquivo("Financeiro.exe"), "programa v1");
    EXPECT_EQ(programa.Arquivo("Boletos.dll"), "biblioteca v1");
    EXPECT_EQ(programa.Arquivo("Leiame.txt"), "leia-me");
    EXPECT_EQ(Aplicadas(programa), QStringList({"Financeiro=1", "Boletos=1", "Leiame=1"}));
    EXPECT_FALSE(QFile::exists(programa.Pasta() + "update.cds"));
    EXPECT_EQ(ouvinte_->Notificacoes(),
              QStringList({"0\tTransferências completadas\tTodos os arquivos foram instalados "
                           "com sucesso"}));
    ProdutoIniciado(programa);
}

TEST_F(ProgramaCompleto, LaterRunAnsweredUpdateFetchesTheOneChangedRow) {
    for (int i = 1; i <= 10; ++i)
        publicador_.Publicar(QStringLiteral("Modulo%1").arg(i), "1",
                             QStringLiteral("Modulo%1.dll").arg(i), "v1");
    Programa programa(QStringLiteral(LAUNCHER_TESTE));
    Executar(programa);
    publicador_.Publicar("Modulo3", "2", "Modulo3.dll", "v2");
    const qsizetype antes = publicador_.Downloads();

    Executar(programa, {QStringLiteral("Return")});

    EXPECT_EQ(publicador_.Downloads() - antes, 1);
    EXPECT_EQ(programa.Arquivo("Modulo3.dll"), "v2");
    EXPECT_EQ(Aplicadas(programa).size(), 10);
    EXPECT_TRUE(Aplicadas(programa).contains("Modulo3=2"));
    EXPECT_EQ(ouvinte_->Notificacoes().size(), 2);
}

TEST_F(ProgramaCompleto, LaterRunAnsweredLaterFetchesNothing) {
    publicador_.Publicar("Financeiro", "1", "Financeiro.exe", "v1");
    Programa programa(QStringLiteral(LAUNCHER_TESTE));
    Executar(programa);
    const QByteArray aplicado = programa.Arquivo("update.se");
    publicador_.Publicar("Novo", "1", "Novo.dll", "novo"); // a new row is a change too
    const qsizetype antes = publicador_.Downloads();

    Executar(programa, {QStringLiteral("Escape")});

    EXPECT_EQ(publicador_.Downloads(), antes);
    EXPECT_FALSE(QFile::exists(programa.Pasta() + "Novo.dll"));
    EXPECT_EQ(programa.Arquivo("update.se"), aplicado);
    EXPECT_EQ(ouvinte_->Notificacoes().size(), 1);
}

TEST_F(ProgramaCompleto, AFailedDownloadRecordsNothingAndIsOfferedAgain) {
    publicador_.Publicar("Financeiro", "1", "Financeiro.exe", "v1");
    publicador_.Publicar("Boletos", "1", "Boletos.dll", "v1");
    Programa programa(QStringLiteral(LAUNCHER_TESTE));
    Executar(programa);
    const QByteArray aplicado = programa.Arquivo("update.se");
    publicador_.Publicar("Financeiro", "2", "Financeiro.exe", "v2");
    publicador_.Publicar("Boletos", "2", "Boletos.dll", "v2");
    publicador_.Retirar("Boletos");

    Executar(programa, {QStringLiteral("Return")});

    EXPECT_EQ(programa.Arquivo("Financeiro.exe"), "v2");
    EXPECT_EQ(programa.Arquivo("Boletos.dll"), "v1");
    EXPECT_EQ(programa.Arquivo("update.se"), aplicado);
    EXPECT_EQ(ouvinte_->Notificacoes().size(), 1);
    // The client is started detached: its start is written down a moment later.
    EXPECT_TRUE(EsperarAte([&] { return programa.Inicios(kCliente) == 2; }))
        << "the product starts after a failed update too";

    publicador_.Publicar("Boletos", "2", "Boletos.dll", "v2");
    Executar(programa, {QStringLiteral("Return")}); // asked again
    EXPECT_EQ(Aplicadas(programa), QStringList({"Financeiro=2", "Boletos=2"}));
    EXPECT_EQ(programa.Arquivo("Boletos.dll"), "v2");
}

TEST_F(ProgramaCompleto, ADamagedArchiveIsReportedAndOfferedAgain) {
    publicador_.Publicar("Financeiro", "1", "Financeiro.exe", "v1");
    publicador_.Publicar("Relatorios", "1", "Relatorios.zip", "isto não é um arquivo zip");
    Programa programa(QStringLiteral(LAUNCHER_TESTE));

    Executar(programa, {QStringLiteral("Return")}); // dismisses the problem message

    EXPECT_EQ(programa.Arquivo("Financeiro.exe"), "v1");
    EXPECT_EQ(Aplicadas(programa), QStringList({"Financeiro=1"}));
    EXPECT_TRUE(ouvinte_->Notificacoes().isEmpty());
    Executar(programa, {QStringLiteral("Escape")}); // the archive's row is offered again
    ProdutoIniciado(programa, 2);
}

// What MorvenaPublish publishes is what the launcher installs, byte for byte.
TEST_F(ProgramaCompleto, PublishedFilesAreInstalledAsTheyWere) {
    QTemporaryDir fontes;
    const QString origem = fontes.path() + u'/';
    ASSERT_TRUE(QDir().mkpath(origem + "Relatorios/mensal") && QDir().mkpath(origem + "Esquemas"));
    EscreverArquivo(origem + "Financeiro.exe", DadosDeExemplo(300 * 1024, 3));
    EscreverArquivo(origem + "Relatorios/anual.txt", "relatório anual");
    EscreverArquivo(origem + "Relatorios/mensal/janeiro.txt", "janeiro");
    EscreverArquivo(origem + "Esquemas/nfe_v4.xsd", "<xs:schema/>");
    auto publicar = [&](const QString& diretorio, const QStringList& itens) {
        QProcess publicador;
        publicador.setWorkingDirectory(origem);
        publicador.start(QStringLiteral(MORVENA_PUBLISH),
                         QStringList{"--raiz", PastaServidores() + "/web/raiz", "--diretorio",
                                     diretorio, "--porta", QString::number(PORTA_BANCO), "--senha",
                                     QStringLiteral(SENHA_BANCO)} +
                             itens);
        return publicador.waitForFinished(60000) && publicador.exitCode() == 0;
    };
    ASSERT_TRUE(publicar("Aplicacao", {"Financeiro.exe", "Relatorios"}));
    ASSERT_TRUE(publicar("SchemasNFe", {"Esquemas"}));
    Programa programa(QStringLiteral(LAUNCHER_TESTE));

    Executar(programa);

    EXPECT_EQ(programa.Arquivo("Financeiro.exe"), LerArquivo(origem + "Financeiro.exe"));
    EXPECT_EQ(programa.Arquivo("anual.txt"), "relatório anual");
    EXPECT_EQ(programa.Arquivo("janeiro.txt"), "janeiro");
    EXPECT_EQ(programa.Arquivo("SchemasNFe/nfe_v4.xsd"), "<xs:schema/>");
    EXPECT_FALSE(QFile::exists(programa.Pasta() + "Relatorios.zip"));
    EXPECT_EQ(Aplicadas(programa).size(), 3);
    EXPECT_EQ(ouvinte_->Notificacoes().size(), 1);
}

TEST_F(ProgramaCompleto, WithNoWayToThePublisherTheProductStartsWithinSeconds) {
    Programa programa(QStringLiteral(LAUNCHER_SEM_REDE));
    auto execucao = Iniciar(programa);
    ASSERT_TRUE(execucao->Terminar(20000));
    EXPECT_LT(execucao->Duracao(), 5000);
    EXPECT_FALSE(QFile::exists(programa.Pasta() + "update.se"));
    ProdutoIniciado(programa);
}

// Killed at any moment of an update, the launcher leaves each product file as it was or as
// published, never partly written.
TEST_F(ProgramaCompleto, AKilledUpdateLeavesEveryFileOldOrNew) {
    const QByteArray antigo = DadosDeExemplo(12 * 1024 * 1024, 1);
    const QByteArray novo = DadosDeExemplo(12 * 1024 * 1024, 2);
    for (const int atraso : {300, 600, 900, 1200, 1600, 2200}) {
        publicador_.Limpar();
        publicador_.Publicar("Grande", "1", "Grande.bin", antigo);
        publicador_.Publicar("Outro", "1", "Outro.bin", antigo);
        Programa programa(QStringLiteral(LAUNCHER_TESTE));
        Executar(programa);
        publicador_.Publicar("Grande", "2", "Grande.bin", novo);
        publicador_.Publicar("Outro", "2", "Outro.bin", novo);

        auto execucao = Iniciar(programa);
        execucao->Responder(QStringLiteral("Return"));
        QThread::msleep(atraso);
        execucao->Matar();

        for (const char* nome : {"Grande.bin", "Outro.bin"}) {
            const QByteArray conteudo = programa.Arquivo(nome);
            EXPECT_TRUE(conteudo == antigo || conteudo == novo)
                << nome << " after " << atraso << " ms: " << conteudo.size() << " bytes";
        }
    }
}

} // namespace
