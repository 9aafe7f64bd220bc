/*
 * Runs the whole update process end to end against a test database, a local HTTP server and a
 * temporary program folder, and checks what it downloads, installs, records and asks. The fixture
 * publishes rows in the database and serves each row's compressed file. Each call to Executar is
 * one launch of the program, with a fake window that records status text and gives queued answers
 * to its questions. Between runs the tests read back the applied-versions table, the request log,
 * the notifications and the files left in the folder. Those four show whether a row was offered
 * again, skipped or recorded, including after download failures, install failures, repeated
 * failures, leftovers and a damaged update.se or update.cds.
 */
#include "codec/codec_se.h"
#include "platform/arquivos.h"
#include "tests/support/aplicadas.h"
#include "tests/support/arquivos.h"
#include "tests/support/captura_log.h"
#include "tests/support/janela_falsa.h"
#include "tests/support/mariadb_teste.h"
#include "tests/support/servidor_http.h"
#include "tests/support/tabela_versao.h"
#include "update/arquivo_aplicadas_p.h"
#include "update/atualizacao.h"
#include "update/download.h"
#include "update/download_erros_p.h"
#include "update/falhas_instalacao_p.h"
#include "update/instalacao_p.h"
#include "update/pasta_programa.h"

#include <QDir>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace campos_versao;

// A publisher (the test database and the HTTP server) and a program folder, with a recording
// window and a record of the notifications shown.
class ExecucaoDeAtualizacao : public ::testing::Test {
protected:
    // Every test starts from an empty version table in the test database and a fresh temporary
    // program folder.
    void SetUp() override {
        // Sets one default locale so that every test runs under the same one.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        ASSERT_TRUE(pasta_.isValid());
        teste::RecriarTabelaVersao(teste::BancoDeTeste());
    }

    // Puts `conteudo` on the server as the .se file of the row and writes the row.
    void Publicar(const QString& arquivo, const QString& versao, const QString& path,
                  const QByteArray& conteudo,
                  const QString& diretorio = QStringLiteral("Aplicacao")) {
        // The file is served before the row is written, so a run never sees a row whose file is
        // not yet on the server.
        Servir(arquivo, diretorio, conteudo);
        teste::PublicarLinha(teste::BancoDeTeste(), arquivo, versao, path, diretorio);
    }

    // `resposta` adds to the answer's fields (servidor_http.py).
    void Servir(const QString& arquivo, const QString& diretorio, const QByteArray& conteudo,
                QJsonObject resposta = {}) {
        // The content is compressed in a temporary folder that is deleted when this function
        // returns; only its bytes, base64-encoded into "corpo", reach the server. A route that
        // already exists is registered again with the new answer.
        QTemporaryDir trabalho;
        teste::EscreverArquivo(trabalho.filePath(QStringLiteral("original")), conteudo);
        CompactarArquivo(trabalho.filePath(QStringLiteral("original")),
                         trabalho.filePath(QStringLiteral("publicado.se")));
        resposta.insert(
            QStringLiteral("corpo"),
            teste::Base64(teste::LerArquivo(trabalho.filePath(QStringLiteral("publicado.se")))));
        servidor_.Rota(Caminho(arquivo, diretorio), resposta);
    }

    // The row's file on the server becomes bytes that are no .se file: its installation fails.
    void Quebrar(const QString& arquivo) {
        // The route gets uncompressed bytes that do not form a .se file, so the download succeeds
        // but the installation fails.
        servidor_.Rota(Caminho(arquivo, QStringLiteral("Aplicacao")),
                       {{"corpo", teste::Base64("isto não é um fluxo zlib")}});
    }

    static QString Caminho(const QString& arquivo, const QString& diretorio) {
        // Builds the same URL suffix the client asks for, so the routes line up with real
        // requests.
        return QStringLiteral("/download/") + SufixoUrlBaixado(diretorio, arquivo);
    }

