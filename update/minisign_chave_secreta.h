#pragma once

#include "update/minisign.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <functional>
#include <optional>

// The publisher's side of the minisign format: secret key files as the minisign tool writes
// and reads them (unencrypted, or protected by a password through scrypt), signatures that
// `minisign -V` accepts, and new key pairs. Any thread.

namespace minisign {

// A secret key in memory, wiped when destroyed or moved from. Move only.
class ChaveSecreta {
public:
    ChaveSecreta(const IdChave& id, const std::array<unsigned char, 64>& secreta);
    ~ChaveSecreta();
    ChaveSecreta(ChaveSecreta&& outra) noexcept;
    ChaveSecreta& operator=(ChaveSecreta&&) = delete;
    ChaveSecreta(const ChaveSecreta&) = delete;
    ChaveSecreta& operator=(const ChaveSecreta&) = delete;

    ChavePublica Publica() const;

    // The .minisig text for the file whose BLAKE2b-512 is `resumo` (algorithm "ED"), with
    // `comentarioConfiavel` signed beside it. Throws Erro for a comment holding a line end.
    QByteArray Assinar(const Resumo& resumo, QByteArrayView comentarioConfiavel) const;

private:
    IdChave id_;
    std::array<unsigned char, 64> secreta_;
};

// Gives the password of a protected key; called only when the key is protected.
using FonteSenha = std::function<QByteArray()>;

// Reads the secret key file at `caminho`. Throws ErroArquivo when it cannot be read, Erro when
// it is not a minisign secret key or the password is wrong (its checksum does not match), and
// ErroDaBiblioteca when scrypt fails (the memory it asks for).
ChaveSecreta LerChaveSecreta(const QString& caminho, const FonteSenha& senha);

// Creates `<prefixo>.key` (only its owner may read it) and `<prefixo>.pub`, a new key pair the
// minisign tool reads, protected by `senha` when given (the minisign tool's own scrypt limits).
// Returns the public key. Throws Erro, before writing anything, when either file exists or the
// password is empty; ErroArquivo when a file cannot be written.
ChavePublica GerarChaves(const QString& prefixo, const std::optional<QByteArray>& senha);

} // namespace minisign
