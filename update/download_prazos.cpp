#include "update/download_prazos_p.h"

#include <algorithm>

using namespace std::chrono;

PrazosTransferencia::PrazosTransferencia(const LimitesHttp& limites, Instante inicio)
    : limites_(limites),
      larguraFatia_(std::max(
          duration_cast<nanoseconds>(limites.janelaVelocidade) / kFatiasPorJanela, nanoseconds(1))),
      minimoPorJanela_(limites.bytesPorSegundoMinimo * limites.janelaVelocidade.count() / 1000),
      ultimaAtividade_(inicio) {}

void PrazosTransferencia::Conectou(Instante quando) {
    if (!conexao_)
        conexao_ = quando;
}

void PrazosTransferencia::Cabecalho(QByteArrayView linha, Instante quando) {
    ultimaAtividade_ = quando;
    if (inicioCorpo_)
        return; // a chunked body's trailers
    while (linha.endsWith('\n') || linha.endsWith('\r'))
        linha.chop(1);
    if (linha.startsWith("HTTP/")) {
        const qsizetype espaco = linha.indexOf(' ');
        interina_ = espaco >= 0 && linha.sliced(espaco + 1).startsWith('1');
    } else if (linha.isEmpty() && !interina_) {
        inicioCorpo_ = quando;
    }
}

void PrazosTransferencia::Corpo(qint64 bytes, Instante quando) {
    ultimaAtividade_ = quando;
    if (!inicioCorpo_)
        inicioCorpo_ = quando;
    const qint64 indice = IndiceFatia(quando);
    Fatia& fatia = fatias_[static_cast<size_t>(indice % fatias_.size())];
    if (fatia.indice != indice)
        fatia = {indice, 0};
    fatia.bytes += bytes;
}

std::optional<QString> PrazosTransferencia::Violacao(Instante agora) const {
    if (agora - ultimaAtividade_ >= limites_.semDados)
        return QStringLiteral("nenhum byte recebido em %1 ms").arg(limites_.semDados.count());
    if (auto cabeca = CabecaAtrasada(agora))
        return cabeca;
    return CorpoLento(agora);
}

std::optional<QString> PrazosTransferencia::CabecaAtrasada(Instante agora) const {
    if (!conexao_ || inicioCorpo_ || agora - *conexao_ < limites_.cabecalho)
        return std::nullopt;
    return QStringLiteral("cabeçalho da resposta incompleto %1 ms após a conexão")
        .arg(limites_.cabecalho.count());
}

std::optional<QString> PrazosTransferencia::CorpoLento(Instante agora) const {
    if (!inicioCorpo_ || minimoPorJanela_ <= 0)
        return std::nullopt;
    const qint64 atual = IndiceFatia(agora);
    if (atual < kFatiasPorJanela)
        return std::nullopt; // the body has not been arriving for a whole window yet
    qint64 recebidos = 0;
    for (const Fatia& fatia : fatias_)
        if (fatia.indice >= atual - kFatiasPorJanela && fatia.indice <= atual)
            recebidos += fatia.bytes;
    if (recebidos >= minimoPorJanela_)
        return std::nullopt;
    return QStringLiteral("corpo abaixo de %1 bytes/s: %2 bytes nos últimos %3 ms")
        .arg(limites_.bytesPorSegundoMinimo)
        .arg(recebidos)
        .arg(limites_.janelaVelocidade.count());
}

qint64 PrazosTransferencia::IndiceFatia(Instante quando) const {
    return std::max<qint64>((quando - *inicioCorpo_) / larguraFatia_, 0);
}
