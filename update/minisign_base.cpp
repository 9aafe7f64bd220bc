/*
 * Shared helpers for the minisign units: each libsodium call is preceded by IniciarSodium, bytes
 * are converted to and from padded base64 in the original alphabet, 8-byte key ids are formatted
 * as hex, secret buffers are wiped before being cleared, and small files are split into lines. The
 * views that Linhas returns point into the caller's buffer, so they are valid only while that
 * buffer lives.
 */
#include "update/minisign_p.h"

#include "base/erros.h"

#include <sodium.h>

namespace minisign::detalhe {

void IniciarSodium() {
    // sodium_init is thread-safe and returns 1 once the library has started.
    const int resultado = sodium_init();
    if (resultado < 0)
        throw ErroDaBiblioteca(Biblioteca::Libsodium,
                               QStringLiteral("Falha ao iniciar a libsodium"), resultado);
}

QByteArray DeBase64(QByteArrayView texto, const QString& oque) {
    IniciarSodium();
    // An upper bound on the decoded size: each 4 characters yield at most 3 bytes, plus 3 spare.
    // For example, 88 characters get 69 bytes, and the truncate below cuts this to the real
    // length.
    QByteArray bytes(texto.size() / 4 * 3 + 3, '\0');
    std::size_t tamanho = 0;
    const char* fim = nullptr;
    // With a non-null end pointer, sodium stops at the first character outside the alphabet
    // instead of failing, so the check that fim reached the end is what rejects trailing garbage.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()),
                          static_cast<std::size_t>(bytes.size()), texto.data(),
                          static_cast<std::size_t>(texto.size()), nullptr, &tamanho, &fim,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        fim != texto.data() + texto.size())
        throw Erro(QStringLiteral("%1: não é base64 válido").arg(oque));
    bytes.truncate(static_cast<qsizetype>(tamanho));
    return bytes;
}

QByteArray ParaBase64(QByteArrayView bytes) {
    IniciarSodium();
    // The length counts the terminating zero that sodium_bin2base64 writes. For example, 64 bytes
    // give 89, which leaves 88 characters after the truncate.
    const std::size_t tamanho = sodium_base64_encoded_len(static_cast<std::size_t>(bytes.size()),
                                                          sodium_base64_VARIANT_ORIGINAL);
    QByteArray texto(static_cast<qsizetype>(tamanho), '\0');
    sodium_bin2base64(texto.data(), tamanho, reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<std::size_t>(bytes.size()), sodium_base64_VARIANT_ORIGINAL);
    texto.truncate(texto.size() - 1); // the terminating zero
    return texto;
}

QString TextoId(const unsigned char* bytes) {
    QString texto;
    // The loop counts down so the last byte is printed first, and `i-- > 0` stops at zero without
    // unsigned wraparound. For example, bytes 01 02 … 08 print as "0807060504030201".
    for (std::size_t i = kBytesId; i-- > 0;)
        texto += QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
    return texto;
}

void Apagar(QByteArray& dados) {
    if (!dados.isEmpty())
        sodium_memzero(dados.data(), static_cast<std::size_t>(dados.size()));
    dados.clear();
}

QList<QByteArrayView> Linhas(QByteArrayView texto) {
    QList<QByteArrayView> linhas;
    while (!texto.isEmpty()) {
        // A final '\n' leaves an empty remainder, which ends the loop, so no empty last line is
        // added. An empty line in the middle is kept. For example, "a\r\nb\n" gives "a" and "b".
        qsizetype fim = texto.indexOf('\n');
        QByteArrayView linha = fim < 0 ? texto : texto.first(fim);
        texto = fim < 0 ? QByteArrayView() : texto.sliced(fim + 1);
        if (linha.endsWith('\r'))
            linha.chop(1);
        linhas.append(linha);
    }
    return linhas;
}

} // namespace minisign::detalhe
