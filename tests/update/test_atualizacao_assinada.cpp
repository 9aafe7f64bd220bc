// The update run with the publisher's keys: a row installs only with its file as the publisher
// signed it for that row; anything else fails the row and the run goes on.
#include "codec/codec_se.h"
#include "tests/support/aplicadas.h"
#include "tests/support/arquivos.h"
#include "tests/support/capturar.h"
#include "tests/support/janela_falsa.h"
#include "tests/support/mariadb_teste.h"
#include "tests/support/servidor_http.h"
#include "tests/support/tabela_versao.h"
#include "tests/update/ambiente_download.h"
#include "update/atualizacao.h"
#include "update/download.h"
#include "update/download_assinado_p.h"
#include "update/download_erros_p.h"
#include "update/minisign.h"
#include "update/minisign_chave_secreta.h"
#include "update/minisign_comentario.h"
#include "update/pasta_programa.h"

#include <QFile>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

using minisign::ChaveSecreta;

// A key pair made by the library, its files in a folder of the test's own.
std::unique_ptr<ChaveSecreta> NovaChave(const QString& nome) {
    QTemporaryDir pasta;
    minisign::GerarChaves(pasta.filePath(nome), std::nullopt);
    return std::make_unique<ChaveSecreta>(
        minisign::LerChaveSecreta(pasta.filePath(nome + ".key"), {}));
}

LinhaVersao Linha(const QString& arquivo, const QString& versao, const QString& path) {
    return LinhaVersao(std::nullopt, arquivo, versao, path, QStringLiteral("Aplicacao"));
}

QByteArray Compactado(const QByteArray& conteudo) {
    QTemporaryDir trabalho;
    teste::EscreverArquivo(trabalho.filePath(QStringLiteral("original")), conteudo);
    CompactarArquivo(trabalho.filePath(QStringLiteral("original")),
                     trabalho.filePath(QStringLiteral("publicado.se")));
    return teste::LerArquivo(trabalho.filePath(QStringLiteral("publicado.se")));
}

// A row's published file and its signature.
struct Publicacao {
    QByteArray se;
    QByteArray minisig;
};

// The publisher's side: its key, another publisher's, and the download server.
struct Publicador {
    teste::ServidorHttp& servidor;
    std::unique_ptr<ChaveSecreta> chave = NovaChave(QStringLiteral("publicador"));
    std::unique_ptr<ChaveSecreta> outra = NovaChave(QStringLiteral("outro"));

    // `conteudo` as the .se file of `linha`, signed by `por` (the publisher's key when null).
    Publicacao Assinar(const LinhaVersao& linha, const QByteArray& conteudo,
                       const ChaveSecreta* por = nullptr) const {
        Publicacao publicacao{Compactado(conteudo), {}};
        minisign::CalculoResumo resumo;
        resumo.Acrescentar(publicacao.se);
        publicacao.minisig = (por ? *por : *chave)
                                 .Assinar(resumo.Concluir(),
                                          minisign::ComentarioDaLinha(linha, publicacao.se.size()));
        return publicacao;
    }

    // Where the launcher fetches row `linha`'s file and signature, these answer.
    void Servir(const LinhaVersao& linha, const QJsonObject& se, const QJsonObject& minisig) {
        const QString caminho =
            QStringLiteral("/download/") + SufixoUrlBaixado(linha.diretorio(), linha.arquivo());
        servidor.Rota(caminho, se);
        servidor.Rota(SufixoUrlAssinatura(caminho), minisig);
    }
    void Servir(const LinhaVersao& linha, const Publicacao& publicacao) {
        Servir(linha, Corpo(publicacao.se), Corpo(publicacao.minisig));
    }

    // Signs and serves `conteudo` for the row, and writes the row.
    void Publicar(const LinhaVersao& linha, const QByteArray& conteudo) {
        Servir(linha, Assinar(linha, conteudo));
        teste::PublicarLinha(teste::BancoDeTeste(), linha.arquivo(), linha.versao(), linha.path(),
                             linha.diretorio());
    }

    static QJsonObject Corpo(const QByteArray& corpo) { return {{"corpo", teste::Base64(corpo)}}; }
};

