/*
 * Exercises CookiesDaExecucao, the in-memory cookie store of one run. Each case feeds it response
 * header lines as received for a host and request path, in order, then compares the Cookie header
 * it builds for a later request. Cases cover the default path, path matching, ordering,
 * replacement, deletion, Secure, Domain and lines that are not valid cookies.
 */
#include "update/download_cookies_p.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The host and path of the request the line answered matter: a cookie with no Path or Domain takes
// them from here.
struct Recebido {
    const char* linha;
    const char* host;
    const char* caminho;
};

// Cookies received in order, then the host and path of the request whose Cookie header is checked.
struct CasoCookie {
    const char* nome;
    std::vector<Recebido> recebidos;
    const char* host;
    const char* caminho;
    const char* esperado; // the Cookie header of the next request, "" for none
};

class Cookies : public ::testing::TestWithParam<CasoCookie> {};

TEST_P(Cookies, DaoAoProximoPedidoOQueSeAplica) {
    const CasoCookie& caso = GetParam();
    CookiesDaExecucao cookies;
    // Lines are registered in order, so a later line can replace or delete a cookie set by an
    // earlier one.
    for (const Recebido& r : caso.recebidos)
        cookies.Registrar(r.linha, r.host, r.caminho);
    // Comparing with QByteArray("") means Cabecalho must return an empty array when nothing
    // applies.
    EXPECT_EQ(cookies.Cabecalho(caso.host, caso.caminho), QByteArray(caso.esperado));
}

// Every cookie in the cases is received from this host, in answer to this path.
constexpr const char* kHost = "downloads.exemplo.com.br";
constexpr const char* kArquivo = "/download/Aplicacao/Financeiro.se";

// Traced through the cases: a cookie from kArquivo defaults to path /download/Aplicacao, reaching
// Boletos.se but not SchemasNFe; Path=/download/Apl does not match /download/Aplicacao because
// only whole segments count; longer paths go first, so b=2 precedes a=1; a replaced cookie keeps
// its place, so a=3 stays ahead of b=2, with header and attribute names matched case-insensitively
// and spaces trimmed; Max-Age=0 or a past Expires removes the cookie; a Secure cookie is never
// given.
INSTANTIATE_TEST_SUITE_P(
    Casos, Cookies,
    ::testing::Values(CasoCookie{"CaminhoPadraoEhAPastaDoPedido",
                                 {{"Set-Cookie: s=1\r\n", kHost, kArquivo}},
                                 kHost,
                                 "/download/Aplicacao/Boletos.se",
                                 "Cookie: s=1"},
                      CasoCookie{"ForaDaPastaPadraoNaoVai",
                                 {{"Set-Cookie: s=1", kHost, kArquivo}},
                                 kHost,
                                 "/download/SchemasNFe/nfe.se",
                                 ""},
                      CasoCookie{"CaminhoNaoEhSoPrefixoDeTexto",
                                 {{"Set-Cookie: s=1; Path=/download/Apl", kHost, kArquivo}},
                                 kHost,
                                 kArquivo,
                                 ""},
                      CasoCookie{"CaminhosMaisLongosPrimeiro",
                                 {{"Set-Cookie: a=1; Path=/", kHost, kArquivo},
                                  {"Set-Cookie: b=2; Path=/download", kHost, kArquivo}},
                                 kHost,
                                 kArquivo,
                                 "Cookie: b=2; a=1"},
                      CasoCookie{"SubstituidoGuardaOLugar",
                                 {{"Set-Cookie: a=1; Path=/", kHost, kArquivo},
                                  {"Set-Cookie: b=2; Path=/", kHost, kArquivo},
                                  {"set-cookie:  a = 3 ; path=/", kHost, kArquivo}},
                                 kHost,
                                 kArquivo,
                                 "Cookie: a=3; b=2"},
                      CasoCookie{"MaxAgeZeroApaga",
                                 {{"Set-Cookie: a=1; Path=/", kHost, kArquivo},
                                  {"Set-Cookie: a=1; Path=/; Max-Age=0", kHost, kArquivo}},
                                 kHost,
                                 kArquivo,
                                 ""},
                      CasoCookie{"ExpiradoApaga",
                                 {{"Set-Cookie: a=1; Path=/", kHost, kArquivo},
                                  {"Set-Cookie: a=; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT",
                                   kHost, kArquivo}},
                                 kHost,
                                 kArquivo,
                                 ""},
                      CasoCookie{"SeguroNuncaEmHttp",
                                 {{"Set-Cookie: a=1; Path=/; Secure", kHost, kArquivo}},
                                 kHost,
                                 kArquivo,
                                 ""},
                      CasoCookie{"OutroSiteRecusado",
                                 {{"Set-Cookie: a=1; Path=/; Domain=outro.com", kHost, kArquivo}},
                                 "outro.com",
                                 kArquivo,
                                 ""},
                      CasoCookie{
                          "DominioValeParaSubdominios",
                          {{"Set-Cookie: a=1; Path=/; Domain=.exemplo.com.br", kHost, kArquivo}},
                          "espelho.exemplo.com.br",
                          kArquivo,
                          "Cookie: a=1"},
                      CasoCookie{"SemDominioSoEsteHost",
                                 {{"Set-Cookie: a=1; Path=/", kHost, kArquivo}},
                                 "espelho.exemplo.com.br",
                                 kArquivo,
                                 ""},
                      CasoCookie{"LinhasQueNaoSaoCookies",
                                 {{"Content-Type: text/html", kHost, kArquivo},
                                  {"Set-Cookie: sem-igual", kHost, kArquivo},
                                  {"Set-Cookie: =vazio", kHost, kArquivo}},
                                 kHost,
                                 kArquivo,
                                 ""}),
    [](const auto& info) { return std::string(info.param.nome); });

} // namespace
