#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstddef>

// What the units of the minisign format share: libsodium's start, its base64, and the sizes and
// algorithm names of minisign's files. Any thread.

namespace minisign::detalhe {

constexpr std::size_t kBytesAlgoritmo = 2;
constexpr std::size_t kBytesId = 8;
constexpr std::size_t kBytesChave = 32;           // an Ed25519 public key
constexpr std::size_t kBytesChaveSecreta = 64;    // an Ed25519 secret key: seed, then public key
constexpr std::size_t kBytesAssinaturaEd = 64;    // an Ed25519 signature
constexpr std::size_t kBytesResumo = 64;          // BLAKE2b-512
constexpr std::size_t kBytesSomaVerificacao = 32; // BLAKE2b-256 of a secret key

// The signature algorithm of keys, and of legacy signatures over the whole file.
inline constexpr char kAlgoritmoEd[] = "Ed";
// Signatures over the file's BLAKE2b-512 hash.
inline constexpr char kAlgoritmoResumo[] = "ED";

inline constexpr char kPrefixoNaoConfiavel[] = "untrusted comment:";
inline constexpr char kPrefixoConfiavel[] = "trusted comment: ";

// Starts libsodium once per process; later calls return at once. Throws ErroDaBiblioteca when
// the library cannot start (no source of randomness).
void IniciarSodium();

// The bytes of `texto` in base64's original alphabet, padded; throws Erro "<oque>: ..." when
// `texto` is not that.
QByteArray DeBase64(QByteArrayView texto, const QString& oque);
QByteArray ParaBase64(QByteArrayView bytes);

// `bytes` as minisign prints a key id: the 8 bytes read as a little-endian number, in 16
// upper-case hex digits.
QString TextoId(const unsigned char* bytes);

// Wipes `dados` in place, so a secret leaves no copy behind when its buffer is freed.
void Apagar(QByteArray& dados);

// The lines of a small text file, each without its "\n" or "\r\n"; a final line end adds no
// empty line.
QList<QByteArrayView> Linhas(QByteArrayView texto);

} // namespace minisign::detalhe
