#pragma once

#include "update/limites.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <array>
#include <chrono>
#include <optional>

// The time rules of one transfer: the answer's head complete within `cabecalho` of the
// connection, never `semDados` without a byte, and a body that keeps `bytesPorSegundoMinimo`
// over every `janelaVelocidade`. Pure bookkeeping on the instants it is given, fed by the
// transfer's callbacks and asked after every wait. Used by one thread; throws nothing.
class PrazosTransferencia {
public:
    using Instante = std::chrono::steady_clock::time_point;

    PrazosTransferencia(const LimitesHttp& limites, Instante inicio);

    // The TCP connection is up: the head's time starts.
    void Conectou(Instante quando);
    // A header line as received, CR LF included: status lines of interim answers, the empty
    // line that ends each head, trailers.
    void Cabecalho(QByteArrayView linha, Instante quando);
    void Corpo(qint64 bytes, Instante quando);

    // Whether the connection came up (and its TLS handshake, over https).
    bool Conectado() const { return conexao_.has_value(); }

    // Which rule the transfer has broken by `agora`, in words for the error; nullopt while
    // all hold.
    std::optional<QString> Violacao(Instante agora) const;

private:
    // The rate is judged on slices of a window's twentieth: the bytes of the slices that
    // cover the last window and at most one slice more, so that a transfer is only failed
    // when even that longer span fell short.
    static constexpr int kFatiasPorJanela = 20;
    struct Fatia {
        qint64 indice = -1;
        qint64 bytes = 0;
    };

    std::optional<QString> CabecaAtrasada(Instante agora) const;
    std::optional<QString> CorpoLento(Instante agora) const;
    qint64 IndiceFatia(Instante quando) const;

    LimitesHttp limites_;
    std::chrono::nanoseconds larguraFatia_;
    qint64 minimoPorJanela_;
    Instante ultimaAtividade_;
    std::optional<Instante> conexao_;
    bool interina_ = false;               // the last status line read was 1xx
    std::optional<Instante> inicioCorpo_; // the final answer's head is complete
    std::array<Fatia, kFatiasPorJanela + 1> fatias_{};
};
