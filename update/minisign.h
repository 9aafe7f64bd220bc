#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>

// The minisign format as the launcher checks it (Ed25519, the file's BLAKE2b-512 hash signed):
// public keys, .minisig files and their verification, through libsodium. Any thread. Every
// refusal is a permanent Erro: damaged or forged data does not mend by trying again.

namespace minisign {

using IdChave = std::array<unsigned char, 8>;
using Resumo = std::array<unsigned char, 64>; // BLAKE2b-512 of a file

// The largest .minisig accepted: a trusted comment of a few KiB and the lines around it.
constexpr qsizetype kTamanhoMaximoAssinatura = 8 * 1024;

// A publisher's public key: the base64 line of a minisign .pub file.
struct ChavePublica {
    IdChave id{};
    std::array<unsigned char, 32> chave{};

    QString IdTexto() const; // as minisign prints it: 16 upper-case hex digits
    QString Texto() const;   // the base64 line, as `minisign -P` takes it
};

// Throws Erro saying what is wrong when `texto` (surrounding blanks ignored) is not one key.
ChavePublica LerChavePublica(QStringView texto);

// The keys in `texto`, separated by blanks (two while a key is being replaced); none for a
// blank text. Throws Erro naming the key that is malformed.
QList<ChavePublica> LerChavesPublicas(QStringView texto);

// One .minisig file, as read; the trusted comment is not yet trusted: VerificarAssinatura.
struct Assinatura {
    IdChave id{};
    std::array<unsigned char, 64> assinatura{};       // over the file's Resumo
    QByteArray comentarioConfiavel;                   // the text after "trusted comment: "
    std::array<unsigned char, 64> assinaturaGlobal{}; // over assinatura + comentarioConfiavel
};

// Reads the four lines of a .minisig (LF or CRLF). Throws Erro saying what is wrong: more than
// kTamanhoMaximoAssinatura bytes, a line missing or out of place, bad base64, the legacy
// algorithm "Ed" (the whole file signed) or an unknown one.
Assinatura LerAssinatura(QByteArrayView conteudo);

// The BLAKE2b-512 of a stream fed in pieces as it arrives, so a download is hashed without
// holding it. Owns libsodium's state; move only.
class CalculoResumo {
public:
    CalculoResumo();
    ~CalculoResumo();
    CalculoResumo(CalculoResumo&&) noexcept;
    CalculoResumo& operator=(CalculoResumo&&) noexcept;

    void Acrescentar(QByteArrayView dados);
    // The hash of everything added; the object may not be used afterwards.
    Resumo Concluir();

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

// The BLAKE2b-512 of the file at `caminho`, read in pieces. Throws ErroArquivo.
Resumo ResumoDoArquivo(const QString& caminho);

// Accepts `assinatura` for the file whose hash is `resumo` only when it was made by one of
// `confiaveis` over that hash and its trusted comment is the one signed. Throws Erro, with a
// message for each case: a key not among `confiaveis`, a signature that does not match the
// file, a trusted comment altered.
void VerificarAssinatura(const Assinatura& assinatura, const Resumo& resumo,
                         const QList<ChavePublica>& confiaveis);

} // namespace minisign
