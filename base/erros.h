#pragma once

#include <QFileDevice>
#include <QString>

#include <stdexcept>

// The launcher's error vocabulary, shared by every layer above the platform. what() holds the
// message in UTF-8, in Portuguese, with the underlying library's or file system's text embedded
// verbatim. A class exists only where a catch site tells it apart from the others; everything
// else is an Erro, or an ErroDaBiblioteca when a C library reported it.

// Whether trying the same thing again later may succeed: a connection reset, a stall, a server
// busy or failing for a while (5xx, 408, 429), an unreachable host; or not: a refusal the server
// will repeat (any other 4xx), damaged data, a full disk, a name that cannot be installed.
enum class Natureza {
    Permanente,
    Transitoria,
};

class Erro : public std::runtime_error {
public:
    explicit Erro(const QString& mensagem, Natureza natureza = Natureza::Permanente);

    Natureza natureza() const noexcept { return natureza_; }
    bool Transitoria() const noexcept { return natureza_ == Natureza::Transitoria; }

private:
    Natureza natureza_;
};

// A file system failure: the message names the path and carries the system's own text. Told
// apart from a library's failure where one archive entry is skipped but the archive goes on.
class ErroArquivo : public Erro {
public:
    explicit ErroArquivo(const QString& mensagem,
                         QFileDevice::FileError erro = QFileDevice::UnspecifiedError);
    // "Falha ao <acao> \"<caminho>\": <errorString>", e.g. acao "abrir", "gravar".
    ErroArquivo(const QString& acao, const QString& caminho, const QFileDevice& arquivo);

    QFileDevice::FileError erro() const noexcept { return erro_; }

private:
    QFileDevice::FileError erro_;
};

// The C libraries whose codes an ErroDaBiblioteca may carry.
enum class Biblioteca {
    Zlib,      // a zlib return code: Z_DATA_ERROR, Z_BUF_ERROR for a stream cut short, ...
    Libzip,    // a ZIP_ER_* code
    Libcurl,   // a CURLcode; CURLE_OK when the transfer itself went through
    MariaDB,   // a client library or server error number (mysql_errno)
    Libsodium, // the return value of the libsodium call that failed (-1 for most)
};

// A failure a C library reported, or found while driving one: codigo() is that library's own
// code, to be read as biblioteca() defines it.
class ErroDaBiblioteca : public Erro {
public:
    ErroDaBiblioteca(Biblioteca biblioteca, const QString& mensagem, int codigo,
                     Natureza natureza = Natureza::Permanente);

    Biblioteca biblioteca() const noexcept { return biblioteca_; }
    int codigo() const noexcept { return codigo_; }

private:
    Biblioteca biblioteca_;
    int codigo_;
};