    // One launch's update run, with a new HTTP client as each launch has, reading through the
    // launcher's own account.
    std::optional<QString> Executar() {
        // A new client for each run, so no connection or state carries over from the previous
        // launch.
        ClienteHttp http(janela_, servidor_.UrlBase(), Pasta());
        AmbienteAtualizacao ambiente{
            janela_, http, teste::BancoDoLauncherDeTeste(), Pasta(),
            [this](const QString& nome, const QString& titulo, const QString& corpo) {
                // Each notification is recorded as "nome|titulo|corpo", so a test can compare all
                // three parts at once.
                notificacoes_ << nome + u'|' + titulo + u'|' + corpo;
            }};
        return AtualizarArquivos(ambiente);
    }

    QString Pasta() const { return pasta_.path() + QLatin1Char('/'); }
    QByteArray Instalado(const QString& nome) const { return teste::LerArquivo(Pasta() + nome); }
    qsizetype Pedidos() { return servidor_.Pedidos().size(); }
    qsizetype PedidosDe(const QString& arquivo) {
        // Matches the request line of one file's download. For "Leiame" it looks for "/Leiame.se
        // HTTP/", which does not match "Leiame2.se".
        const QByteArray linha = "/" + arquivo.toUtf8() + ".se HTTP/";
        const QList<teste::PedidoRecebido> pedidos = servidor_.Pedidos();
        return std::count_if(pedidos.begin(), pedidos.end(),
                             [&](const auto& pedido) { return pedido.bruto.contains(linha); });
    }
    qsizetype Perguntas() const {
        // Counts the questions the window was asked, going by its "perguntar:" log entries.
        return janela_.registro.filter(QStringLiteral("perguntar:")).size();
    }

    QStringList Aplicadas() const { return teste::Aplicadas(Pasta()); }

    QTemporaryDir pasta_;
    teste::JanelaFalsa janela_;
    teste::ServidorHttp servidor_;
    QStringList notificacoes_;
};

TEST_F(ExecucaoDeAtualizacao, PrimeiraExecucaoBaixaTodasAsLinhasSemPerguntar) {
    // The three rows are recorded in update.se in the order they were published.
    Publicar("Financeiro", "1", "Financeiro.exe", "programa v1");
    Publicar("Boletos", "1", "Boletos.dll", "biblioteca v1");
    Publicar("Leiame", "1", "Leiame.txt", "leia-me");

    // A run with nothing left undone returns no failure text.
    EXPECT_EQ(Executar(), std::nullopt);

    EXPECT_EQ(Pedidos(), 3);
    EXPECT_EQ(Perguntas(), 0);
    EXPECT_EQ(Instalado("Financeiro.exe"), "programa v1");
    EXPECT_EQ(Instalado("Boletos.dll"), "biblioteca v1");
    EXPECT_EQ(Instalado("Leiame.txt"), "leia-me");
    EXPECT_EQ(Aplicadas(), QStringList({"Financeiro=1", "Boletos=1", "Leiame=1"}));
    // The intermediate file is gone after a good run.
    EXPECT_FALSE(QFile::exists(Pasta() + "update.cds"));
    EXPECT_EQ(notificacoes_, QStringList({"MorvenaNotification|Transferências completadas|"
                                          "Todos os arquivos foram instalados com sucesso"}));
    // The window's two counters both end at 3 for three downloaded rows.
    EXPECT_EQ(janela_.fTotal, 3);
    EXPECT_EQ(janela_.fArq, 3);
}

