#pragma once

#include "codec/erros.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>
#include <zip.h>

// A libzip failure. what() holds the message in UTF-8, in Portuguese, naming the archive (and
// the entry) with libzip's own text verbatim; codigo() is libzip's ZIP_ER_* code.
class ErroZip : public ErroDaBiblioteca {
public:
    using ErroDaBiblioteca::ErroDaBiblioteca;
};

namespace zip_detalhe {
struct DescartarZip {
    void operator()(zip_t* zip) const { zip_discard(zip); }
};
struct FecharEntrada {
    void operator()(zip_file_t* entrada) const { zip_fclose(entrada); }
};
} // namespace zip_detalhe

// One entry of an open archive being read, decompressed and, when encrypted, decrypted.
// Owns its zip_file_t; must not outlive the ArquivoZip that opened it. Throws ErroZip.
class EntradaZip {
public:
    // Up to `tamanho` bytes of content; 0 at the end. libzip checks the CRC-32 on the read
    // that reaches the end, so a damaged entry only fails there.
    qint64 Ler(char* destino, qint64 tamanho);

private:
    friend class ArquivoZip;
    EntradaZip(zip_file_t* entrada, QString descricao);

    std::unique_ptr<zip_file_t, zip_detalhe::FecharEntrada> entrada_;
    QString descricao_;
};

// An archive open for reading. Owns its zip_t (discarded, never written back). Throws ErroZip.
class ArquivoZip {
public:
    explicit ArquivoZip(const QString& caminho);

    zip_uint64_t Entradas() const;
    // The entry's name as stored (folders included), decoded as libzip guesses.
    QString Nome(zip_uint64_t indice) const;
    zip_stat_t Stat(zip_uint64_t indice) const;
    // The system that wrote the entry (ZIP_OPSYS_*) and its external attributes.
    std::pair<zip_uint8_t, zip_uint32_t> Atributos(zip_uint64_t indice) const;
    // `senha` is used only when not null; an encrypted entry opened without one fails.
    EntradaZip Abrir(zip_uint64_t indice, const QByteArray* senha) const;

private:
    [[noreturn]] void Falhar(const QString& acao) const;

    QString caminho_;
    std::unique_ptr<zip_t, zip_detalhe::DescartarZip> zip_;
};
