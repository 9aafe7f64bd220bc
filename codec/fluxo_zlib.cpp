#include "codec/fluxo_zlib_p.h"

#include "base/erros.h"

#include <utility>

namespace codec {

namespace {

// Half a read: the output of one read then often spans several buffers, so the loops that
// drain zlib run on every large file, not only on rare ones.
constexpr qsizetype TamanhoSaida = 64 * 1024;
constexpr int NivelSe = 9;
constexpr int BitsJanelaSe = 15;
constexpr int NivelMemoriaSe = 8;

// zlib leaves msg empty for some failures (Z_NEED_DICT, Z_MEM_ERROR); its code text then.
QString TextoZlib(const z_stream& fluxo, int codigo) {
    return QString::fromUtf8(fluxo.msg != nullptr ? fluxo.msg : zError(codigo));
}

void Apontar(z_stream& fluxo, QByteArrayView entrada) {
    fluxo.next_in = reinterpret_cast<const Bytef*>(entrada.data());
    fluxo.avail_in = static_cast<uInt>(entrada.size());
}

void Apontar(z_stream& fluxo, QByteArray& saida) {
    fluxo.next_out = reinterpret_cast<Bytef*>(saida.data());
    fluxo.avail_out = static_cast<uInt>(saida.size());
}

QByteArrayView Produzido(const z_stream& fluxo, const QByteArray& saida) {
    return QByteArrayView(saida.constData(), saida.size() - fluxo.avail_out);
}

} // namespace

Deflador::Deflador(const QString& origem, Saida saida)
    : buffer_(TamanhoSaida, Qt::Uninitialized), origem_(origem), saida_(std::move(saida)) {
    const int codigo = deflateInit2(&fluxo_, NivelSe, Z_DEFLATED, BitsJanelaSe, NivelMemoriaSe,
                                    Z_DEFAULT_STRATEGY);
    if (codigo != Z_OK)
        Falhar(codigo);
}

Deflador::~Deflador() {
    deflateEnd(&fluxo_);
}

void Deflador::Comprimir(QByteArrayView entrada) {
    const int descarga = entrada.isEmpty() ? Z_FINISH : Z_NO_FLUSH;
    Apontar(fluxo_, entrada);
    // A full output buffer may hide more pending output, so drain until it is not full.
    do {
        Apontar(fluxo_, buffer_);
        const int codigo = deflate(&fluxo_, descarga);
        if (codigo == Z_STREAM_ERROR)
            Falhar(codigo);
        saida_(Produzido(fluxo_, buffer_));
    } while (fluxo_.avail_out == 0);
}

void Deflador::Falhar(int codigo) const {
    throw ErroDaBiblioteca(
        Biblioteca::Zlib,
        QStringLiteral("Falha ao compactar \"%1\": %2").arg(origem_, TextoZlib(fluxo_, codigo)),
        codigo);
}

Inflador::Inflador(const QString& origem, Saida saida)
    : buffer_(TamanhoSaida, Qt::Uninitialized), origem_(origem), saida_(std::move(saida)) {
    const int codigo = inflateInit2(&fluxo_, BitsJanelaSe);
    if (codigo != Z_OK)
        Falhar(codigo);
}

Inflador::~Inflador() {
    inflateEnd(&fluxo_);
}

bool Inflador::Descomprimir(QByteArrayView entrada) {
    if (entrada.isEmpty())
        throw ErroDaBiblioteca(
            Biblioteca::Zlib,
            QStringLiteral("Falha ao descompactar \"%1\": o arquivo termina antes do fim do "
                           "fluxo zlib")
                .arg(origem_),
            Z_BUF_ERROR);
    Apontar(fluxo_, entrada);
    do {
        Apontar(fluxo_, buffer_);
        const int codigo = inflate(&fluxo_, Z_NO_FLUSH);
        // Z_BUF_ERROR only says this piece is used up; the next one goes on.
        if (codigo != Z_OK && codigo != Z_STREAM_END && codigo != Z_BUF_ERROR)
            Falhar(codigo);
        saida_(Produzido(fluxo_, buffer_));
        if (codigo == Z_STREAM_END)
            return true;
    } while (fluxo_.avail_out == 0);
    return false;
}

void Inflador::Falhar(int codigo) const {
    throw ErroDaBiblioteca(
        Biblioteca::Zlib,
        QStringLiteral("Falha ao descompactar \"%1\": %2").arg(origem_, TextoZlib(fluxo_, codigo)),
        codigo);
}

} // namespace codec
