#include "codec/codec_se.h"
#include "tests/support/aplicadas.h"
#include "tests/support/arquivos.h"
#include "tests/support/captura_log.h"
#include "tests/support/construtor_zip.h"
#include "tests/support/esperar.h"
#include "tests/support/janela_falsa.h"
#include "tests/support/mariadb_teste.h"
#include "tests/support/servidor_http.h"
#include "tests/support/tabela_versao.h"
#include "update/atualizacao.h"
#include "update/download.h"
#include "update/download_erros_p.h"
#include "update/janelas_download_p.h"
#include "update/pasta_programa.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

// The window the installation sees while a download thread records its progress: the display
// a client leaves on the download side, and what reaches the real window.
TEST(JanelasDoDownload, DownloadEmCursoTemOsRotulosEOBombeioMostraSoOUltimoEstado) {
    teste::JanelaFalsa real;
    JanelaDoDownload download;
    JanelaDaInstalacao instalacao(real, download);

    download.DefinirBaixando(true);
    download.DefinirMaximoProgresso(1000);
    for (const int recebidos : {10, 20, 30}) {
        download.DefinirValorProgresso(recebidos);
        download.DefinirTextoStatus(
            QStringLiteral("Arquivo 5/53 Transferência: %1").arg(recebidos));
        download.DefinirTextoDownload(QStringLiteral("Download em ... %1%").arg(recebidos / 10));
    }
    download.DefinirProgressoVisivel(true);
    EXPECT_EQ(download.ValorProgresso(), 30);
    // The installation's own texts would hide which row is being fetched.
    instalacao.DefinirTextoStatus(QStringLiteral("Instalando"));
    instalacao.DefinirTextoDownload(QStringLiteral("..."));
    EXPECT_TRUE(real.registro.isEmpty()) << "the real window is touched only when pumped";

    instalacao.Bombear();
    instalacao.Bombear();
    EXPECT_EQ(real.registro,
              QStringList({"maximo:1000", "valor:30", "status:Arquivo 5/53 Transferência: 30",
                           "download:Download em ... 3%", "visivel:1", "bombear", "bombear"}));

    // Once the download ended, its last display comes before the installation's texts.
    download.DefinirTextoStatus(QStringLiteral("Finalizando ..."));
    download.DefinirBaixando(false);
    real.registro.clear();
    instalacao.DefinirTextoStatus(QStringLiteral("Instalando"));
    instalacao.Bombear();
    EXPECT_EQ(real.registro,
              QStringList({"status:Finalizando ...", "status:Instalando", "bombear"}));
}

TEST(JanelasDoDownload, ParadoOBombeioDoDownloadInterrompeATransferencia) {
    JanelaDoDownload download;
    EXPECT_NO_THROW(download.Bombear());
    download.Parar();
    EXPECT_THROW(download.Bombear(), DownloadInterrompido);
}

// The update run while the next row downloads: a publisher (the test database and the HTTP
// server), a program folder and a recording window.
class DownloadsAdiante : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        ASSERT_TRUE(pasta_.isValid());
        teste::RecriarTabelaVersao(teste::BancoDeTeste());
    }

    // Publishes the row with `conteudo` as its .se file; `resposta` adds to the answer's fields.
    void Publicar(const QString& arquivo, const QString& path, const QByteArray& conteudo,
                  QJsonObject resposta = {}) {
        QTemporaryDir trabalho;
        const QString original = trabalho.filePath(QStringLiteral("original"));
        const QString publicado = trabalho.filePath(QStringLiteral("publicado.se"));
        teste::EscreverArquivo(original, conteudo);
        CompactarArquivo(original, publicado);
        resposta.insert(QStringLiteral("corpo"), teste::Base64(teste::LerArquivo(publicado)));
        servidor_.Rota(Caminho(arquivo), resposta);
        teste::PublicarLinha(teste::BancoDeTeste(), arquivo, QStringLiteral("1"), path,
                             QStringLiteral("Aplicacao"));
    }

    static QString Caminho(const QString& arquivo) {
        return QStringLiteral("/download/") +
               SufixoUrlBaixado(QStringLiteral("Aplicacao"), arquivo);
    }

    // A first run, which fetches every row without asking.
    std::optional<QString> Executar() {
        ClienteHttp http(janela_, servidor_.UrlBase(), Pasta());
        AmbienteAtualizacao ambiente{janela_, http, teste::BancoDoLauncherDeTeste(), Pasta(), {}};
        const std::optional<QString> falha = AtualizarArquivos(ambiente);
        return falha;
    }

    QString Pasta() const { return pasta_.path() + QLatin1Char('/'); }
    QString Instalado(const QString& nome) const {
        return Pasta() + PastaDestino(Pasta(), QStringLiteral("Aplicacao")) + nome;
    }
    qsizetype PedidosDe(const QString& arquivo) {
        qsizetype pedidos = 0;
        for (const teste::PedidoRecebido& pedido : servidor_.Pedidos())
            pedidos += pedido.bruto.contains(Caminho(arquivo).toUtf8() + " HTTP/") ? 1 : 0;
        return pedidos;
    }

    QTemporaryDir pasta_;
    teste::JanelaFalsa janela_;
    teste::ServidorHttp servidor_;
};

