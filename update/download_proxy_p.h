#pragma once

#include <QByteArray>
#include <QString>

// What the machine's proxy environment says, for the run's log: the variables libcurl reads
// that are set, each as "nome=valor" with any user name and password taken out of the value,
// joined by ", "; "nenhum proxy no ambiente" when none is set. libcurl alone decides which
// one a request uses: this only tells support what it had to decide from.
QString DescreverProxyDoAmbiente();

// `valor` (a proxy URL, with or without a scheme) with everything from the start of its
// authority up to its last '@' removed: "http://usuario:senha@proxy:3128" becomes
// "http://proxy:3128". A password may hold any character, so nothing before that '@' is kept.
QByteArray SemCredenciais(const QByteArray& valor);
