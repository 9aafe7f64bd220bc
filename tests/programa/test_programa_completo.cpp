/*
 * Drives the built launcher end to end against a publisher fixture. Each test publishes rows with
 * publicador_, builds a Programa for one launcher build, runs it with Executar (optionally sending
 * key answers such as Return or Escape to the question it asks), then checks the publisher's
 * download count, installed file contents, the applied versions read by Aplicadas, the
 * notifications collected by ouvinte_ and that the product started. Later runs depend on what
 * earlier runs left in the program folder, so the order of Executar calls within a test matters:
 * the first run installs, and the next one compares against the recorded versions.
 */
#include "tests/programa/programa_completo.h"
#include "tests/support/arquivos.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace teste;

TEST_F(ProgramaCompleto, PrimeiraExecucaoInstalaTodasAsLinhasSemPerguntarEIniciaOProduto) {
    publicador_.Publicar("Financeiro", "1", "Financeiro.exe", "programa v1");
    publicador_.Publicar("Boletos", "1", "Boletos.dll", "biblioteca v1");
    publicador_.Publicar("Leiame", "1", "Leiame.txt", "leia-me");
    Programa programa(QStringLiteral(LAUNCHER_TESTE));
    // Read before the run so that only this run's downloads count; three rows must give exactly
    // three.
    const qsizetype antes = publicador_.Downloads();

    Executar(programa);

    EXPECT_EQ(publicador_.Downloads() - antes, 3);
    EXPECT_EQ(programa.Arquivo("Financeiro.exe"), "programa v1");
    EXPECT_EQ(programa.Arquivo("Boletos.dll"), "biblioteca v1");
    EXPECT_EQ(programa.Arquivo("Leiame.txt"), "leia-me");
    // The comparison is ordered, so the record must list the rows in the order they were
    // published.
    EXPECT_EQ(Aplicadas(programa), QStringList({"Financeiro=1", "Boletos=1", "Leiame=1"}));
    // update.cds is the work file seen while the applied versions are being recorded (see the kill
    // test's moments); after a clean run none may be left.
    EXPECT_FALSE(QFile::exists(programa.Pasta() + "update.cds"));
    // A notification reaches the listener as tab-separated fields: a number, the title and the
    // text.
    EXPECT_EQ(ouvinte_->Notificacoes(),
              QStringList({"0\tTransferências completadas\tTodos os arquivos foram instalados "
                           "com sucesso"}));
    ProdutoIniciado(programa);
}

// Ten rows and one change: only the changed row may be fetched again.
TEST_F(ProgramaCompleto, ExecucaoPosteriorRespondidaAtualizarBaixaALinhaQueMudou) {
    for (int i = 1; i <= 10; ++i)
        publicador_.Publicar(QStringLiteral("Modulo%1").arg(i), "1",
                             QStringLiteral("Modulo%1.dll").arg(i), "v1");
    Programa programa(QStringLiteral(LAUNCHER_TESTE));
    Executar(programa);
    publicador_.Publicar("Modulo3", "2", "Modulo3.dll", "v2");
    const qsizetype antes = publicador_.Downloads();

    // Return answers yes to the update question that a changed row raises.
    Executar(programa, {QStringLiteral("Return")});

    EXPECT_EQ(publicador_.Downloads() - antes, 1);
    EXPECT_EQ(programa.Arquivo("Modulo3.dll"), "v2");
    // Still ten entries: Modulo3's record is replaced, not added beside the old one.
    EXPECT_EQ(Aplicadas(programa).size(), 10);
    EXPECT_TRUE(Aplicadas(programa).contains("Modulo3=2"));
    // One notification per run that installed something.
    EXPECT_EQ(ouvinte_->Notificacoes().size(), 2);
}

TEST_F(ProgramaCompleto, ExecucaoPosteriorRespondidaMaisTardeNaoBaixaNada) {
    publicador_.Publicar("Financeiro", "1", "Financeiro.exe", "v1");
    Programa programa(QStringLiteral(LAUNCHER_TESTE));
    Executar(programa);
    // Snapshot of the record's bytes, to show that declining leaves it untouched.
    const QByteArray aplicado = programa.Arquivo("update.se");
    publicador_.Publicar("Novo", "1", "Novo.dll", "novo"); // a new row is a change too
    const qsizetype antes = publicador_.Downloads();

    Executar(programa, {QStringLiteral("Escape")});

    EXPECT_EQ(publicador_.Downloads(), antes);
    EXPECT_FALSE(QFile::exists(programa.Pasta() + "Novo.dll"));
    EXPECT_EQ(programa.Arquivo("update.se"), aplicado);
    // Only the first run's notification: declining sends none.
    EXPECT_EQ(ouvinte_->Notificacoes().size(), 1);
}

