/*
 * Tests turning Windows proxy strings into the three values libcurl takes: the http proxy, the
 * https proxy and the no-proxy list. It also tests reading the current user's fixed proxy back
 * from the registry. PrintTo lets gtest print a ProxyParaCurl in failure messages.
 * ConfiguracaoDeConexao saves the registry value when built, lets the test overwrite it through
 * Gravar, and restores or deletes it when destroyed, so the reader test changes the user's real
 * setting only while it runs.
 */
#include "platform/windows/proxy_win.h"

#include "platform/windows/texto_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace plataforma::win {

// Declared in ProxyParaCurl's namespace, outside the anonymous one, so gtest finds it by
// argument-dependent lookup.
void PrintTo(const ProxyParaCurl& proxy, std::ostream* saida) {
    *saida << "{http=\"" << proxy.http << "\", https=\"" << proxy.https << "\", semProxy=\""
           << proxy.semProxy << "\"}";
}

namespace {

TEST(ProxyWin, TraducaoDoProxyParaOLibcurl) {
    const struct {
        std::wstring_view proxy;
        ProxyParaCurl esperado;
    } casos[] = {
        {L"proxy.local:3128", {"http://proxy.local:3128", "http://proxy.local:3128", ""}},
        {L"http=p1:80;https=p2:443;ftp=p3:21", {"http://p1:80", "http://p2:443", ""}},
        {L"  HTTP=p1:80   Https=p2:443 ", {"http://p1:80", "http://p2:443", ""}},
        {L"https=p2:443", {"", "http://p2:443", ""}},
        {L"socks=s:1080", {"socks4://s:1080", "socks4://s:1080", ""}},
        {L"http=p1:80;socks=s:1080", {"http://p1:80", "socks4://s:1080", ""}},
        {L"http=https://p1:8443;https=socks5://s:1080", {"https://p1:8443", "socks5://s:1080", ""}},
        {L"todos:8080;https=p2:443;socks=s:1080", {"http://todos:8080", "http://p2:443", ""}},
        {L"http=;https=p2:443", {"", "http://p2:443", ""}},
        {L"ftp=p3:21", {"", "", ""}},
        {L"", {"", "", ""}},
        {L"proxy-ação.local:8080",
         {"http://proxy-ação.local:8080", "http://proxy-ação.local:8080", ""}},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(TraduzirProxy(caso.proxy, L""), caso.esperado) << Utf8(caso.proxy);
}

// Expected rules: "<local>" in any case becomes the three loopback names; a leading "*." becomes
// "."; trailing "*" octets become a CIDR block, e.g. "192.168.*" keeps two octets, so 16 bits,
// giving "/16". A "*" in the middle, an octet over 255, or a lone "*" is passed on unchanged.
// Separators are ';', ',' and whitespace, and empty entries vanish.
TEST(ProxyWin, TraducaoDasExcecoesParaOLibcurl) {
    const struct {
        std::wstring_view excecoes;
        std::string_view semProxy;
    } casos[] = {
        {L"<local>", "localhost,127.0.0.1,::1"},
        {L"<LOCAL>", "localhost,127.0.0.1,::1"},
        {L"*.example.com", ".example.com"},
        {L"intranet.example.com", "intranet.example.com"},
        {L"10.*", "10.0.0.0/8"},
        {L"192.168.*", "192.168.0.0/16"},
        {L"172.16.5.*", "172.16.5.0/24"},
        {L"10.*.*.*", "10.0.0.0/8"},
        {L"10.*.5.*", "10.*.5.*"},
        {L"300.*", "300.*"},
        {L"10.0.0.1", "10.0.0.1"},
        {L"*", "*"},
        {L"*.", "*."},
        {L"*.a.com;  10.*\t<local>,b.com", ".a.com,10.0.0.0/8,localhost,127.0.0.1,::1,b.com"},
        {L" ; ", ""},
        {L"", ""},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(TraduzirProxy(L"p:1", caso.excecoes).semProxy, caso.semProxy)
            << Utf8(caso.excecoes);
}

// The Internet settings of the current user, as Windows keeps them: a binary value that the
// test writes and puts back as it found it.
class ConfiguracaoDeConexao {
public:
    // Opens the key, creating it if absent. The first query passes no buffer and only learns the
    // size; existia_ records whether the value was there so the destructor knows whether to
    // restore it or delete it.
    ConfiguracaoDeConexao() {
        ok_ = ::RegCreateKeyExW(HKEY_CURRENT_USER, Chave, 0, nullptr, 0,
                                KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &chave_,
                                nullptr) == ERROR_SUCCESS;
        if (!ok_)
            return;
        DWORD tamanho = 0;
        existia_ =
            ::RegQueryValueExW(chave_, Valor, nullptr, nullptr, nullptr, &tamanho) == ERROR_SUCCESS;
        if (existia_) {
            anterior_.resize(tamanho);
            ::RegQueryValueExW(chave_, Valor, nullptr, nullptr, anterior_.data(), &tamanho);
        }
    }
    // Puts back the saved bytes, or removes the value the test created; does nothing if the key
    // never opened.
    ~ConfiguracaoDeConexao() {
        if (!ok_)
            return;
        if (existia_)
            ::RegSetValueExW(chave_, Valor, 0, REG_BINARY, anterior_.data(),
                             static_cast<DWORD>(anterior_.size()));
        else
            ::RegDeleteValueW(chave_, Valor);
        ::RegCloseKey(chave_);
    }
    // Not copyable, so the key is closed and the value restored exactly once.
    ConfiguracaoDeConexao(const ConfiguracaoDeConexao&) = delete;
    ConfiguracaoDeConexao& operator=(const ConfiguracaoDeConexao&) = delete;

    bool Aberta() const { return ok_; }

    // Writes the setting: `marcas` 0x01 straight, 0x02 a fixed proxy, 0x04 a PAC script.
    bool Gravar(DWORD marcas, std::string_view proxy, std::string_view excecoes,
                std::string_view script) {
        std::vector<BYTE> blob;
        // Appends a 32-bit value lowest byte first, e.g. 0x03 becomes 03 00 00 00.
        const auto numero = [&](DWORD valor) {
            for (int i = 0; i < 4; ++i)
                blob.push_back(static_cast<BYTE>(valor >> (8 * i)));
        };
        // Writes a byte count and then the bytes with no terminating zero; an empty string is just
        // four zero bytes.
        const auto texto = [&](std::string_view valor) {
            numero(static_cast<DWORD>(valor.size()));
            blob.insert(blob.end(), valor.begin(), valor.end());
        };
        numero(0x46);
        numero(1);
        numero(marcas);
        texto(proxy);
        texto(excecoes);
        texto(script);
        // 32 zero bytes follow the three texts.
        blob.resize(blob.size() + 32, 0);
        return ::RegSetValueExW(chave_, Valor, 0, REG_BINARY, blob.data(),
                                static_cast<DWORD>(blob.size())) == ERROR_SUCCESS;
    }

private:
    // Opened under HKEY_CURRENT_USER, so only the current user's setting is touched.
    static constexpr const wchar_t* Chave =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
    static constexpr const wchar_t* Valor = L"DefaultConnectionSettings";

    HKEY chave_ = nullptr;
    bool ok_ = false;
    bool existia_ = false;
    std::vector<BYTE> anterior_;
};

// One test, since every case rewrites the same value of the user's settings.
TEST(ProxyWin, LeitorDaApenasOProxyFixoDoUsuario) {
    ConfiguracaoDeConexao configuracao;
    ASSERT_TRUE(configuracao.Aberta());
    // The exceptions written below, "<local>;*.example.com", translate to this no-proxy list.
    const ProxyParaCurl fixo{"http://p1:80", "http://p2:443",
                             "localhost,127.0.0.1,::1,.example.com"};
    // Expected: a fixed proxy is read whenever bit 0x02 is set, even with a PAC script (0x07).
    // Without that bit the answer is empty, even when a proxy string is stored.
    const struct {
        DWORD marcas;
        std::string_view proxy;
        std::string_view script;
        std::optional<ProxyParaCurl> esperado;
    } casos[] = {
        {0x03, "http=p1:80;https=p2:443", "", fixo},
        {0x07, "http=p1:80;https=p2:443", "http://wpad/proxy.pac", fixo},
        {0x01, "http=p1:80;https=p2:443", "", std::nullopt},
        {0x01, "", "", std::nullopt},
        {0x05, "", "http://wpad/proxy.pac", std::nullopt},
        {0x09, "", "", std::nullopt},
    };
    // Every case overwrites the same value; nothing is restored between cases, only by the
    // destructor at the end.
    for (const auto& caso : casos) {
        ASSERT_TRUE(
            configuracao.Gravar(caso.marcas, caso.proxy, "<local>;*.example.com", caso.script));
        EXPECT_EQ(ProxyDoUsuario(), caso.esperado) << "marcas " << caso.marcas;
    }
}

} // namespace
} // namespace plataforma::win