TEST_F(ExecucaoDeAtualizacao, ExecucaoPosteriorPerguntaEBaixaSoALinhaQueMudou) {
    for (int i = 1; i <= 10; ++i)
        Publicar(QStringLiteral("Modulo%1").arg(i), "1", QStringLiteral("Modulo%1.dll").arg(i),
                 "v1");
    Executar();
    // Only Modulo3 gets a new versao; the other nine stay at 1.
    Publicar("Modulo3", "2", "Modulo3.dll", "v2 do terceiro");
    // Held until the window shows it: the window shows only the latest progress when it pumps.
    Servir("Modulo3", "Aplicacao", "v2 do terceiro", {{"segurar", 4}});
    const QString progresso = QStringLiteral("Arquivo 3/10 Transferência: ");
    janela_.aoBombear = [&] {
        if (janela_.textoStatus.startsWith(progresso))
            servidor_.Liberar();
    };
    const qsizetype antes = Pedidos();
    // The first run's log is cleared, so Perguntas counts only this run's question.
    janela_.registro.clear();
    janela_.respostas.push_back(true);

    Executar();

    // Exactly one download happens: the unchanged rows are not fetched again.
    EXPECT_EQ(Pedidos() - antes, 1);
    EXPECT_EQ(Perguntas(), 1);
    EXPECT_EQ(Instalado("Modulo3.dll"), "v2 do terceiro");
    EXPECT_TRUE(
        std::any_of(janela_.registro.begin(), janela_.registro.end(),
                    [&](const QString& linha) { return linha.startsWith("status:" + progresso); }))
        << janela_.registro.join(u'\n').toStdString();
    QStringList esperadas;
    for (int i = 1; i <= 10; ++i)
        esperadas << QStringLiteral("Modulo%1=%2").arg(i).arg(i == 3 ? 2 : 1);
    EXPECT_EQ(Aplicadas(), esperadas);
    // Each successful run adds one notification.
    EXPECT_EQ(notificacoes_.size(), 2);
}

TEST_F(ExecucaoDeAtualizacao, ExecucaoPosteriorRespondidaMaisTardeNaoBaixaNemRegistraNada) {
    Publicar("Financeiro", "1", "Financeiro.exe", "v1");
    Executar();
    const QByteArray aplicado = teste::LerArquivo(CaminhoAplicadas(Pasta()));
    Publicar("Financeiro", "2", "Financeiro.exe", "v2");
    Publicar("Novo", "1", "Novo.dll", "novo"); // a new row counts as changed too
    const qsizetype antes = Pedidos();
    // The queued answer declines the update.
    janela_.respostas.push_back(false);

    EXPECT_EQ(Executar(), std::nullopt) << "declining is no failure";

    EXPECT_EQ(Perguntas(), 1);
    EXPECT_EQ(Pedidos(), antes);
    EXPECT_EQ(Instalado("Financeiro.exe"), "v1");
    // update.se is compared byte for byte: declining must not rewrite it.
    EXPECT_EQ(teste::LerArquivo(CaminhoAplicadas(Pasta())), aplicado);
    EXPECT_EQ(notificacoes_.size(), 1);
}

TEST_F(ExecucaoDeAtualizacao, NadaMudouNadaPergunta) {
    Publicar("Financeiro", "1", "Financeiro.exe", "v1");
    Executar();
    const qsizetype antes = Pedidos();

    EXPECT_EQ(Executar(), std::nullopt) << "nothing to do is no failure";

    EXPECT_EQ(Perguntas(), 0);
    EXPECT_EQ(Pedidos(), antes);
    EXPECT_EQ(notificacoes_.size(), 1);
}

TEST_F(ExecucaoDeAtualizacao, DownloadQueFalhouNaoRegistraNadaEEhOferecidoDeNovo) {
    Publicar("Financeiro", "1", "Financeiro.exe", "v1");
    Publicar("Boletos", "1", "Boletos.dll", "v1");
    Executar();
    const QByteArray aplicado = teste::LerArquivo(CaminhoAplicadas(Pasta()));
    Publicar("Financeiro", "2", "Financeiro.exe", "v2");
    Publicar("Boletos", "2", "Boletos.dll", "v2");
    // Boletos's file now answers 404, so its download fails after Financeiro has already been
    // installed.
    servidor_.Rota(Caminho("Boletos", "Aplicacao"),
                   {{"status", "HTTP/1.1 404 Not Found"}, {"corpo", teste::Base64("<html/>")}});
    janela_.respostas.push_back(true);

    EXPECT_THROW(Executar(), ErroDownload);
    // A row installed before the failure stays installed, but it is not recorded, because
    // update.se is left exactly as it was.
    EXPECT_EQ(Instalado("Financeiro.exe"), "v2");
    EXPECT_EQ(Instalado("Boletos.dll"), "v1");
    EXPECT_EQ(teste::LerArquivo(CaminhoAplicadas(Pasta())), aplicado);
    EXPECT_EQ(notificacoes_.size(), 1);

    Servir("Boletos", "Aplicacao", "v2");
    const qsizetype antes = Pedidos();
    janela_.respostas.push_back(true);
    Executar();
    EXPECT_EQ(Perguntas(), 2);
    // Financeiro is fetched again: it was installed but never recorded, so its row still differs
    // from update.se.
    EXPECT_EQ(Pedidos() - antes, 2) << "both rows still differ from what was recorded";
    EXPECT_EQ(Aplicadas(), QStringList({"Financeiro=2", "Boletos=2"}));
    EXPECT_EQ(notificacoes_.size(), 2);
}