class AtualizacaoAssinada : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        ASSERT_TRUE(pasta_.isValid());
        teste::RecriarTabelaVersao(teste::BancoDeTeste());
    }

    QList<minisign::ChavePublica> Chaves() const { return {publicador_.chave->Publica()}; }

    // One launch's update run, with a new HTTP client as each launch has.
    std::optional<QString> Executar(const QList<minisign::ChavePublica>& chaves) {
        ClienteHttp http(janela_, servidor_.UrlBase(), Pasta(), teste::EsperasCurtas());
        AmbienteAtualizacao ambiente{
            .janela = janela_,
            .http = http,
            .banco = teste::BancoDeTeste(),
            .pastaPrograma = Pasta(),
            .notificar = [this](const QString& nome, const QString&,
                                const QString&) { notificacoes_ << nome; },
            .chaves = chaves,
        };
        return AtualizarArquivos(ambiente);
    }
    std::optional<QString> Executar() { return Executar(Chaves()); }

    QString Pasta() const { return pasta_.path() + QLatin1Char('/'); }
    QByteArray Instalado(const QString& nome) const { return teste::LerArquivo(Pasta() + nome); }
    QStringList Aplicadas() const { return teste::Aplicadas(Pasta()); }
    QByteArray Falhas() const { return teste::LerArquivo(CaminhoFalhas(Pasta())); }
    // The paths requested, in order.
    QStringList Pedidos() {
        QStringList caminhos;
        for (const teste::PedidoRecebido& pedido : servidor_.Pedidos())
            caminhos << QString::fromUtf8(pedido.bruto.split(' ').value(1));
        return caminhos;
    }

    QTemporaryDir pasta_;
    teste::JanelaFalsa janela_;
    teste::ServidorHttp servidor_;
    Publicador publicador_{servidor_};
    QStringList notificacoes_;
};

const LinhaVersao kFinanceiro1 = Linha("Financeiro", "1", "Financeiro.exe");
const LinhaVersao kFinanceiro2 = Linha("Financeiro", "2", "Financeiro.exe");
const LinhaVersao kBoletos1 = Linha("Boletos", "1", "Boletos.dll");
const LinhaVersao kBoletos2 = Linha("Boletos", "2", "Boletos.dll");

TEST_F(AtualizacaoAssinada, ArquivosAssinadosInstalamEACadaUmVemDepoisDaSuaAssinatura) {
    publicador_.Publicar(kFinanceiro1, "programa v1");
    publicador_.Publicar(kBoletos1, "boletos v1");

    Executar();

    EXPECT_EQ(Instalado("Financeiro.exe"), "programa v1");
    EXPECT_EQ(Instalado("Boletos.dll"), "boletos v1");
    EXPECT_EQ(Aplicadas(), QStringList({"Financeiro=1", "Boletos=1"}));
    EXPECT_EQ(notificacoes_.size(), 1);
    EXPECT_EQ(Pedidos(),
              QStringList(
                  {"/download/Aplicacao/Financeiro.se.minisig", "/download/Aplicacao/Financeiro.se",
                   "/download/Aplicacao/Boletos.se.minisig", "/download/Aplicacao/Boletos.se"}));
    EXPECT_EQ(servidor_.Conexoes(), 4);
    // Only the files move the progress bar.
    EXPECT_EQ(janela_.registro.filter(QRegularExpression("^maximo:")).size(), 2);
}

TEST_F(AtualizacaoAssinada, ComDuasChavesOArquivoAssinadoPorQualquerUmaInstala) {
    publicador_.Servir(kFinanceiro1,
                       publicador_.Assinar(kFinanceiro1, "programa v1", publicador_.outra.get()));
    teste::PublicarLinha(teste::BancoDeTeste(), "Financeiro", "1", "Financeiro.exe", "Aplicacao");
    publicador_.Publicar(kBoletos1, "boletos v1");

    // The key being replaced first, the new one second.
    Executar({publicador_.chave->Publica(), publicador_.outra->Publica()});

    EXPECT_EQ(Instalado("Financeiro.exe"), "programa v1");
    EXPECT_EQ(Instalado("Boletos.dll"), "boletos v1");
    EXPECT_EQ(notificacoes_.size(), 1);
}

TEST_F(AtualizacaoAssinada, SemChavesArquivosSemAssinaturaInstalamComoAntes) {
    servidor_.Rota("/download/Aplicacao/Financeiro.se",
                   Publicador::Corpo(Compactado("programa v1")));
    teste::PublicarLinha(teste::BancoDeTeste(), "Financeiro", "1", "Financeiro.exe", "Aplicacao");

    Executar({});

    EXPECT_EQ(Instalado("Financeiro.exe"), "programa v1");
    EXPECT_EQ(Pedidos(), QStringList({"/download/Aplicacao/Financeiro.se"}));
    EXPECT_EQ(notificacoes_.size(), 1);
}

struct CasoRecusa {
    const char* nome;
    // Serves something other than a good signed file for row Financeiro 2.
    void (*preparar)(Publicador& publicador, const LinhaVersao& linha);
    const char* motivo; // part of the refusal's message
};