TEST_F(ProgramaCompleto, DownloadQueFalhouNaoRegistraNadaEEhOferecidoDeNovo) {
    publicador_.Publicar("Financeiro", "1", "Financeiro.exe", "v1");
    publicador_.Publicar("Boletos", "1", "Boletos.dll", "v1");
    Programa programa(QStringLiteral(LAUNCHER_TESTE));
    Executar(programa);
    const QByteArray aplicado = programa.Arquivo("update.se");
    publicador_.Publicar("Financeiro", "2", "Financeiro.exe", "v2");
    publicador_.Publicar("Boletos", "2", "Boletos.dll", "v2");
    // The row stays in the table but its file is gone from the download server, so that download
    // fails.
    publicador_.Retirar("Boletos");

    Executar(programa, {QStringLiteral("Return")});

    EXPECT_EQ(programa.Arquivo("Financeiro.exe"), "v2");
    // Files are installed one by one: Financeiro's new version stays even though Boletos' download
    // failed.
    EXPECT_EQ(programa.Arquivo("Boletos.dll"), "v1");
    // A failed row keeps the whole record unwritten, so Financeiro is still recorded at version 1
    // and both rows count as changed next time.
    EXPECT_EQ(programa.Arquivo("update.se"), aplicado);
    // No notification for a run in which a row failed.
    EXPECT_EQ(ouvinte_->Notificacoes().size(), 1);
    // The client is started detached: its start is written down a moment later.
    EXPECT_TRUE(EsperarAte([&] { return programa.Inicios(kCliente) == 2; }))
        << "the product starts after a failed update too";

    // The file is back on the server, so the same change can now succeed.
    publicador_.Publicar("Boletos", "2", "Boletos.dll", "v2");
    Executar(programa, {QStringLiteral("Return")}); // asked again
    EXPECT_EQ(Aplicadas(programa), QStringList({"Financeiro=2", "Boletos=2"}));
    EXPECT_EQ(programa.Arquivo("Boletos.dll"), "v2");
}

// The row's file is named .zip but holds no archive, so unpacking it fails after the download.
TEST_F(ProgramaCompleto, ArquivoDanificadoEhAvisadoEOferecidoDeNovo) {
    publicador_.Publicar("Financeiro", "1", "Financeiro.exe", "v1");
    publicador_.Publicar("Relatorios", "1", "Relatorios.zip", "isto não é um arquivo zip");
    Programa programa(QStringLiteral(LAUNCHER_TESTE));

    Executar(programa, {QStringLiteral("Return")}); // dismisses the problem message

    EXPECT_EQ(programa.Arquivo("Financeiro.exe"), "v1");
    // The damaged archive's row is left out of the record while the good row is recorded.
    EXPECT_EQ(Aplicadas(programa), QStringList({"Financeiro=1"}));
    // A run with a failed row sends no notification.
    EXPECT_TRUE(ouvinte_->Notificacoes().isEmpty());
    // Relatorios is still unrecorded, so this second run asks again; Escape declines.
    Executar(programa, {QStringLiteral("Escape")}); // the archive's row is offered again
    // Both runs start the product, failure or not.
    ProdutoIniciado(programa, 2);
}