TEST_F(ExecucaoDeAtualizacao, LinhaQueFalhouAoInstalarNaoEhRegistrada) {
    Publicar("Financeiro", "1", "Financeiro.exe", "v1");
    Publicar("Relatorios", "1", "Relatorios.zip", "isto não é um arquivo zip");

    const std::optional<QString> falha = Executar();

    // The run tells its caller it failed, and which row, on one line.
    ASSERT_TRUE(falha);
    // The failure text begins with the failed row's name in quotes, so the caller can show it on a
    // single line.
    EXPECT_TRUE(falha->startsWith(QStringLiteral("\"Relatorios\""))) << falha->toStdString();
    EXPECT_FALSE(falha->contains(u'\n'));
    EXPECT_EQ(Instalado("Financeiro.exe"), "v1");
    // The window gets exactly one warning for the failed row.
    EXPECT_EQ(janela_.registro.filter(QStringLiteral("aviso:")).size(), 1);
    EXPECT_EQ(Aplicadas(), QStringList({"Financeiro=1"}));
    // A run in which any row failed sends no notification.
    EXPECT_TRUE(notificacoes_.isEmpty());

    janela_.respostas.push_back(false);
    Executar();
    // A failed row is not recorded, so the next run sees it as changed and asks once; the answer
    // no stops anything from downloading.
    EXPECT_EQ(Perguntas(), 1) << "the failed row is offered again";
}

TEST_F(ExecucaoDeAtualizacao, LinhasQueNuncaInstalamNaoSaoBaixadasNemRegistradasENuncaPerguntam) {
    Publicar("Financeiro", "1", "Financeiro.exe", "v1");
    // Each is served, so a row that were offered would be fetched and installed.
    for (const teste::LinhaPublicada& linha : teste::LinhasQueNuncaInstalam()) {
        // Rows with no file, or an empty file, have no route to serve.
        if (linha.arquivo && !linha.arquivo->isEmpty())
            Servir(*linha.arquivo, linha.diretorio, "escapou");
    }
    teste::InserirLinhas(teste::BancoDeTeste(), teste::LinhasQueNuncaInstalam());

    Executar();

    // Only Financeiro is requested. The server logged no request for any of the other rows.
    EXPECT_EQ(Pedidos(), 1);
    EXPECT_EQ(Aplicadas(), QStringList({"Financeiro=1"}));
    // One of those rows points outside the program folder, and nothing was written there.
    EXPECT_FALSE(QFile::exists(Pasta() + "../fora.txt"));
    EXPECT_FALSE(QFile::exists(CaminhoFalhas(Pasta()))) << "a row never fetched never failed";
    EXPECT_EQ(notificacoes_.size(), 1) << "every fetched row was installed";

    // Only those rows differ from what was recorded.
    Executar();
    // This second run downloads and asks nothing, even though those rows still differ from
    // update.se.
    EXPECT_EQ(Perguntas(), 0);
    EXPECT_EQ(Pedidos(), 1);
}