void PrintTo(const CasoRecusa& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class RecusaDeArquivo : public AtualizacaoAssinada,
                        public ::testing::WithParamInterface<CasoRecusa> {};

// Financeiro 2 is refused; Boletos 2, after it in the table, still installs.
TEST_P(RecusaDeArquivo, DeixaOInstaladoNaoRegistraContaAFalhaESegue) {
    publicador_.Publicar(kFinanceiro1, "programa v1");
    publicador_.Publicar(kBoletos1, "boletos v1");
    Executar();
    teste::PublicarLinha(teste::BancoDeTeste(), "Financeiro", "2", "Financeiro.exe", "Aplicacao");
    GetParam().preparar(publicador_, kFinanceiro2);
    publicador_.Publicar(kBoletos2, "boletos v2");
    janela_.respostas.push_back(true);

    const std::optional<QString> falha = Executar();

    // The run tells its caller it failed, and why, on one line.
    ASSERT_TRUE(falha);
    EXPECT_TRUE(falha->contains(QString::fromUtf8(GetParam().motivo))) << falha->toStdString();
    EXPECT_FALSE(falha->contains(u'\n'));
    EXPECT_EQ(Instalado("Financeiro.exe"), "programa v1");
    EXPECT_EQ(Instalado("Boletos.dll"), "boletos v2");
    EXPECT_EQ(Aplicadas(), QStringList({"Financeiro=1", "Boletos=2"}));
    EXPECT_TRUE(Falhas().contains(R"({"arquivo":"Financeiro","diretorio":"Aplicacao",)"
                                  R"("path":"Financeiro.exe","versao":"2","vezes":1})"))
        << Falhas().toStdString();
    EXPECT_EQ(notificacoes_.size(), 1) << "no success for the second run";
    EXPECT_TRUE(janela_.registro.filter(QStringLiteral("aviso:")).isEmpty());

    // Refused for the reason the case stands for.
    ClienteHttp http(janela_, servidor_.UrlBase(), Pasta());
    const auto recusa =
        teste::Capturar<RecusaAssinatura>([&] { BaixarAssinado(http, kFinanceiro2, Chaves()); });
    ASSERT_TRUE(recusa);
    EXPECT_TRUE(QString::fromUtf8(recusa->what()).contains(QString::fromUtf8(GetParam().motivo)))
        << recusa->what();
}

const CasoRecusa kCasosRecusa[] = {
    // Of the same size: only the hash tells them apart.
    {"ArquivoAlteradoDepoisDeAssinado",
     [](Publicador& p, const LinhaVersao& linha) {
         const Publicacao assinada = p.Assinar(linha, "programa v2");
         const QByteArray alterado = Compactado("programa x2");
         ASSERT_EQ(alterado.size(), assinada.se.size());
         p.Servir(linha, {alterado, assinada.minisig});
     },
     "não confere com o arquivo"},
    {"SemAssinatura",
     [](Publicador& p, const LinhaVersao& linha) {
         p.Servir(linha, Publicador::Corpo(p.Assinar(linha, "programa v2").se),
                  {{"status", "HTTP/1.1 404 Not Found"}, {"corpo", teste::Base64("<html/>")}});
     },
     "sem assinatura (HTTP/1.1 404 Not Found)"},
    {"AssinadoPorOutraChave",
     [](Publicador& p, const LinhaVersao& linha) {
         p.Servir(linha, p.Assinar(linha, "programa v2", p.outra.get()));
     },
     "assinado com outra chave"},
    // A good pair of another row, served under this row's names.
    {"ArquivoEAssinaturaDeOutraLinha",
     [](Publicador& p, const LinhaVersao& linha) {
         p.Servir(linha, p.Assinar(kBoletos2, "boletos v2"));
     },
     "outra linha de versão: arquivo \"Boletos\""},
    {"VersaoAntigaAssinadaParaLinhaNova",
     [](Publicador& p, const LinhaVersao& linha) {
         p.Servir(linha, p.Assinar(Linha("Financeiro", "0", "Financeiro.exe"), "programa v0"));
     },
     "versao \"0\" assinado"},
    {"ComentarioConfiavelAdulterado",
     [](Publicador& p, const LinhaVersao& linha) {
         Publicacao antiga = p.Assinar(Linha("Financeiro", "0", "Financeiro.exe"), "programa v0");
         antiga.minisig.replace(R"("versao":"0")", R"("versao":"2")");
         p.Servir(linha, antiga);
     },
     "comentário confiável da assinatura foi alterado"},
    {"CorpoMaiorQueOAssinado",
     [](Publicador& p, const LinhaVersao& linha) {
         Publicacao publicacao = p.Assinar(linha, "programa v2");
         publicacao.se.append("mais");
         p.Servir(linha, publicacao);
     },
     "passa dos"},
    {"AssinaturaMalformada",
     [](Publicador& p, const LinhaVersao& linha) {
         p.Servir(linha, {p.Assinar(linha, "programa v2").se, "isto não é uma assinatura\n"});
     },
     "Arquivo de assinatura inválido"},
    // A good signature, but past the size any signature of ours has.
    {"AssinaturaAlemDe8KiB",
     [](Publicador& p, const LinhaVersao& linha) {
         Publicacao publicacao = p.Assinar(linha, "programa v2");
         publicacao.minisig.insert(publicacao.minisig.indexOf('\n'), QByteArray(8192, 'x'));
         p.Servir(linha, publicacao);
     },
     "a assinatura tem mais de 8192 bytes"},
};

INSTANTIATE_TEST_SUITE_P(Casos, RecusaDeArquivo, ::testing::ValuesIn(kCasosRecusa),
                         [](const auto& info) { return std::string(info.param.nome); });

struct CasoAssinaturaQueNaoChega {
    const char* nome;
    QJsonObject resposta; // of the signature
};

void PrintTo(const CasoAssinaturaQueNaoChega& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class AssinaturaQueNaoChega : public AtualizacaoAssinada,
                              public ::testing::WithParamInterface<CasoAssinaturaQueNaoChega> {};

TEST_P(AssinaturaQueNaoChega, EncerraAExecucaoComoUmDownloadQueFalhou) {
    publicador_.Publicar(kFinanceiro1, "programa v1");
    Executar();
    const QByteArray aplicado = teste::LerArquivo(CaminhoAplicadas(Pasta()));
    const Publicacao nova = publicador_.Assinar(kFinanceiro2, "programa v2");
    publicador_.Servir(kFinanceiro2, Publicador::Corpo(nova.se), GetParam().resposta);
    teste::PublicarLinha(teste::BancoDeTeste(), "Financeiro", "2", "Financeiro.exe", "Aplicacao");
    janela_.respostas.push_back(true);
    const qsizetype pedidos = Pedidos().size();

    EXPECT_THROW(Executar(), ErroDownload);

    // Tried three times, as the file's own download would have been.
    EXPECT_EQ(Pedidos().mid(pedidos),
              QStringList(3, QStringLiteral("/download/Aplicacao/Financeiro.se.minisig")));
    EXPECT_EQ(Instalado("Financeiro.exe"), "programa v1");
    EXPECT_EQ(teste::LerArquivo(CaminhoAplicadas(Pasta())), aplicado);
    EXPECT_FALSE(QFile::exists(CaminhoFalhas(Pasta())));
    EXPECT_EQ(notificacoes_.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, AssinaturaQueNaoChega,
    ::testing::Values(CasoAssinaturaQueNaoChega{"Status503",
                                                {{"status", "HTTP/1.1 503 Service Unavailable"},
                                                 {"corpo", teste::Base64("ocupado")}}},
                      CasoAssinaturaQueNaoChega{"ConexaoFechadaSemResposta",
                                                {{"antes_status", "fechar"}}}),
    [](const auto& info) { return std::string(info.param.nome); });

// A file that arrives in two tries is hashed whole: resumed, the hash goes on from where the
// first try left it; started over, it starts over too.
class RetomadaAssinada : public AtualizacaoAssinada,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(RetomadaAssinada, ArquivoEmDuasTentativasConfereComAAssinatura) {
    const Publicacao publicacao = publicador_.Assinar(kFinanceiro2, teste::DadosDeExemplo(300000));
    QJsonObject inteiro = Publicador::Corpo(publicacao.se);
    inteiro.insert("faixas", true);
    inteiro.insert("cabecalhos", QJsonArray{QString::fromLatin1(GetParam())});
    QJsonObject cortado = inteiro;
    cortado.insert("cortar", publicacao.se.size() / 2);
    cortado.insert("fim", "reset");
    const QString caminho = QStringLiteral("/download/Aplicacao/Financeiro.se");
    servidor_.Rota(caminho, QList<QJsonObject>{cortado, inteiro});
    servidor_.Rota(SufixoUrlAssinatura(caminho), Publicador::Corpo(publicacao.minisig));
    QDir().mkpath(PastaTrabalho(Pasta()));
    ClienteHttp http(janela_, servidor_.UrlBase(), Pasta(), teste::EsperasCurtas());

    EXPECT_NO_THROW(BaixarAssinado(http, kFinanceiro2, Chaves()));

    EXPECT_TRUE(teste::LerArquivo(CaminhoNaPastaTrabalho(Pasta(), NomeBaixado("Financeiro"))) ==
                publicacao.se);
    const auto pedidos = servidor_.Pedidos();
    ASSERT_EQ(pedidos.size(), 3); // the signature, then the file twice
    EXPECT_EQ(pedidos[2].bruto.contains("Range: bytes="),
              QByteArrayView(GetParam()).startsWith("ETag"));
}

INSTANTIATE_TEST_SUITE_P(Validador, RetomadaAssinada,
                         ::testing::Values("ETag: \"assinado-2\"", "X-Sem-Validador: 1"),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "Retomado" : "Recomecado");
                         });

} // namespace
