/*
 * File helpers that report disk errors as test failures, and a generator of sample bytes.
 */
#include "tests/support/arquivos.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace teste {

// ASSERT here returns only from this helper; the calling test keeps running.
void EscreverArquivo(const QString& caminho, const QByteArray& conteudo) {
    QFile arquivo(caminho);
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
        << caminho.toStdString() << ": " << arquivo.errorString().toStdString();
    ASSERT_EQ(arquivo.write(conteudo), conteudo.size()) << arquivo.errorString().toStdString();
}

QByteArray LerArquivo(const QString& caminho) {
    QFile arquivo(caminho);
    // On failure the test is marked failed and an empty array comes back, so the caller's own
    // checks still run.
    if (!arquivo.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << caminho.toStdString() << ": " << arquivo.errorString().toStdString();
        return {};
    }
    return arquivo.readAll();
}

// The fixed seed yields the same bytes each run; chunks of text or of 64 random bytes are appended
// until the size is reached, then cut to it exactly.
QByteArray DadosDeExemplo(qsizetype tamanho, quint32 semente) {
    QRandomGenerator gerador(semente);
    static const QByteArray texto = "Morvena: Software de Gestão Financeira - lançamento ";
    QByteArray dados;
    dados.reserve(tamanho);
    while (dados.size() < tamanho) {
        if (gerador.bounded(2) == 0) {
            dados.append(texto);
        } else {
            for (int i = 0; i < 64; ++i)
                dados.append(static_cast<char>(gerador.bounded(256)));
        }
    }
    dados.truncate(tamanho);
    return dados;
}

} // namespace teste
