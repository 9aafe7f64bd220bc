#pragma once

#include "update/zip_cabecalhos_p.h"
#include "update/zip_erro.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <memory>
#include <zip.h>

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

// An archive open for reading the way unzip reads one: the central directory alone describes
// the entries, and a local header only has to stand where it says, so an archive whose local
// headers disagree with it on a time or a name opens. Owns its zip_t (discarded, never written
// back) and a second handle on the file for what libzip does not check. Throws ErroZip.
class ArquivoZip {
public:
    explicit ArquivoZip(const QString& caminho);

    zip_uint64_t Entradas() const;
    // The entry's name as the central directory stores it (folders included), decoded by
    // DecodificarNomeEntrada.
    QString Nome(zip_uint64_t indice) const;
    zip_stat_t Stat(zip_uint64_t indice) const;
    // The system that wrote the entry (ZIP_OPSYS_*) and its external attributes.
    std::pair<zip_uint8_t, zip_uint32_t> Atributos(zip_uint64_t indice) const;
    // `senha` is used only when not null; an encrypted entry opened without one fails. An
    // entry with no local header where the central directory points fails with
    // ZIP_ER_INCONS.
    EntradaZip Abrir(zip_uint64_t indice, const QByteArray* senha) const;

private:
    void ConferirDiretorio() const;
    [[noreturn]] void Falhar(const QString& acao) const;

    QString caminho_;
    std::unique_ptr<zip_t, zip_detalhe::DescartarZip> zip_;
    // Reading moves its position and nothing else.
    mutable QFile arquivo_;
    QList<CabecalhoCentral> centrais_;
};