TEST_F(ExecucaoDeAtualizacao, LinhaQueFalhaTresVezesDeixaDePerguntarAteSuaVersaoMudar) {
    Publicar("Financeiro", "1", "Financeiro.exe", "v1");
    Publicar("Leiame", "1", "Leiame.txt", "leia-me");
    Quebrar("Leiame");
    // The first run asks nothing, so Leiame's first failure happens without a question; runs two
    // and three each ask once.
    Executar(); // the first run: the first failure
    janela_.respostas = {true, true};
    Executar();
    Executar();
    EXPECT_EQ(Perguntas(), 2);
    // Three downloads of Leiame, one per run, each followed by a failed installation.
    EXPECT_EQ(PedidosDe("Leiame"), 3);
    EXPECT_EQ(Aplicadas(), QStringList({"Financeiro=1"}));

    // After three failures the same versao is no longer offered, so there is no question and no
    // download.
    Executar();
    EXPECT_EQ(Perguntas(), 2) << "the fourth run asks nothing";
    EXPECT_EQ(PedidosDe("Leiame"), 3);

    Publicar("Leiame", "2", "Leiame.txt", "leia-me 2");
    Quebrar("Leiame");
    janela_.respostas = {true};
    // A new versao resets the count: it is asked about and fetched even though it fails again.
    Executar();
    EXPECT_EQ(Perguntas(), 3) << "a new versao is offered again";
    EXPECT_EQ(PedidosDe("Leiame"), 4);

    Publicar("Leiame", "3", "Leiame.txt", "leia-me 3");
    janela_.respostas = {true};
    Executar();
    EXPECT_EQ(Instalado("Leiame.txt"), "leia-me 3");
    EXPECT_EQ(Aplicadas(), QStringList({"Financeiro=1", "Leiame=3"}));
    EXPECT_FALSE(QFile::exists(CaminhoFalhas(Pasta()))) << "the installation forgot the failures";
    // Only the last run had every row installed, so there is exactly one notification.
    EXPECT_EQ(notificacoes_.size(), 1);
}

// A download that fails ends the run, but the failures counted before it are kept: a broken row
// ahead of a missing file would otherwise be fetched at every start.
TEST_F(ExecucaoDeAtualizacao, FalhasContamMesmoQuandoUmDownloadPosteriorEncerraAExecucao) {
    Publicar("Leiame", "1", "Leiame.txt", "leia-me");
    Quebrar("Leiame");
    Publicar("Boletos", "1", "Boletos.dll", "v1");
    servidor_.Rota(Caminho("Boletos", "Aplicacao"),
                   {{"status", "HTTP/1.1 404 Not Found"}, {"corpo", teste::Base64("<html/>")}});

    // Every run ends with the 404 on Boletos, but Leiame's failures are still counted: it is
    // fetched only three times.
    for (int execucao = 1; execucao <= 4; ++execucao)
        EXPECT_THROW(Executar(), ErroDownload) << "execução " << execucao;

    EXPECT_EQ(PedidosDe("Leiame"), 3);
    EXPECT_EQ(PedidosDe("Boletos"), 4);
}

TEST_F(ExecucaoDeAtualizacao, PastaDeTrabalhoQueEhLinkEhSubstituidaNaoSeguida) {
    Publicar("Financeiro", "1", "Financeiro.exe", "v1");
    QTemporaryDir fora;
    // The work folder "Temp" is a symbolic link to a folder outside the program folder.
    ASSERT_TRUE(QFile::link(fora.path(), Pasta() + "Temp"));

    Executar();

    EXPECT_EQ(Instalado("Financeiro.exe"), "v1");
    // After the run, Temp is a real folder, and the folder the link pointed to is still empty.
    EXPECT_EQ(plataforma::TipoSemSeguir(Pasta() + "Temp"), plataforma::TipoEntrada::Pasta);
    EXPECT_TRUE(QDir(fora.path()).isEmpty());
}

