#include "update/download_retomada_p.h"

#include <QRegularExpression>

QByteArray ValidadorRetomada(QByteArrayView etag, QByteArrayView ultimaModificacao) {
    const QByteArrayView forte = etag.trimmed();
    if (forte.size() >= 2 && forte.startsWith('"') && forte.endsWith('"'))
        return forte.toByteArray();
    return ultimaModificacao.trimmed().toByteArray();
}

std::optional<FaixaConteudo> LerContentRange(QByteArrayView valor) {
    static const QRegularExpression formato(
        QStringLiteral(R"(^bytes[ ]+([0-9]{1,18})-([0-9]{1,18})/([0-9]{1,18}|\*)$)"));
    const QRegularExpressionMatch m = formato.match(QString::fromLatin1(valor.trimmed()));
    if (!m.hasMatch())
        return std::nullopt;
    FaixaConteudo faixa{m.captured(1).toLongLong(), m.captured(2).toLongLong(),
                        m.captured(3) == QStringLiteral("*") ? -1 : m.captured(3).toLongLong()};
    if (faixa.ultimo < faixa.primeiro || (faixa.total >= 0 && faixa.ultimo >= faixa.total))
        return std::nullopt;
    return faixa;
}