// What MorvenaPublish publishes is what the launcher installs, byte for byte.
TEST_F(ProgramaCompleto, ArquivosPublicadosSaoInstaladosComoEram) {
    QTemporaryDir fontes;
    const QString origem = fontes.path() + u'/';
    // A nested folder, so that the check below shows how subfolder contents are laid out on
    // install.
    ASSERT_TRUE(QDir().mkpath(origem + "Relatorios/mensal") && QDir().mkpath(origem + "Esquemas"));
    EscreverArquivo(origem + "Financeiro.exe", DadosDeExemplo(300 * 1024, 3));
    EscreverArquivo(origem + "Relatorios/anual.txt", "relatório anual");
    EscreverArquivo(origem + "Relatorios/mensal/janeiro.txt", "janeiro");
    EscreverArquivo(origem + "Esquemas/nfe_v4.xsd", "<xs:schema/>");
    // Runs the publishing tool from the source folder, so items are given by relative name,
    // against the web root and the program's database; true only if it finishes within 60 s and
    // exits with 0.
    auto publicar = [&](const QString& diretorio, const QStringList& itens) {
        QProcess publicador;
        publicador.setWorkingDirectory(origem);
        const ConfiguracaoBanco banco = BancoDoPrograma();
        publicador.start(QStringLiteral(MORVENA_PUBLISH),
                         QStringList{"--raiz", PastaServidores() + "/web/raiz", "--diretorio",
                                     diretorio, "--porta", QString::number(banco.porta),
                                     "--usuario", banco.usuario, "--senha", banco.senha} +
                             itens);
        return publicador.waitForFinished(60000) && publicador.exitCode() == 0;
    };
    // Two target directories: a file and a folder into Aplicacao, a folder into SchemasNFe.
    ASSERT_TRUE(publicar("Aplicacao", {"Financeiro.exe", "Relatorios"}));
    ASSERT_TRUE(publicar("SchemasNFe", {"Esquemas"}));
    Programa programa(QStringLiteral(LAUNCHER_TESTE));

    Executar(programa);

    EXPECT_EQ(programa.Arquivo("Financeiro.exe"), LerArquivo(origem + "Financeiro.exe"));
    // The Relatorios folder's files land directly in the program folder, even one from its mensal
    // subfolder.
    EXPECT_EQ(programa.Arquivo("anual.txt"), "relatório anual");
    EXPECT_EQ(programa.Arquivo("janeiro.txt"), "janeiro");
    // Rows published for SchemasNFe install under that subfolder of the program folder.
    EXPECT_EQ(programa.Arquivo("SchemasNFe/nfe_v4.xsd"), "<xs:schema/>");
    // The folder travels as Relatorios.zip, which the run unpacks and then deletes.
    EXPECT_FALSE(QFile::exists(programa.Pasta() + "Relatorios.zip"));
    // Three rows: Financeiro.exe, Relatorios and Esquemas.
    EXPECT_EQ(Aplicadas(programa).size(), 3);
    EXPECT_EQ(ouvinte_->Notificacoes().size(), 1);
}

// TLS handshakes the database server has accepted so far.
qlonglong AceitesTls() {
    // Reads the server's global Ssl_accepts counter; the value sits in the second column of the
    // single row the query returns.
    ConexaoBanco conexao(BancoDoPrograma());
    return conexao.Consultar(QStringLiteral("show global status like 'Ssl_accepts'"))
        .linhas.value(0)
        .value(1)
        .toLongLong();
}

TEST_F(ProgramaCompleto, LauncherComTlsInstalaComoOSemTls) {
    publicador_.Publicar("Financeiro", "1", "Financeiro.exe", "programa v1");
    Programa programa(QStringLiteral(LAUNCHER_TLS));
    const qsizetype antes = publicador_.Downloads();
    // A higher count after the run shows that the launcher reached the database over TLS.
    const qlonglong aceitesAntes = AceitesTls();

    Executar(programa);

    EXPECT_EQ(publicador_.Downloads() - antes, 1); // from the https port, the only one it knows
    EXPECT_GT(AceitesTls(), aceitesAntes);
    EXPECT_EQ(programa.Arquivo("Financeiro.exe"), "programa v1");
    EXPECT_EQ(Aplicadas(programa), QStringList({"Financeiro=1"}));
    EXPECT_EQ(ouvinte_->Notificacoes().size(), 1);
    ProdutoIniciado(programa);
}

TEST_F(ProgramaCompleto, SemCaminhoAteOPublicadorOProdutoInicia) {
    Programa programa(QStringLiteral(LAUNCHER_SEM_REDE));
    // This launcher cannot reach the publisher: nothing is recorded, yet the product still starts.
    Executar(programa);
    EXPECT_FALSE(QFile::exists(programa.Pasta() + "update.se"));
    ProdutoIniciado(programa);
}

