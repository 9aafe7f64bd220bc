#pragma once

#include "platform/arquivos.h"

#include <QtGlobal>
#include <chrono>

// Every limit the launcher puts on a wait or on the disk, in one place, each with its reason.
// A slow or hostile server must never hold the product back, and an update must never fill
// the disk that also holds the customer's books. The program uses these defaults; a test
// deployment may shorten them (cmake/Implantacao.cmake) so that its tests stay fast.

struct LimitesBanco {
    // Offline, the product must start within seconds: a server that does not answer the
    // connection in this time is taken for unreachable.
    std::chrono::milliseconds conectar{10000};
    // A server that sends nothing for this long is gone (the limit of each write, too).
    std::chrono::milliseconds ler{30000};

    // The whole database step (connect, login, query, reading the answer) ends by then,
    // however slowly a server drips its bytes: a limit per read alone would never end.
    std::chrono::milliseconds Total() const { return conectar + ler; }
};

struct LimitesHttp {
    // A download server that does not take the connection in this time is unreachable.
    std::chrono::milliseconds conectar{15000};
    // A transfer that delivers no byte for this long has stalled.
    std::chrono::milliseconds semDados{30000};
    // The status line and every header must have arrived this long after connecting: a
    // server that drips its header lines never reaches the body's limits.
    std::chrono::milliseconds cabecalho{30000};
    // A body that averages fewer bytes per second than this over any `janelaVelocidade`
    // fails as a stall does: one byte every few seconds is never "no data for 30 s", but a
    // file of megabytes would take days.
    qint64 bytesPorSegundoMinimo = 1024;
    std::chrono::milliseconds janelaVelocidade{60000};
    // The longest the window goes unpumped while a transfer waits for the network.
    std::chrono::milliseconds intervaloBombeio{100};

    // A transfer that failed in a way the next try may not (a reset, a stall, a server busy
    // for a moment) is tried again after a wait that grows: a short first one for a hiccup,
    // a longer one for a server that needs time, each varied by up to `variacaoEspera`
    // percent so that many launchers cut off together do not come back together.
    std::chrono::milliseconds primeiraEspera{1000};
    std::chrono::milliseconds esperaSeguinte{3000};
    int variacaoEspera = 20;
    // A server's Retry-After is honoured up to this: longer, and the product waits too long.
    std::chrono::milliseconds maximoRetryAfter{30000};
    // Tries in a row that take the file no further before the download fails: a try that
    // does starts the count again, so a link that breaks often still gets the file in.
    int tentativasSemProgresso = 3;
    // What "further" means: at least this many new bytes. A server that drips a few bytes
    // per try before each stall would otherwise be tried again without end.
    qint64 progressoMinimo = 64 * 1024;
    // Every retry of one run together, the waits and the tries after a failure: a failing
    // server must not hold the product back long, however it fails, yet a link that keeps
    // breaking under a large file still gets it in at a modest speed.
    std::chrono::milliseconds orcamentoRetentativas{300000};
};

// The program folder's volume usually holds the product's own database as well: writing
// stops before the volume would keep less free space than the smaller of 1 GiB and 10% of
// its size, so that an endless body or a decompression bomb can never corrupt the books.
inline constexpr plataforma::ReservaDisco kReservaDiscoPadrao{qint64{1} << 30, 10};

struct Limites {
    LimitesBanco banco;
    LimitesHttp http;
    plataforma::ReservaDisco disco = kReservaDiscoPadrao;
};