// A killed run's work files, and what a replacement set aside, go at the start of the next: from
// the program folder and the folders directly in it, hidden ones included, never deeper and
// never behind a link.
TEST_F(ExecucaoDeAtualizacao, SobrasDeUmaExecucaoInterrompidaSaemDaPastaEDasSubpastas) {
    Publicar("Financeiro", "1", "Financeiro.exe", "v1");
    Executar();
    QTemporaryDir fora;
    teste::EscreverArquivo(fora.filePath(".de_fora.xsd.novo-1"), "de fora");
    ASSERT_TRUE(QFile::link(fora.path(), Pasta() + "Ligada"));
    ASSERT_TRUE(QDir(Pasta()).mkpath("SchemasNFe/sub"));
    ASSERT_TRUE(QDir(Pasta()).mkpath(".oculta"));
    // The four leftovers are three work files with a ".novo-" suffix and one ".antigo" file; they
    // sit in the program folder, in a normal subfolder and in a hidden one.
    const QStringList sobras = {".Financeiro.exe.novo-1f2e", "SchemasNFe/.nfe.xsd.novo-0",
                                ".oculta/.a.dll.novo-abc", "SchemasNFe/nfe.xsd.antigo"};
    // The survivors are real files, a work file two levels down and a work file reached only
    // through the link "Ligada".
    const QStringList ficam = {"Financeiro.exe", "SchemasNFe/nfe.xsd",
                               "SchemasNFe/sub/.b.xsd.novo-2", "Ligada/.de_fora.xsd.novo-1"};
    // Financeiro.exe is already there from the first run and the file behind the link is written
    // outside, so only the two middle survivors are written here.
    for (const QString& nome : sobras + ficam.mid(1, 2))
        teste::EscreverArquivo(Pasta() + nome, "conteúdo");
    const teste::CapturaLog log(QStringLiteral("morvena.instalacao"));
    const QString linha =
        QStringLiteral("info sobras de execuções anteriores removidas (arquivos de trabalho e "
                       "postos de lado): 4");

    EXPECT_EQ(Executar(), std::nullopt);

    for (const QString& nome : sobras)
        EXPECT_FALSE(QFile::exists(Pasta() + nome)) << nome.toStdString();
    for (const QString& nome : ficam)
        EXPECT_TRUE(QFile::exists(Pasta() + nome)) << nome.toStdString();
    // The log line reports a count of 4, one for each leftover removed.
    EXPECT_EQ(log.Linhas().filter(QStringLiteral("sobras de execuções anteriores")),
              QStringList({linha}));

    Executar();
    // The second run removes nothing and writes no new line, so the captured lines still hold just
    // the one.
    EXPECT_EQ(log.Linhas().filter(QStringLiteral("sobras de execuções anteriores")),
              QStringList({linha}))
        << "nothing left, nothing said";
}

// What stands at a path, its last component not followed: the kind, then the bytes of a file,
// the target of a link or the names in a folder.
QString Descrever(const QString& caminho) {
    // The path is looked at without following the last component, so a link is described as a link
    // and not as what it points to.
    switch (plataforma::TipoSemSeguir(caminho)) {
    case plataforma::TipoEntrada::Nenhuma:
        return QStringLiteral("nada");
    case plataforma::TipoEntrada::Arquivo:
        return QStringLiteral("arquivo:") + teste::LerArquivo(caminho).toHex();
    case plataforma::TipoEntrada::Link:
        return QStringLiteral("link:") + QFile::symLinkTarget(caminho);
    case plataforma::TipoEntrada::Pasta:
        return QStringLiteral("pasta:") +
               QDir(caminho).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(u',');
    case plataforma::TipoEntrada::Outra:
        break;
    }
    return QStringLiteral("outra");
}

// The table the server publishes in the tests below, as a good "update.se" would hold it.
QByteArray TabelaPublicada() {
    TabelaVersoes tabela;
    tabela.campos = CamposVersao();
    // The same two rows the tests below publish, so a good copy of this table would leave nothing
    // to fetch.
    tabela.linhas = {{qlonglong(1), "Financeiro", "1", "Financeiro.exe", "Aplicacao"},
                     {qlonglong(2), "Boletos", "1", "Boletos.dll", "Aplicacao"}};
    return SerializarTabela(tabela);
}

void GravarCompactado(const QString& destino, const QByteArray& conteudo) {
    // The uncompressed table is written to a temporary folder, and only the compressed result is
    // written to `destino`.
    QTemporaryDir trabalho;
    teste::EscreverArquivo(trabalho.filePath(QStringLiteral("tabela")), conteudo);
    CompactarArquivo(trabalho.filePath(QStringLiteral("tabela")), destino);
}