// What a folder holds right now, hidden work files included.
QStringList Nomes(const QString& pasta) {
    // Hidden entries are listed because the writers' work files start with a dot.
    return QDir(pasta).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// True when any name holds `trecho` as a substring, which lets a check match a work file's name
// without knowing its random suffix.
bool Contem(const QStringList& nomes, const QString& trecho) {
    return std::any_of(nomes.cbegin(), nomes.cend(),
                       [&](const QString& nome) { return nome.contains(trecho); });
}

// The work files standing anywhere under the program folder, relative to it.
QStringList EntradasDeTrabalho(const QString& pasta) {
    QStringList entradas;
    // System is included so special entries such as broken links are listed too.
    QDirIterator percurso(pasta,
                          QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
    while (percurso.hasNext()) {
        const QString caminho = percurso.next();
        // A name holding ".novo-" marks a writer's work file, wherever it stands in the tree.
        if (percurso.fileName().contains(QStringLiteral(".novo-")))
            entradas << QDir(pasta).relativeFilePath(caminho);
    }
    return entradas;
}

// Killed at any moment of an update, the launcher leaves each product file as it was or as
// published, never partly written, and the next run clears the work files the kill left and
// completes the update. Each moment is an event seen in the program folder, so the kill lands
// in the same phase however loaded the machine is.
TEST_F(ProgramaCompleto, AtualizacaoMortaDeixaCadaArquivoVelhoOuNovo) {
    // Two different 12 MiB payloads, so writing each one spans many polls and a partly written
    // file can't equal either.
    const QByteArray antigo = DadosDeExemplo(12 * 1024 * 1024, 1);
    const QByteArray novo = DadosDeExemplo(12 * 1024 * 1024, 2);
    // Each moment pairs a label for the trace with a test that tells, from the folder alone, that
    // the run has reached that phase.
    const struct {
        const char* momento;
        std::function<bool(const Programa&)> chegou;
    } momentos[] = {
        {"downloading the first row",
         [](const Programa& p) { return !Nomes(p.Pasta() + "Temp").isEmpty(); }},
        {"writing the first file",
         [](const Programa& p) { return Contem(Nomes(p.Pasta()), ".Grande.bin."); }},
        {"first file replaced", [&](const Programa& p) { return p.Arquivo("Grande.bin") == novo; }},
        {"writing the second file",
         [](const Programa& p) { return Contem(Nomes(p.Pasta()), ".Outro.bin."); }},
        {"recording the applied versions",
         [](const Programa& p) { return Contem(Nomes(p.Pasta()), "update.cds"); }},
    };
    for (const auto& momento : momentos) {
        SCOPED_TRACE(momento.momento);
        // Each moment starts from an empty publisher and a fresh program folder, installs version
        // 1, then publishes version 2.
        publicador_.Limpar();
        publicador_.Publicar("Grande", "1", "Grande.bin", antigo);
        publicador_.Publicar("Outro", "1", "Outro.bin", antigo);
        Programa programa(QStringLiteral(LAUNCHER_TESTE));
        Executar(programa);
        publicador_.Publicar("Grande", "2", "Grande.bin", novo);
        publicador_.Publicar("Outro", "2", "Outro.bin", novo);

        // Started without waiting, so the loop below can watch the folder while the run works.
        auto execucao = Iniciar(programa);
        execucao->Responder(QStringLiteral("Return"));
        // Looks as often as it can: a moment that passes between two looks is simply not hit,
        // and the files must be whole all the same.
        const QDeadlineTimer prazo(60000);
        // Busy loop on purpose: it ends as soon as the run exits, the moment is seen or 60 s pass,
        // and the kill follows at once.
        while (execucao->Rodando() && !momento.chegou(programa) && !prazo.hasExpired()) {
        }
        execucao->Matar();

        // Whatever the phase, each product file must be exactly the old or the new payload.
        for (const char* nome : {"Grande.bin", "Outro.bin"}) {
            const QByteArray conteudo = programa.Arquivo(nome);
            EXPECT_TRUE(conteudo == antigo || conteudo == novo)
                << nome << ": " << conteudo.size() << " bytes";
        }

        // Work files left by the kill, counted before the next run clears them, for the log check
        // below.
        const qsizetype sobras = EntradasDeTrabalho(programa.Pasta()).size();
        // Asked again only when the kill came before the record of the applied versions.
        if (Aplicadas(programa) == QStringList({"Grande=2", "Outro=2"}))
            Executar(programa);
        else
            Executar(programa, {QStringLiteral("Return")});
        const QStringList restos = EntradasDeTrabalho(programa.Pasta());
        // The recovery run must clear every work file the kill left.
        EXPECT_TRUE(restos.isEmpty()) << restos.join(u' ').toStdString();
        for (const char* nome : {"Grande.bin", "Outro.bin"})
            EXPECT_TRUE(programa.Arquivo(nome) == novo) << nome;
        // The recovery run writes how many work files it set aside; checked only when the kill
        // left some.
        if (sobras > 0) {
            EXPECT_TRUE(QString::fromUtf8(programa.Arquivo("MorvenaLauncher.log"))
                            .contains(QStringLiteral("postos de lado): %1").arg(sobras)))
                << sobras << " work files were left";
        }
        // The companions started by each run must end before the next moment reuses the publisher.
        EXPECT_TRUE(EsperarFimDosCompanheiros(programa.Pasta()));
    }
}

} // namespace