// The second row's answer is held until the first row's archive is being unpacked: only a
// download already under way by then can have been asked for.
// Whether a file for `nome` was written beside it in `pasta` and waits for its batch's rename.
bool AguardaRenomeacao(const QString& pasta, const QString& nome) {
    return !QDir(pasta)
                .entryList({u'.' + nome + QStringLiteral(".novo-*")}, QDir::Files | QDir::Hidden)
                .isEmpty();
}

TEST_F(DownloadsAdiante, ProximaLinhaBaixaEnquantoAAnteriorInstala) {
    Publicar("Pacote", "Pacote.zip",
             teste::CriarZip({{QStringLiteral("a.txt"), "a"}, {QStringLiteral("b.txt"), "b"}}));
    Publicar("Leiame", "Leiame.txt", "leia-me", {{"segurar", 4}});
    const QString zip = Instalado(QStringLiteral("Pacote.zip"));
    const QString base = PastaExtracao(Pasta(), QStringLiteral("Aplicacao"));
    const QString extraido = base + "b.txt";
    bool sobrepostos = false;
    bool liberado = false;
    janela_.aoBombear = [&] {
        if (QFile::exists(zip) && !sobrepostos) {
            sobrepostos = teste::EsperarAte([&] { return PedidosDe("Leiame") == 1; });
            ASSERT_TRUE(sobrepostos) << "the second row was not asked for during the unpacking";
        }
        // The first row unpacked (its files wait for the batch's flush, with the second row's),
        // and the window names the row being fetched.
        if (!liberado && !QFile::exists(zip) && AguardaRenomeacao(base, QStringLiteral("b.txt")) &&
            janela_.textoStatus.startsWith(QStringLiteral("Arquivo 2/2 Transferência: "))) {
            liberado = true;
            servidor_.Liberar();
        }
    };

    EXPECT_EQ(Executar(), std::nullopt);

    EXPECT_TRUE(sobrepostos);
    EXPECT_TRUE(liberado);
    EXPECT_EQ(teste::LerArquivo(extraido), "b");
    EXPECT_EQ(teste::LerArquivo(Instalado(QStringLiteral("Leiame.txt"))), "leia-me");
    EXPECT_EQ(teste::Aplicadas(Pasta()), QStringList({"Pacote=1", "Leiame=1"}));
    // The unpacking ran while the second row downloaded: its texts never took the labels.
    EXPECT_TRUE(janela_.registro.filter(QStringLiteral("status:Instalando")).isEmpty())
        << janela_.registro.join(u'\n').toStdString();
}

// The rows of a run go in place together, after one flush: a file of the middle row that cannot
// take its place (a folder with content stands there) fails that row alone, and only the others
// are recorded.
TEST_F(DownloadsAdiante, CadaLinhaDoLoteTemSeuDesfecho) {
    Publicar("Um", "Um.txt", "um");
    Publicar("Dois", "Dois.txt", "dois");
    Publicar("Tres", "Tres.txt", "tres");
    ASSERT_TRUE(QDir().mkpath(Instalado(QStringLiteral("Dois.txt")) + QStringLiteral("/dentro")));

    const std::optional<QString> falha = Executar();

    ASSERT_TRUE(falha.has_value());
    EXPECT_TRUE(falha->startsWith(QStringLiteral("\"Dois\" (Aplicacao) não foi instalado: ")))
        << falha->toStdString();
    EXPECT_EQ(teste::LerArquivo(Instalado(QStringLiteral("Um.txt"))), "um");
    EXPECT_EQ(teste::LerArquivo(Instalado(QStringLiteral("Tres.txt"))), "tres");
    EXPECT_TRUE(
        QFileInfo(Instalado(QStringLiteral("Dois.txt")) + QStringLiteral("/dentro")).isDir());
    EXPECT_FALSE(AguardaRenomeacao(Pasta(), QStringLiteral("Dois.txt")));
    EXPECT_EQ(teste::Aplicadas(Pasta()), QStringList({"Um=1", "Tres=1"}));
}

