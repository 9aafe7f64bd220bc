#pragma once

#include <QByteArray>
#include <QString>

// Small file helpers for the tests; each fails the current test when the disk refuses.
namespace teste {

void EscreverArquivo(const QString& caminho, const QByteArray& conteudo);
QByteArray LerArquivo(const QString& caminho);

// Bytes that compress somewhat, like real program files: text runs mixed with noise.
QByteArray DadosDeExemplo(qsizetype tamanho, quint32 semente = 1);

} // namespace teste
