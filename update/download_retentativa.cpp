#include "update/download_retentativa_p.h"

#include "update/download_erros_p.h"

#include <QLocale>
#include <algorithm>

using namespace std::chrono;

bool Retentavel(const ErroDownload& erro, bool conectou) {
    return conectou && erro.Transitoria();
}

std::optional<milliseconds> LerRetryAfter(QByteArrayView valor, const QDateTime& agora) {
    const QByteArray texto = valor.trimmed().toByteArray();
    if (texto.isEmpty())
        return std::nullopt;
    if (std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        bool ok = false;
        const qint64 segundos = texto.left(9).toLongLong(&ok); // beyond any cap, never overflows
        return ok ? std::optional(milliseconds(segundos * 1000)) : std::nullopt;
    }
    // The date format every server sends; the two obsolete ones are read by no cache we
    // know of either.
    const QDateTime local = QLocale::c().toDateTime(
        QString::fromLatin1(texto), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!local.isValid())
        return std::nullopt;
    const QDateTime quando(local.date(), local.time(), Qt::UTC);
    return milliseconds(std::max<qint64>(agora.msecsTo(quando), 0));
}

bool OrcamentoRetentativas::Gastar(milliseconds espera) {
    if (espera > restante_)
        return false;
    restante_ -= espera;
    return true;
}

void OrcamentoRetentativas::Consumir(milliseconds tempo) {
    restante_ = std::max(restante_ - std::max(tempo, milliseconds(0)), milliseconds(0));
}

Retentativas::Retentativas(const LimitesHttp& limites, OrcamentoRetentativas& orcamento,
                           Sorteio sorteio, Relogio relogio)
    : limites_(limites), orcamento_(orcamento), sorteio_(std::move(sorteio)),
      relogio_(std::move(relogio)) {}

std::optional<milliseconds> Retentativas::AposFalha(const ErroDownload& erro, bool conectou,
                                                    qint64 novos,
                                                    std::optional<milliseconds> retryAfter) {
    // Waits alone would let a server that sends a little more and then stalls every time be
    // tried for hours: each try after a failure costs the run its whole length.
    const steady_clock::time_point agora = relogio_();
    if (retentativaDesde_)
        orcamento_.Consumir(duration_cast<milliseconds>(agora - *retentativaDesde_));
    retentativaDesde_.reset();
    const bool progrediu = novos > 0 && novos >= limites_.progressoMinimo;
    semProgresso_ = progrediu ? 0 : semProgresso_ + 1;
    if (!Retentavel(erro, conectou) || semProgresso_ >= limites_.tentativasSemProgresso)
        return std::nullopt;
    // The server knows best how long it needs, within reason; otherwise a hiccup gets a
    // short wait and a failure that repeats a longer one.
    const milliseconds espera =
        retryAfter ? std::min(*retryAfter, limites_.maximoRetryAfter)
                   : Variar(semProgresso_ <= 1 ? limites_.primeiraEspera : limites_.esperaSeguinte);
    if (!orcamento_.Gastar(espera))
        return std::nullopt;
    retentativaDesde_ = agora + espera;
    return espera;
}

milliseconds Retentativas::Variar(milliseconds base) const {
    const double fator = 1.0 + limites_.variacaoEspera / 100.0 * (2.0 * sorteio_() - 1.0);
    return milliseconds(std::max<qint64>(static_cast<qint64>(base.count() * fator), 0));
}
