/*
 * Builds the error types: the message goes into runtime_error as UTF-8 through toStdString, and
 * the file form composes its text from the action, path and device's errorString, keeping the
 * device's error code.
 */
#include "base/erros.h"

Erro::Erro(const QString& mensagem, Natureza natureza)
    : std::runtime_error(mensagem.toStdString()), natureza_(natureza) {}

ErroArquivo::ErroArquivo(const QString& mensagem, QFileDevice::FileError erro)
    : Erro(mensagem), erro_(erro) {}

ErroArquivo::ErroArquivo(const QString& acao, const QString& caminho, const QFileDevice& arquivo)
    : ErroArquivo(
          QStringLiteral("Falha ao %1 \"%2\": %3").arg(acao, caminho, arquivo.errorString()),
          arquivo.error()) {}

ErroDaBiblioteca::ErroDaBiblioteca(Biblioteca biblioteca, const QString& mensagem, int codigo,
                                   Natureza natureza)
    : Erro(mensagem, natureza), biblioteca_(biblioteca), codigo_(codigo) {}
