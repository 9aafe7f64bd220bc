/*
 * Reads a file in 128 KiB pieces through one reused unbuffered buffer, and writes a file that is
 * ended by commit(). Each failure to open, read, write or commit throws ErroArquivo naming the
 * action and the path.
 */
#include "codec/fluxo_arquivo.h"

#include "codec/erros.h"

namespace codec {

namespace {
constexpr qsizetype TamanhoLeitura = 128 * 1024;
}

LeitorArquivo::LeitorArquivo(const QString& caminho)
    : arquivo_(caminho), buffer_(TamanhoLeitura, Qt::Uninitialized) {
    // Our buffer is already large; Qt's own would only add a copy.
    if (!arquivo_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw ErroArquivo(QStringLiteral("abrir"), caminho, arquivo_);
}

QByteArrayView LeitorArquivo::Ler() {
    const qint64 lidos = arquivo_.read(buffer_.data(), buffer_.size());
    if (lidos < 0)
        throw ErroArquivo(QStringLiteral("ler"), arquivo_.fileName(), arquivo_);
    // The view points into buffer_, so the next Ler overwrites it. A read of 0 bytes at the end of
    // the file gives an empty view.
    return QByteArrayView(buffer_.constData(), lidos);
}

GravadorAtomico::GravadorAtomico(const QString& caminho) : arquivo_(caminho) {
    if (!arquivo_.open(QIODevice::WriteOnly))
        throw ErroArquivo(QStringLiteral("criar"), caminho, arquivo_);
}

void GravadorAtomico::Gravar(QByteArrayView dados) {
    // A short write counts as a failure too.
    if (arquivo_.write(dados.data(), dados.size()) != dados.size())
        throw ErroArquivo(QStringLiteral("gravar"), arquivo_.fileName(), arquivo_);
}

void GravadorAtomico::Confirmar() {
    if (!arquivo_.commit())
        throw ErroArquivo(QStringLiteral("gravar"), arquivo_.fileName(), arquivo_);
}

} // namespace codec
