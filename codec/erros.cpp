/*
 * Builds UTF-8 what() texts for the file and library errors, and keeps the file error or the
 * library code beside them.
 */
#include "codec/erros.h"

ErroArquivo::ErroArquivo(const QString& mensagem, QFileDevice::FileError erro)
    : std::runtime_error(mensagem.toStdString()), erro_(erro) {}

// The multi-argument arg() replaces all three in one pass, so a %1 inside a path is left alone.
ErroArquivo::ErroArquivo(const QString& acao, const QString& caminho, const QFileDevice& arquivo)
    : ErroArquivo(
          QStringLiteral("Falha ao %1 \"%2\": %3").arg(acao, caminho, arquivo.errorString()),
          arquivo.error()) {}

ErroDaBiblioteca::ErroDaBiblioteca(const QString& mensagem, int codigo)
    : std::runtime_error(mensagem.toStdString()), codigo_(codigo) {}
