#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <zlib.h>

namespace codec {

// Receives each decoded or encoded piece; the view is valid only during the call.
using Saida = std::function<void(QByteArrayView)>;

// Owns one deflate stream with the .se settings (level 9, zlib header, 32 KiB window, memory
// level 8) and a fixed output buffer. Not movable: zlib keeps a pointer back to its z_stream.
// Throws ErroDaBiblioteca (zlib), naming `origem`, and whatever `saida` throws.
class Deflador {
public:
    Deflador(const QString& origem, Saida saida);
    ~Deflador();
    Deflador(const Deflador&) = delete;
    Deflador& operator=(const Deflador&) = delete;

    // An empty `entrada` ends the stream: what is pending, then the Adler-32 trailer.
    void Comprimir(QByteArrayView entrada);

private:
    [[noreturn]] void Falhar(int codigo) const;

    z_stream fluxo_{};
    QByteArray buffer_;
    QString origem_;
    Saida saida_;
};

// Owns one inflate stream that requires the zlib header (gzip and raw deflate are refused)
// and a fixed output buffer. Not movable, as above. Throws ErroDaBiblioteca (zlib), naming
// `origem`, and whatever `saida` throws.
class Inflador {
public:
    Inflador(const QString& origem, Saida saida);
    ~Inflador();
    Inflador(const Inflador&) = delete;
    Inflador& operator=(const Inflador&) = delete;

    // True once the end marker is decoded; the rest of `entrada` is then ignored. An empty
    // `entrada` means the source is exhausted, which throws: the stream was cut short.
    bool Descomprimir(QByteArrayView entrada);

private:
    [[noreturn]] void Falhar(int codigo) const;

    z_stream fluxo_{};
    QByteArray buffer_;
    QString origem_;
    Saida saida_;
};

} // namespace codec
