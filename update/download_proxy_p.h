#pragma once

#include "platform/plataforma.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What the machine's proxy environment says, for the run's log: the variables libcurl reads
// that are set, each as "nome=valor" with any user name and password taken out of the value,
// joined by ", "; "nenhum proxy no ambiente" when none is set. libcurl alone decides which
// one a request uses: this only tells support what it had to decide from.
QString DescreverProxyDoAmbiente();

// `valor` (a proxy URL, with or without a scheme) with everything from the start of its
// authority up to its last '@' removed: "http://usuario:senha@proxy:3128" becomes
// "http://proxy:3128". A password may hold any character, so nothing before that '@' is kept.
QByteArray SemCredenciais(const QByteArray& valor);

// Whether the environment names any proxy variable libcurl reads (no_proxy included): then the
// environment decides, as for every other tool of the machine, and the system's setting is not
// looked at.
bool AmbienteDefineProxy();

// What a request to `url` is given as libcurl's proxy under the system's setting `sistema`: the
// proxy for the URL's scheme, or an empty text (straight to the server: libcurl then ignores the
// environment too). Nothing without a system setting or when the environment decides.
std::optional<QByteArray>
ProxyParaPedido(const std::optional<plataforma::ConfiguracaoProxy>& sistema, const QByteArray& url);

// The run's log line on the proxy: the environment's variables (DescreverProxyDoAmbiente) when
// it decides, else the system's setting, credentials taken out.
QString DescreverProxy(const std::optional<plataforma::ConfiguracaoProxy>& sistema);
