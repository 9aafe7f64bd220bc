#include "platform/windows/proxy_win.h"

#include "platform/windows/texto_win.h"

#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace plataforma::win {
namespace {

// A comma is taken as a separator too: inside an entry it would split it in libcurl's list.
constexpr std::wstring_view Separadores = L"; \t\r\n,";

struct LiberarGlobal {
    void operator()(wchar_t* texto) const noexcept { ::GlobalFree(texto); }
};
// Owns one string WinHTTP allocated for the caller.
using TextoDoWinHttp = std::unique_ptr<wchar_t, LiberarGlobal>;

std::vector<std::wstring_view> Entradas(std::wstring_view lista) {
    std::vector<std::wstring_view> entradas;
    while (!lista.empty()) {
        const std::size_t inicio = lista.find_first_not_of(Separadores);
        if (inicio == std::wstring_view::npos)
            break;
        lista.remove_prefix(inicio);
        const std::size_t fim = std::min(lista.find_first_of(Separadores), lista.size());
        entradas.push_back(lista.substr(0, fim));
        lista.remove_prefix(fim);
    }
    return entradas;
}

bool IguaisSemCaixaAscii(std::wstring_view a, std::wstring_view b) {
    return MaiusculasAscii(a) == MaiusculasAscii(b);
}

// A proxy address for libcurl: an address with no scheme is an HTTP proxy.
std::string Endereco(std::wstring_view endereco, std::string_view esquemaPadrao) {
    if (endereco.find(L"://") != std::wstring_view::npos)
        return Utf8(endereco);
    return std::string(esquemaPadrao) + "://" + Utf8(endereco);
}

// The proxies for one setting: one for every scheme, one per scheme, and SOCKS as the fallback.
struct Proxies {
    std::string todos;
    std::string http;
    std::string https;
    std::string socks;

    std::string Para(const std::string& proprio) const {
        if (!proprio.empty())
            return proprio;
        return todos.empty() ? socks : todos;
    }
};

Proxies LerProxies(std::wstring_view proxy) {
    Proxies proxies;
    for (const std::wstring_view entrada : Entradas(proxy)) {
        const std::size_t igual = entrada.find(L'=');
        if (igual == std::wstring_view::npos) {
            proxies.todos = Endereco(entrada, "http");
            continue;
        }
        const std::wstring_view esquema = entrada.substr(0, igual);
        const std::wstring_view endereco = entrada.substr(igual + 1);
        if (endereco.empty())
            continue;
        if (IguaisSemCaixaAscii(esquema, L"http"))
            proxies.http = Endereco(endereco, "http");
        else if (IguaisSemCaixaAscii(esquema, L"https"))
            proxies.https = Endereco(endereco, "http");
        else if (IguaisSemCaixaAscii(esquema, L"socks"))
            proxies.socks = Endereco(endereco, "socks4");
    }
    return proxies;
}

std::vector<std::wstring_view> PartesComPonto(std::wstring_view texto) {
    std::vector<std::wstring_view> partes;
    std::size_t inicio = 0;
    for (std::size_t ponto; (ponto = texto.find(L'.', inicio)) != texto.npos; inicio = ponto + 1)
        partes.push_back(texto.substr(inicio, ponto - inicio));
    partes.push_back(texto.substr(inicio));
    return partes;
}

std::optional<int> Octeto(std::wstring_view parte) {
    if (parte.empty() || parte.size() > 3 || parte.find_first_not_of(L"0123456789") != parte.npos)
        return std::nullopt;
    const int valor = std::stoi(std::wstring(parte));
    return valor > 255 ? std::nullopt : std::optional<int>(valor);
}

// "10.*" or "192.168.*.*": the network in CIDR, which libcurl takes (7.86 and later); nothing
// for any other entry.
std::optional<std::string> RedeComCuringa(std::wstring_view entrada) {
    const std::vector<std::wstring_view> partes = PartesComPonto(entrada);
    std::vector<int> octetos;
    for (const std::wstring_view parte : partes) {
        if (parte == L"*")
            break;
        const std::optional<int> octeto = Octeto(parte);
        if (!octeto)
            return std::nullopt;
        octetos.push_back(*octeto);
    }
    const std::size_t curingas = partes.size() - octetos.size();
    if (octetos.empty() || curingas == 0 || partes.size() > 4 ||
        std::any_of(partes.begin() + static_cast<std::ptrdiff_t>(octetos.size()), partes.end(),
                    [](std::wstring_view parte) { return parte != L"*"; }))
        return std::nullopt;
    const std::size_t prefixo = 8 * octetos.size();
    octetos.resize(4, 0);
    return std::to_string(octetos[0]) + "." + std::to_string(octetos[1]) + "." +
           std::to_string(octetos[2]) + "." + std::to_string(octetos[3]) + "/" +
           std::to_string(prefixo);
}

std::string Excecao(std::wstring_view entrada) {
    // libcurl cannot say "every name without a dot", which is what Windows means by <local>:
    // the names of this machine are what it can say.
    if (IguaisSemCaixaAscii(entrada, L"<local>"))
        return "localhost,127.0.0.1,::1";
    if (entrada.size() > 2 && entrada.substr(0, 2) == L"*.")
        return Utf8(entrada.substr(1));
    if (const std::optional<std::string> rede = RedeComCuringa(entrada))
        return *rede;
    return Utf8(entrada);
}

std::string TraduzirExcecoes(std::wstring_view excecoes) {
    std::string lista;
    for (const std::wstring_view entrada : Entradas(excecoes))
        lista += (lista.empty() ? "" : ",") + Excecao(entrada);
    return lista;
}

} // namespace

ProxyParaCurl TraduzirProxy(std::wstring_view proxy, std::wstring_view excecoes) {
    const Proxies proxies = LerProxies(proxy);
    return {proxies.Para(proxies.http), proxies.Para(proxies.https), TraduzirExcecoes(excecoes)};
}

std::optional<ProxyParaCurl> ProxyDoUsuario() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG configuracao{};
    if (!::WinHttpGetIEProxyConfigForCurrentUser(&configuracao))
        return std::nullopt;
    const TextoDoWinHttp autoConfiguracao(configuracao.lpszAutoConfigUrl);
    const TextoDoWinHttp proxy(configuracao.lpszProxy);
    const TextoDoWinHttp excecoes(configuracao.lpszProxyBypass);
    // Auto-detection (fAutoDetect) and a PAC script (lpszAutoConfigUrl) would need WinHTTP to
    // resolve a proxy per address; not followed yet: only a fixed proxy is taken.
    if (!proxy || *proxy.get() == L'\0')
        return std::nullopt;
    return TraduzirProxy(proxy.get(), excecoes ? excecoes.get() : L"");
}

} // namespace plataforma::win