// A download that fails ends the run once the rows before it are installed, in table order;
// nothing after it is asked for, installed or recorded.
class DownloadQueFalha : public DownloadsAdiante, public ::testing::WithParamInterface<int> {};

TEST_P(DownloadQueFalha, InstalaAsAnterioresENadaDepois) {
    const QStringList arquivos{"Um", "Dois", "Tres", "Quatro"};
    for (const QString& arquivo : arquivos)
        Publicar(arquivo, arquivo + ".txt", arquivo.toUtf8());
    const int falha = GetParam();
    servidor_.Rota(Caminho(arquivos[falha]), QJsonObject{{"status", "HTTP/1.1 404 Not Found"},
                                                         {"corpo", teste::Base64("<html/>")}});
    teste::CapturaLog instalacoes(QStringLiteral("morvena.instalacao"));

    EXPECT_THROW(Executar(), ErroDownload);

    QStringList esperadas;
    for (int linha = 0; linha < arquivos.size(); ++linha) {
        const QString instalado = Instalado(arquivos[linha] + ".txt");
        EXPECT_EQ(QFile::exists(instalado), linha < falha) << arquivos[linha].toStdString();
        EXPECT_EQ(PedidosDe(arquivos[linha]), linha <= falha ? 1 : 0)
            << arquivos[linha].toStdString();
        if (linha < falha)
            esperadas << QStringLiteral("info instalado: ") + instalado;
    }
    EXPECT_EQ(instalacoes.Linhas(), esperadas);
    EXPECT_FALSE(QFile::exists(CaminhoAplicadas(Pasta())));
}

INSTANTIATE_TEST_SUITE_P(Casos, DownloadQueFalha, ::testing::Values(0, 2, 3),
                         [](const auto& info) { return "Linha" + std::to_string(info.param + 1); });

struct SaidaDaJanela {};

// The window throws while the second row's answer is held (a real window's modal event loop
// or a failing pump leaves the same way): the run ends at once, with that
// download stopped (its work file left empty, as after any failed download) and its thread
// gone, and the client reports to the real window again.
TEST_F(DownloadsAdiante, SaidaAntecipadaParaODownloadEmCurso) {
    Publicar("Um", "Um.txt", "um");
    Publicar("Dois", "Dois.txt", "dois", {{"segurar", 4}});
    // Only once the first row was written: a pump that throws while installing fails that row.
    janela_.aoBombear = [&] {
        if (AguardaRenomeacao(Pasta(), QStringLiteral("Um.txt")) && PedidosDe("Dois") == 1)
            throw SaidaDaJanela{};
    };
    ClienteHttp http(janela_, servidor_.UrlBase(), Pasta());
    AmbienteAtualizacao ambiente{janela_, http, teste::BancoDoLauncherDeTeste(), Pasta(), {}};

    EXPECT_THROW(AtualizarArquivos(ambiente), SaidaDaJanela);

    const QFileInfo trabalho(CaminhoBaixado(Pasta(), QStringLiteral("Dois")));
    EXPECT_TRUE(trabalho.exists());
    EXPECT_EQ(trabalho.size(), 0);
    // The row written before the way out still went in place; nothing after it did.
    EXPECT_EQ(teste::LerArquivo(Instalado(QStringLiteral("Um.txt"))), "um");
    EXPECT_FALSE(AguardaRenomeacao(Pasta(), QStringLiteral("Um.txt")));
    EXPECT_FALSE(QFile::exists(Instalado(QStringLiteral("Dois.txt"))));
    EXPECT_FALSE(QFile::exists(CaminhoAplicadas(Pasta())));

    janela_.aoBombear = nullptr;
    janela_.registro.clear();
    servidor_.Liberar();
    http.BaixarArquivo(SufixoUrlBaixado(QStringLiteral("Aplicacao"), QStringLiteral("Dois")),
                       NomeBaixado(QStringLiteral("Dois")));
    EXPECT_FALSE(janela_.registro.filter(QStringLiteral("status:Arquivo")).isEmpty())
        << janela_.registro.join(u'\n').toStdString();
}

} // namespace