struct CasoAplicadasDanificadas {
    const char* nome;
    // Puts the damage at `caminho` ("update.se"); `fora` is a folder outside the program's.
    void (*preparar)(const QString& caminho, const QString& fora);
};

void PrintTo(const CasoAplicadasDanificadas& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class AplicadasDanificadas : public ExecucaoDeAtualizacao,
                             public ::testing::WithParamInterface<CasoAplicadasDanificadas> {};

// However update.se is damaged, it is moved aside to update.se.ilegivel unchanged, and the run
// acts like a first run: no question and both rows fetched.
TEST_P(AplicadasDanificadas, SaoAfastadasEAExecucaoSegueComoAPrimeira) {
    Publicar("Financeiro", "1", "Financeiro.exe", "v1");
    Publicar("Boletos", "1", "Boletos.dll", "v1");
    QTemporaryDir fora;
    const QString caminho = CaminhoAplicadas(Pasta());
    GetParam().preparar(caminho, fora.path());
    // The damaged entry is described before the run, to check that update.se.ilegivel later holds
    // exactly it.
    const QString havia = Descrever(caminho);
    const QString foraAntes = Descrever(fora.filePath("update.se"));

    Executar();

    EXPECT_EQ(Perguntas(), 0);
    EXPECT_EQ(Pedidos(), 2);
    EXPECT_EQ(Aplicadas(), QStringList({"Financeiro=1", "Boletos=1"}));
    EXPECT_EQ(plataforma::TipoSemSeguir(caminho), plataforma::TipoEntrada::Arquivo);
    EXPECT_EQ(Descrever(caminho + ".ilegivel"), havia);
    // A file outside the folder that update.se linked to is left untouched.
    EXPECT_EQ(Descrever(fora.filePath("update.se")), foraAntes);
    EXPECT_EQ(notificacoes_.size(), 1);
}

const CasoAplicadasDanificadas CasosAplicadasDanificadas[] = {
    {"Cortado",
     [](const QString& caminho, const QString&) {
         GravarCompactado(caminho, TabelaPublicada());
         // A valid compressed file with its last 10 bytes cut off.
         teste::EscreverArquivo(caminho, teste::LerArquivo(caminho).chopped(10));
     }},
    {"BytesAoAcaso",
     [](const QString& caminho, const QString&) {
         // 500 bytes of sample data that are not a compressed table.
         teste::EscreverArquivo(caminho, teste::DadosDeExemplo(500, 7));
     }},
    {"Pasta", [](const QString& caminho,
                 const QString&) { ASSERT_TRUE(QDir().mkpath(caminho + "/dentro")); }},
    {"VersaoDeFormatoDesconhecida",
     [](const QString& caminho, const QString&) {
         // Offset 8 of the table is the format version byte, set to a version the reader does not
         // know before compressing.
         GravarCompactado(caminho, TabelaPublicada().replace(8, 1, "\x02"));
     }},
    {"SemCampoVersao",
     [](const QString& caminho, const QString&) {
         TabelaVersoes tabela;
         // A readable table that has only the file field and no version field, so it still counts
         // as damaged.
         tabela.campos = {{kArquivo, TipoCampo::Texto, kTamanhoArquivo}};
         tabela.linhas = {{"Financeiro"}, {"Boletos"}};
         GravarCompactado(caminho, SerializarTabela(tabela));
     }},
    // Read through, the good file outside would leave nothing to fetch.
    {"LinkParaUmArquivoBomFora",
     [](const QString& caminho, const QString& fora) {
         GravarCompactado(fora + "/update.se", TabelaPublicada());
         // update.se is a link to a good table outside the folder. The link itself is moved aside,
         // and the good table it points to is never read.
         ASSERT_TRUE(QFile::link(fora + "/update.se", caminho));
     }},
};

INSTANTIATE_TEST_SUITE_P(Casos, AplicadasDanificadas,
                         ::testing::ValuesIn(CasosAplicadasDanificadas),
                         [](const auto& info) { return std::string(info.param.nome); });

struct CasoIntermediarioVelho {
    const char* nome;
    // Puts the leftover at `intermediario` ("update.cds"); `alvo` is a file outside.
    void (*preparar)(const QString& alvo, const QString& intermediario);
    const char* afastado; // what then stands at "update.cds.ilegivel"
};

void PrintTo(const CasoIntermediarioVelho& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class IntermediarioVelho : public ExecucaoDeAtualizacao,
                           public ::testing::WithParamInterface<CasoIntermediarioVelho> {};

TEST_P(IntermediarioVelho, NaoImpedeAGravacaoNemEhSeguido) {
    Publicar("Financeiro", "1", "Financeiro.exe", "v1");
    QTemporaryDir fora;
    const QString alvo = fora.filePath("alvo");
    teste::EscreverArquivo(alvo, "não é do lançador");
    const QString intermediario = Pasta() + "update.cds";
    // update.cds, the intermediate file, is left behind from an earlier run as a link or a folder.
    GetParam().preparar(alvo, intermediario);

    Executar();

    EXPECT_EQ(Aplicadas(), QStringList({"Financeiro=1"}));
    // After the run nothing stands at update.cds, and what took its place never reached the file
    // outside.
    EXPECT_EQ(Descrever(intermediario), QStringLiteral("nada"));
    EXPECT_EQ(Descrever(intermediario + ".ilegivel"), QString::fromUtf8(GetParam().afastado));
    EXPECT_EQ(teste::LerArquivo(alvo), "não é do lançador");
}

INSTANTIATE_TEST_SUITE_P(
    Casos, IntermediarioVelho,
    ::testing::Values(
        // Nothing is moved aside for a link.
        CasoIntermediarioVelho{"Link",
                               [](const QString& alvo, const QString& intermediario) {
                                   // A link left at update.cds is removed and not moved aside, so
                                   // "nada" stands at update.cds.ilegivel.
                                   ASSERT_TRUE(QFile::link(alvo, intermediario));
                               },
                               "nada"},
        CasoIntermediarioVelho{"Pasta",
                               [](const QString&, const QString& intermediario) {
                                   // A folder is moved aside whole, with its contents.
                                   ASSERT_TRUE(QDir().mkpath(intermediario + "/dentro"));
                               },
                               "pasta:dentro"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(TabelaAplicadaApos, LinhaQueFalhouMantemSeuEstadoAplicadoOuFicaDeFora) {
    // Builds a table from its fields and rows in a single call.
    auto tabela = [](QList<Campo> campos, QList<Linha> linhas) {
        return TabelaVersoes{std::move(campos), std::move(linhas)};
    };
    const Campo arquivo{kArquivo, TipoCampo::Texto, kTamanhoArquivo};
    const Campo versao{kVersao, TipoCampo::Texto, kTamanhoTexto};
    const Campo extra{QStringLiteral("observacao"), TipoCampo::Texto, 600};
    // The published table has three rows and an extra column that the applied table lacks.
    const TabelaVersoes remotas =
        tabela({arquivo, versao, extra},
               {{"Financeiro", "2", "nova"}, {"Boletos", "2", "nova"}, {"Novo", "1", "nova"}});
    // An older file: its fields in another order, without the extra column.
    const TabelaVersoes aplicadas =
        tabela({versao, arquivo}, {{"1", "FINANCEIRO"}, {"1", "Boletos"}});

    const TabelaVersoes registro =
        TabelaAplicadaApos(remotas, LinhasDaTabela(remotas), {0, 2}, IndiceAplicadas(aplicadas));

    EXPECT_EQ(registro.campos, remotas.campos);
    ASSERT_EQ(registro.linhas.size(), 2);
    // Financeiro is matched to "FINANCEIRO" despite the different case. Its applied values are put
    // in the published field order, and the extra column it never had is filled with a null.
    EXPECT_EQ(registro.linhas[0], Linha({"FINANCEIRO", "1", QVariant()}));
    // Boletos did not fail, so its published row is recorded as it stands.
    EXPECT_EQ(registro.linhas[1], remotas.linhas[1]);
}

} // namespace
