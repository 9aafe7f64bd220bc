/*
 * Reference zlib helpers for the codec tests: a one-shot deflate, an uncompress that must give an
 * exact length, and the text zlib gives when it rejects a stream. Failures are reported through
 * gtest checks rather than thrown, and the helpers return an empty or partial result. Once a
 * stream's init succeeds, the unique_ptr aliases end it on every return path.
 */
#include "tests/codec/zlib_direto.h"

#include <gtest/gtest.h>

#include <memory>
#include <zlib.h>

namespace teste {

namespace {
using DonoDeflate = std::unique_ptr<z_stream, decltype(&deflateEnd)>;
using DonoInflate = std::unique_ptr<z_stream, decltype(&inflateEnd)>;

void Apontar(z_stream& fluxo, const QByteArray& entrada) {
    fluxo.next_in = reinterpret_cast<const Bytef*>(entrada.constData());
    fluxo.avail_in = static_cast<uInt>(entrada.size());
}
} // namespace

QByteArray ComprimirComZlib(const QByteArray& dados, int nivel, int bitsJanela, int nivelMemoria) {
    z_stream fluxo{};
    const int inicio =
        deflateInit2(&fluxo, nivel, Z_DEFLATED, bitsJanela, nivelMemoria, Z_DEFAULT_STRATEGY);
    EXPECT_EQ(inicio, Z_OK);
    if (inicio != Z_OK)
        return {};
    // Owned only after init succeeded, so deflateEnd runs exactly once on each later return.
    DonoDeflate dono(&fluxo, deflateEnd);
    // deflateBound is the largest output this input can need, so one Z_FINISH call must end the
    // stream; the buffer is then cut to total_out.
    QByteArray saida(static_cast<qsizetype>(deflateBound(&fluxo, dados.size())), '\0');
    Apontar(fluxo, dados);
    fluxo.next_out = reinterpret_cast<Bytef*>(saida.data());
    fluxo.avail_out = static_cast<uInt>(saida.size());
    EXPECT_EQ(deflate(&fluxo, Z_FINISH), Z_STREAM_END);
    saida.truncate(static_cast<qsizetype>(fluxo.total_out));
    return saida;
}

QByteArray DescomprimirComZlib(const QByteArray& fluxo, qsizetype tamanho) {
    // One spare byte, so that a longer result shows as a wrong length, not as Z_BUF_ERROR.
    QByteArray saida(tamanho + 1, '\0');
    uLongf produzidos = static_cast<uLongf>(saida.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(saida.data()), &produzidos,
                         reinterpret_cast<const Bytef*>(fluxo.constData()),
                         static_cast<uLong>(fluxo.size())),
              Z_OK);
    EXPECT_EQ(static_cast<qsizetype>(produzidos), tamanho);
    saida.truncate(static_cast<qsizetype>(produzidos));
    return saida;
}

QString MensagemDoZlib(const QByteArray& fluxo) {
    z_stream z{};
    // Window bits 15 expect a zlib header, so gzip or raw deflate input is rejected as a header
    // error.
    if (inflateInit2(&z, 15) != Z_OK) {
        ADD_FAILURE() << "inflateInit2";
        return {};
    }
    DonoInflate dono(&z, inflateEnd);
    Apontar(z, fluxo);
    QByteArray descarte(64 * 1024, '\0');
    int codigo = Z_OK;
    // The output goes into a 64 KiB scratch buffer that is refilled each round, until the first
    // code other than Z_OK.
    while (codigo == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(descarte.data());
        z.avail_out = static_cast<uInt>(descarte.size());
        codigo = inflate(&z, Z_NO_FLUSH);
    }
    // Z_STREAM_END means the stream was valid; Z_BUF_ERROR means the input ran out without zlib
    // rejecting anything.
    if (codigo == Z_STREAM_END || codigo == Z_BUF_ERROR) {
        ADD_FAILURE() << "zlib não rejeitou o fluxo (código " << codigo << ")";
        return {};
    }
    return QString::fromUtf8(z.msg != nullptr ? z.msg : zError(codigo));
}

} // namespace teste
