#pragma once

#include <QFileDevice>
#include <QString>

#include <stdexcept>

// Errors of the launcher's own logic. what() holds the message in UTF-8, in Portuguese, with
// the underlying library's or file system's text embedded verbatim.

// A file system failure: the message names the path and carries the system's own text.
class ErroArquivo : public std::runtime_error {
public:
    explicit ErroArquivo(const QString& mensagem,
                         QFileDevice::FileError erro = QFileDevice::UnspecifiedError);
    // "Falha ao <acao> \"<caminho>\": <errorString>", e.g. acao "abrir", "gravar".
    ErroArquivo(const QString& acao, const QString& caminho, const QFileDevice& arquivo);

    QFileDevice::FileError erro() const { return erro_; }

private:
    QFileDevice::FileError erro_;
};

// A failure a C library reported: what() holds our message with the library's own text in
// it, codigo() the library's return or error code.
class ErroDaBiblioteca : public std::runtime_error {
public:
    ErroDaBiblioteca(const QString& mensagem, int codigo);

    int codigo() const { return codigo_; }

private:
    int codigo_;
};

// A zlib stream that zlib rejected or that ended before its end marker. codigo() is zlib's
// return code (Z_DATA_ERROR, Z_NEED_DICT, Z_BUF_ERROR for a stream cut short, ...).
class ErroDescompactacao : public ErroDaBiblioteca {
public:
    using ErroDaBiblioteca::ErroDaBiblioteca;
};

// zlib refused to compress (out of memory, a broken stream state); codigo() as above.
class ErroCompactacao : public ErroDaBiblioteca {
public:
    using ErroDaBiblioteca::ErroDaBiblioteca;
};
