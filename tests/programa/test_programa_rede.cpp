// The real launcher against a download server that fails on the way: a broken-off file is
// resumed, a busy server tried again, a missing file asked for once; and the product starts.
#include "tests/programa/programa_completo.h"
#include "tests/support/arquivos.h"
#include "tests/support/servidor_http.h"
#include "tests/support/torneira.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

using namespace teste;

// The database relay listens on kTorneiraBanco and passes traffic on to the real server on
// kPortaBanco. The launcher built as LAUNCHER_TORNEIRA fetches its files from kTorneiraWeb, where
// each case puts its own scripted ServidorHttp instead of a relay.
constexpr quint16 kPortaBanco = PORTA_BANCO;
constexpr quint16 kTorneiraBanco = PORTA_TORNEIRA_BANCO;
constexpr quint16 kTorneiraWeb = PORTA_TORNEIRA_WEB;
const QString kRota = QStringLiteral("/download/Aplicacao/Financeiro.se");

// 24 MB that do not compress: the published file is as large as what it installs.
const QByteArray& Programa24MB() {
    // Built once per process from a fixed seed, so every call returns the same bytes. The file
    // that is published and the file that gets installed can then be compared byte for byte.
    static const QByteArray dados = [] {
        // 24 << 20 is 25,165,824 bytes. fillRange writes size()/4 = 6,291,456 quint32 values,
        // which covers the whole array because the size is a multiple of 4.
        QByteArray d(24 << 20, Qt::Uninitialized);
        QRandomGenerator gerador(24);
        gerador.fillRange(reinterpret_cast<quint32*>(d.data()), d.size() / 4);
        return d;
    }();
    return dados;
}

// One network scenario: the server's scripted answers, the "<Range>|<If-Range>" pairs the launcher
// must send in that order, and whether the file ends up installed.
struct CasoRede {
    const char* nome;
    // The answers to the file's requests, given the published file on disk.
    std::function<QList<QJsonObject>(const QString& publicado, qint64 tamanho)> respostas;
    // "<Range>|<If-Range>" of each request, "" for one with neither.
    std::function<QStringList(qint64 tamanho)> pedidos;
    bool instala;
    // Makes gtest print the case's name rather than its raw bytes when a test fails.
    friend void PrintTo(const CasoRede& caso, std::ostream* saida) { *saida << caso.nome; }
};

// An answer that serves the published file with the fixed ETag that the expected If-Range values
// repeat. Keys in `extra`, such as "faixas", "cortar" and "fim", go through to the server
// unchanged.
QJsonObject DoDisco(const QString& publicado, QJsonObject extra = {}) {
    extra.insert(QStringLiteral("arquivo"), publicado);
    extra.insert(QStringLiteral("cabecalhos"), QJsonArray{"ETag: \"financeiro-1\""});
    return extra;
}

class ProgramaRede : public ProgramaCompleto, public ::testing::WithParamInterface<CasoRede> {};

TEST_P(ProgramaRede, BaixaOQuePodeEOProdutoInicia) {
    const CasoRede& caso = GetParam();
    // Random data does not compress, so the published file is also about 24 MB and the cut at
    // kMetade falls well inside it.
    publicador_.Publicar("Financeiro", "1", "Financeiro.exe", Programa24MB());
    const QString publicado = publicador_.CaminhoPublicado("Financeiro");
    // The cases receive the published file's size but do not use it.
    const qint64 tamanho = QFileInfo(publicado).size();
    Programa programa(QStringLiteral(LAUNCHER_TORNEIRA));
    {
        // Where the launcher fetches its files, with nothing between it and the server.
        ServidorHttp servidor({.porta = kTorneiraWeb, .certificado = {}, .chave = {}});
        servidor.Rota(kRota, caso.respostas(publicado, tamanho));
        const Torneira banco(QStringLiteral("127.0.0.1"), kPortaBanco, std::nullopt,
                             kTorneiraBanco);

        // The server and the relay live only for this run. They go at the end of the block, before
        // the product is checked.
        Executar(programa);

        // Each request is reduced to its Range and If-Range and compared in arrival order, so one
        // request too many or too few fails the case.
        QStringList faixas;
        for (const PedidoRecebido& pedido : servidor.Pedidos())
            faixas << FaixaDoPedido(pedido.bruto);
        EXPECT_EQ(faixas, caso.pedidos(tamanho));
    }

    ProdutoIniciado(programa);
    // A case that installs must leave exactly the published bytes, one applied row and one
    // notification. A case that does not install must leave neither Financeiro.exe nor update.se
    // and must notify nothing.
    if (caso.instala) {
        EXPECT_TRUE(programa.Arquivo("Financeiro.exe") == Programa24MB());
        EXPECT_EQ(Aplicadas(programa), QStringList{"Financeiro=1"});
        EXPECT_EQ(ouvinte_->Notificacoes().size(), 1);
    } else {
        EXPECT_FALSE(QFile::exists(programa.Pasta() + "Financeiro.exe"));
        EXPECT_FALSE(QFile::exists(programa.Pasta() + "update.se"));
        EXPECT_TRUE(ouvinte_->Notificacoes().isEmpty());
    }
}

// Half the payload: 12 << 20 = 12,582,912 bytes. This is where the first answer is cut and where
// the resumed request starts.
const qint64 kMetade = 12 << 20;

INSTANTIATE_TEST_SUITE_P(
    Casos, ProgramaRede,
    ::testing::Values(
        CasoRede{
            "ResetNaMetadeRetomaComFaixa",
            [](const QString& publicado, qint64) {
                // The server accepts ranges and resets after 12,582,912 bytes. The second request
                // must be "bytes=12582912-" carrying the ETag as If-Range, so only the rest is
                // sent.
                return QList<QJsonObject>{
                    DoDisco(publicado, {{"faixas", true}, {"cortar", kMetade}, {"fim", "reset"}}),
                    DoDisco(publicado, {{"faixas", true}})};
            },
            [](qint64) {
                return QStringList{"", QStringLiteral("bytes=%1-|\"financeiro-1\"").arg(kMetade)};
            },
            true},
        CasoRede{
            "ServidorSemFaixasRecomecaEInstala",
            [](const QString& publicado, qint64) {
                // Without "faixas" the server cuts in the same place. The launcher is still
                // expected to ask to resume with the same Range and If-Range, and the install
                // still has to finish.
                return QList<QJsonObject>{
                    DoDisco(publicado, {{"cortar", kMetade}, {"fim", "reset"}}),
                    DoDisco(publicado)};
            },
            [](qint64) {
                return QStringList{"", QStringLiteral("bytes=%1-|\"financeiro-1\"").arg(kMetade)};
            },
            true},
        CasoRede{"Ocupado503UmaVezDepoisInstala",
                 [](const QString& publicado, qint64) {
                     // A 503 with no file comes first, then the file. Both requests are expected
                     // without a Range, because nothing had arrived before the second one.
                     return QList<QJsonObject>{{{"status", "HTTP/1.1 503 Service Unavailable"}},
                                               DoDisco(publicado)};
                 },
                 [](qint64) {
                     return QStringList{"", ""};
                 },
                 true},
        CasoRede{"404PedidoUmaVezSo",
                 [](const QString&, qint64) {
                     // A single 404 and a single expected request, so the launcher must not ask
                     // again. Nothing is installed and the product still starts.
                     return QList<QJsonObject>{{{"status", "HTTP/1.1 404 Not Found"}}};
                 },
                 [](qint64) { return QStringList{""}; }, false}),
    [](const auto& info) { return std::string(info.param.nome); });

} // namespace
