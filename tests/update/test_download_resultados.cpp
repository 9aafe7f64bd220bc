#include "base/erros.h"
#include "tests/support/arquivos.h"
#include "tests/support/portas.h"
#include "tests/update/ambiente_download.h"
#include "update/download_erros_p.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace {

using teste::AmbienteDownload;
using teste::Resposta;

const QByteArray kCorpo = teste::DadosDeExemplo(100000);
const QByteArray kPagina = "<html><body><h1>404 Not Found</h1></body></html>";

enum class Destino { Servidor, HostInexistente, PortaFechada };

struct CasoResultado {
    const char* nome;
    QJsonObject resposta;              // for /download/Aplicacao/arquivo.se
    std::optional<QByteArray> arquivo; // the local file after success; nullopt: it fails
    const char* mensagem;              // what() of the failure, when it fails
    bool eventos;                      // whether a body was read: begin, progress, end
    Destino destino = Destino::Servidor;
};

void PrintTo(const CasoResultado& caso, std::ostream* os) {
    *os << caso.nome;
}

QJsonObject Com(QJsonObject base, const QJsonObject& extra) {
    for (auto it = extra.begin(); it != extra.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

QString UrlBase(Destino destino, const AmbienteDownload& amb) {
    switch (destino) {
    case Destino::HostInexistente:
        return QStringLiteral("http://morvena-teste.invalid/download/");
    case Destino::PortaFechada:
        return QStringLiteral("http://127.0.0.1:%1/download/").arg(teste::PortaFechada());
    default:
        return amb.servidor.UrlBase();
    }
}

// What each failure below says to a later try, and the code libcurl gave for it (CURLE_OK when
// the transfer went through and the answer, or our check of it, was the failure).
struct Classe {
    bool transitoria;
    CURLcode curl;
};
const std::map<std::string, Classe> kClasses{
    {"404_com_html", {false, CURLE_OK}},
    {"302_com_location", {false, CURLE_OK}},
    {"500", {true, CURLE_OK}},
    {"102_intermediario", {false, CURLE_OK}},
    {"corpo_curto", {true, CURLE_PARTIAL_FILE}},
    {"chunked_cortado", {true, CURLE_PARTIAL_FILE}},
    {"reset_no_corpo", {true, CURLE_RECV_ERROR}},
    {"parado_no_corpo", {true, CURLE_OPERATION_TIMEDOUT}},
    {"fecha_antes_do_status", {true, CURLE_GOT_NOTHING}},
    {"cabecalho_longo", {false, CURLE_OK}},
    {"host_inexistente", {true, CURLE_COULDNT_RESOLVE_HOST}},
    {"porta_recusada", {true, CURLE_COULDNT_CONNECT}},
};

class ResultadoDownload : public ::testing::TestWithParam<CasoResultado> {};

TEST_P(ResultadoDownload, DeixaOCorpoOuUmArquivoVazioEInformaAFalha) {
    const CasoResultado& caso = GetParam();
    AmbienteDownload amb;
    amb.servidor.Rota("/download/Aplicacao/arquivo.se", caso.resposta);
    amb.servidor.Rota("/download/outro.se", Resposta("redirecionado"));
    teste::EscreverArquivo(amb.Local("arquivo.se"), "conteudo de uma execucao anterior");
    LimitesHttp limites = teste::SemBombeioPorTempo();
    limites.semDados = std::chrono::milliseconds(700);
    auto cliente = amb.Cliente(limites, UrlBase(caso.destino, amb));

    std::optional<std::string> erro;
    try {
        cliente->BaixarArquivo("Aplicacao/arquivo.se", "arquivo.se");
    } catch (const ErroDownload& e) {
        erro = e.what();
        // What went wrong on the wire keeps libcurl's own words besides ours.
        if (erro->starts_with("Socket Error")) {
            EXPECT_FALSE(e.detalheCurl().empty());
        }
        const Classe classe = kClasses.at(caso.nome);
        EXPECT_EQ(e.Transitoria(), classe.transitoria);
        EXPECT_EQ(e.biblioteca(), Biblioteca::Libcurl);
        EXPECT_EQ(e.codigo(), classe.curl) << curl_easy_strerror(static_cast<CURLcode>(e.codigo()));
    }

    EXPECT_EQ(teste::LerArquivo(amb.Local("arquivo.se")), caso.arquivo.value_or(QByteArray()));
    if (caso.arquivo)
        EXPECT_EQ(erro, std::nullopt);
    else
        EXPECT_EQ(erro, std::optional<std::string>(caso.mensagem));
    const QStringList& r = amb.janela.registro;
    const qsizetype inicio = teste::Primeira(r, "maximo:");
    const qsizetype progresso = teste::Primeira(r, "status:Arquivo ");
    const qsizetype fim = teste::Primeira(r, "status:Finalizando ...");
    if (caso.eventos) {
        EXPECT_TRUE(inicio >= 0 && inicio < progresso && progresso < fim)
            << r.join(' ').left(400).toStdString();
        EXPECT_EQ(r.count("status:Finalizando ..."), 1);
    } else {
        EXPECT_EQ(inicio, -1);
        EXPECT_EQ(progresso, -1);
        EXPECT_EQ(fim, -1);
    }
    // Redirects are never followed.
    for (const auto& pedido : amb.servidor.Pedidos())
        EXPECT_FALSE(pedido.bruto.contains("outro.se"));
}

const QJsonObject kComCorpo = Resposta(kCorpo);

INSTANTIATE_TEST_SUITE_P(
    Casos, ResultadoDownload,
    ::testing::Values(
        CasoResultado{"200_com_comprimento", kComCorpo, kCorpo, "", true},
        CasoResultado{"chunked", Com(kComCorpo, {{"comprimento", "chunked"}, {"partes", 7}}),
                      kCorpo, "", true},
        CasoResultado{"ate_o_fechamento",
                      Com(kComCorpo, {{"comprimento", "nenhum"}, {"partes", 3}}), kCorpo, "", true},
        CasoResultado{"204",
                      {{"status", "HTTP/1.1 204 No Content"}, {"comprimento", "nenhum"}},
                      QByteArray(),
                      "",
                      false},
        CasoResultado{"comprimento_zero", Resposta({}), QByteArray(), "", false},
        CasoResultado{"100_e_depois_200",
                      Com(kComCorpo, {{"preambulo", "HTTP/1.1 100 Continue\r\n\r\n"}}), kCorpo, "",
                      true},
        CasoResultado{
            "cabecalho_no_limite",
            Com(kComCorpo, {{"cabecalhos", QJsonArray{"X-Longo: " + QString(16384 - 9, 'a')}}}),
            kCorpo, "", true},
        CasoResultado{"404_com_html",
                      {{"status", "HTTP/1.1 404 Not Found"}, {"corpo", teste::Base64(kPagina)}},
                      std::nullopt,
                      "HTTP/1.1 404 Not Found",
                      true},
        CasoResultado{"302_com_location",
                      {{"status", "HTTP/1.1 302 Found"},
                       {"cabecalhos", QJsonArray{"Location: /download/outro.se"}}},
                      std::nullopt,
                      "HTTP/1.1 302 Found",
                      false},
        CasoResultado{"500", Com(kComCorpo, {{"status", "HTTP/1.1 500 Internal Server Error"}}),
                      std::nullopt, "HTTP/1.1 500 Internal Server Error", true},
        CasoResultado{"102_intermediario",
                      Com(kComCorpo, {{"preambulo", "HTTP/1.1 102 Processing\r\n\r\n"}}),
                      std::nullopt, "HTTP/1.1 102 Processing", false},
        CasoResultado{
            "corpo_curto", Com(kComCorpo, {{"cortar", 40000}}), std::nullopt,
            "Connection Closed Gracefully.\r\nCorpo incompleto: 40000 de 100000 bytes anunciados.",
            true},
        CasoResultado{
            "chunked_cortado",
            Com(kComCorpo, {{"comprimento", "chunked"}, {"partes", 4}, {"cortar", 40000}}),
            std::nullopt, "Connection Closed Gracefully.", true},
        CasoResultado{"reset_no_corpo", Com(kComCorpo, {{"cortar", 40000}, {"fim", "reset"}}),
                      std::nullopt, "Socket Error # 10054\r\nConnection reset by peer.", true},
        // Held for good: the server never sends the rest.
        CasoResultado{"parado_no_corpo", Com(kComCorpo, {{"segurar", 50000}}), std::nullopt,
                      "Socket Error # 10060\r\nConnection timed out.", true},
        CasoResultado{"fecha_antes_do_status",
                      {{"antes_status", "fechar"}},
                      std::nullopt,
                      "Connection Closed Gracefully.",
                      false},
        CasoResultado{
            "cabecalho_longo",
            Com(kComCorpo, {{"cabecalhos", QJsonArray{"X-Longo: " + QString(16384, 'a')}}}),
            std::nullopt, "Max line length exceeded.", false},
        CasoResultado{"host_inexistente",
                      {},
                      std::nullopt,
                      "Socket Error # 11001\r\nHost not found.",
                      false,
                      Destino::HostInexistente},
        CasoResultado{"porta_recusada",
                      {},
                      std::nullopt,
                      "Socket Error # 10061\r\nConnection refused.",
                      false,
                      Destino::PortaFechada}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(ErroHttp, TrazOCodigoDeStatusEAPaginaDeErro) {
    AmbienteDownload amb;
    amb.servidor.Rota("/download/a.se",
                      {{"status", "HTTP/1.1 404 Not Found"}, {"corpo", teste::Base64(kPagina)}});
    try {
        amb.Cliente()->BaixarArquivo("a.se", "a.se");
        FAIL() << "a 404 must fail";
    } catch (const ErroDownload& e) {
        EXPECT_EQ(e.status(), 404);
        EXPECT_EQ(e.corpo(), QString::fromLatin1(kPagina));
    }
    // Begin with the page's length, one block, the end, and only then the failure.
    const int n = kPagina.size();
    EXPECT_EQ(amb.janela.registro,
              QStringList({"valor:0", QStringLiteral("maximo:%1").arg(n),
                           QStringLiteral("valor:%1").arg(n),
                           "status:Arquivo 0/0 Transferência: 0,000 bytes",
                           "download:Download em ... 100%", "visivel:1", "bombear",
                           "status:Finalizando ...", "download:Download Finalizado ..."}));
}

} // namespace
