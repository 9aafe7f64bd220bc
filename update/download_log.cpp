#include "update/download_log_p.h"

#include "base/log.h"

QString LinhaResumo(const ResumoDownload& r) {
    QString linha = QStringLiteral("download %1: status %2, %3 bytes, %4 ms, tentativas %5")
                        .arg(QString::fromLatin1(r.url))
                        .arg(r.status)
                        .arg(r.bytes)
                        .arg(r.duracao.count())
                        .arg(r.tentativas);
    if (!r.retomadasEm.isEmpty()) {
        QStringList posicoes;
        for (qint64 n : r.retomadasEm)
            posicoes << QString::number(n);
        linha += QStringLiteral(", retomado em ") + posicoes.join(QStringLiteral(", "));
    }
    if (r.erro)
        linha += QStringLiteral(" — ") + base::NumaLinha(*r.erro);
    return linha;
}

QString LinhaRetentativa(const QByteArray& url, int tentativa, const QString& falha,
                         std::chrono::milliseconds espera, std::optional<qint64> retomaEm) {
    return QStringLiteral("download %1: tentativa %2 falhou (%3); nova tentativa em %4 ms, %5")
        .arg(QString::fromLatin1(url))
        .arg(tentativa)
        .arg(base::NumaLinha(falha))
        .arg(espera.count())
        .arg(retomaEm ? QStringLiteral("retomando em %1").arg(*retomaEm)
                      : QStringLiteral("recomeçando do início"));
}
