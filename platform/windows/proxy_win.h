#pragma once

// The proxy the user set up in Windows' Internet settings, in the form libcurl takes. Plain
// C++ and the Win32 API, no Qt; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace plataforma::win {

// libcurl's CURLOPT_PROXY for each scheme (empty: straight to the server) and CURLOPT_NOPROXY,
// in UTF-8.
struct ProxyParaCurl {
    std::string http;
    std::string https;
    std::string semProxy;

    bool operator==(const ProxyParaCurl&) const = default;
};

// Translates Windows' proxy setting: `proxy` is "host:port" for every scheme or entries
// "scheme=host:port" (a "socks" entry serves the schemes with none of their own), `excecoes`
// the hosts that go straight ("<local>", "*.example.com", "10.*", ...); both separated by ';'
// or white space (a comma too, which would break libcurl's list).
ProxyParaCurl TraduzirProxy(std::wstring_view proxy, std::wstring_view excecoes);

// The current user's fixed proxy as WinHTTP reads it, translated; nullopt when there is none
// or the setting cannot be read. Auto-detection and a PAC script are not followed.
std::optional<ProxyParaCurl> ProxyDoUsuario();

} // namespace plataforma::win
