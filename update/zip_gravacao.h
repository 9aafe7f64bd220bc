#pragma once

#include "update/zip_erro.h"

#include <QString>

#include <memory>

// A new zip archive, written the way the publisher packs a folder for the launcher: every entry
// deflated, its name in UTF-8 and flagged as such, its file's modification time kept. Owns its
// zip_t: the archive is written only by Fechar, and one never closed is discarded. Throws
// ErroZip with libzip's message, naming the archive.
class GravadorZip {
public:
    // Creates `destino`, or empties the file that is there.
    explicit GravadorZip(const QString& destino);

    // Adds the file `caminho` as the entry `nome` ('/' between its folders). libzip reads the
    // file only when the archive is written.
    void Adicionar(const QString& caminho, const QString& nome);
    // Writes the archive.
    void Fechar();

private:
    // libzip's handle, declared here without <zip.h>: its users never see the C library.
    struct Descartar {
        void operator()(struct zip* zip) const noexcept;
    };

    [[noreturn]] void Falhar(struct zip_error* erro) const;

    QString destino_;
    std::unique_ptr<struct zip, Descartar> zip_;
};
