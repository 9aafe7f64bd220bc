/*
 * Builds zip archives in memory with libzip and derives damaged or reshaped copies by editing
 * their bytes. CriarZip writes each entry through Adicionar into a buffer source that outlives the
 * archive, then reads the result back with LerFonte. The other functions take such bytes and
 * locate headers by signature: Ocorrencia finds a local or central header, and Fim finds the end
 * record. Numero and Bytes read and write the format's little-endian integers. ComComentario and
 * EmZip64 need an archive without a comment, as CriarZip makes it.
 */
#include "tests/support/construtor_zip.h"

#include <gtest/gtest.h>
#include <memory>
#include <zip.h>

namespace teste {

namespace {

struct LiberarFonte {
    void operator()(zip_source_t* fonte) const { zip_source_free(fonte); }
};
using Fonte = std::unique_ptr<zip_source_t, LiberarFonte>;

bool Adicionar(zip_t* zip, const EntradaTeste& entrada) {
    const bool bruto = !entrada.nomeBruto.isEmpty();
    // Raw names go in as CP437 so that libzip leaves the UTF-8 flag off and stores the bytes
    // unchanged.
    const QByteArray nome = bruto ? entrada.nomeBruto : entrada.nome.toUtf8();
    // libzip stores CP437 names as given and leaves the UTF-8 flag off.
    const zip_flags_t codificacao = bruto ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_UTF_8;
    // A folder entry gets only its name, with no data, compression, attributes, time or password.
    if (nome.endsWith('/'))
        return zip_dir_add(zip, nome.constData(), codificacao) >= 0;
    // The source does not own the bytes. They live in `entradas`, which the caller holds until
    // zip_close has read them.
    zip_source_t* dados = zip_source_buffer(zip, entrada.conteudo.constData(),
                                            static_cast<zip_uint64_t>(entrada.conteudo.size()), 0);
    const zip_int64_t indice = dados ? zip_file_add(zip, nome.constData(), dados, codificacao) : -1;
    // When zip_file_add fails, the source is still ours to free.
    if (indice < 0) {
        zip_source_free(dados);
        return false;
    }
    const auto i = static_cast<zip_uint64_t>(indice);
    // A Unix mode goes in the upper 16 bits with the regular-file type added: 0755 gives (0100755
    // << 16) = 0x81ED0000. Otherwise the low byte holds a DOS attribute, with 0x01 marking the
    // entry read-only.
    const zip_uint32_t atributos = entrada.modoUnix ? (*entrada.modoUnix | 0100000u) << 16
                                                    : (entrada.somenteLeituraDos ? 0x01u : 0x20u);
    // The && chain stops at the first failing libzip call and skips the rest.
    bool certo = zip_set_file_compression(
                     zip, i, entrada.comprimida ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) == 0 &&
                 zip_file_set_external_attributes(
                     zip, i, 0, entrada.modoUnix ? ZIP_OPSYS_UNIX : ZIP_OPSYS_DOS, atributos) == 0;
    if (entrada.data != 0)
        certo = certo && zip_file_set_mtime(zip, i, static_cast<time_t>(entrada.data), 0) == 0;
    if (!entrada.senha.isEmpty())
        certo = certo &&
                zip_file_set_encryption(zip, i, ZIP_EM_TRAD_PKWARE, entrada.senha.constData()) == 0;
    return certo;
}

// Reads the whole finished archive: the source's stat gives its size, and one read fills a buffer
// of that size.
QByteArray LerFonte(zip_source_t* fonte) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(fonte, &stat) != 0 || zip_source_open(fonte) != 0) {
        ADD_FAILURE() << "libzip: " << zip_error_strerror(zip_source_error(fonte));
        return {};
    }
    QByteArray bytes(static_cast<qsizetype>(stat.size), '\0');
    const zip_int64_t lidos = zip_source_read(fonte, bytes.data(), stat.size);
    zip_source_close(fonte);
    EXPECT_EQ(lidos, static_cast<zip_int64_t>(stat.size));
    return bytes;
}

// Sizes of the fixed parts of the end record without a comment and of a central record.
constexpr qsizetype kFim = 22;
constexpr qsizetype kCentral = 46;

// Reads `bytes` little-endian bytes from `posicao`: 0x34 0x12 gives 0x1234.
quint64 Numero(const QByteArray& dados, qsizetype posicao, int bytes) {
    quint64 valor = 0;
    for (int i = bytes - 1; i >= 0; --i)
        valor = valor << 8 | static_cast<quint8>(dados[posicao + i]);
    return valor;
}

// `valor` in `bytes` little-endian bytes.
QByteArray Bytes(quint64 valor, int bytes) {
    QByteArray dados;
    for (int i = 0; i < bytes; ++i)
        dados.append(static_cast<char>((valor >> (8 * i)) & 0xff));
    return dados;
}

// The end record of an archive without a comment.
qsizetype Fim(const QByteArray& zip) {
    const qsizetype fim = zip.size() - kFim;
    EXPECT_TRUE(fim >= 0 && zip.mid(fim, 4) == QByteArray("PK\x05\x06", 4));
    return fim;
}

// A central record with its local header's position moved into a zip64 extra field.
QByteArray RegistroZip64(QByteArray registro) {
    // The name length is at offset 28 and the extra length at 30. The new field goes after both,
    // before the record's comment.
    const qsizetype nome = static_cast<qsizetype>(Numero(registro, 28, 2));
    const qsizetype extra = static_cast<qsizetype>(Numero(registro, 30, 2));
    // Zip64 extra field: tag 1, size 8, then the old 4-byte local-header position widened to 8
    // bytes. Position 0x1234 gives 01 00 08 00 34 12 00 00 00 00 00 00.
    registro.insert(kCentral + nome + extra,
                    Bytes(1, 2) + Bytes(8, 2) + registro.mid(42, 4) + Bytes(0, 4));
    // The extra field grew by 12 bytes, 4 of header and 8 of position. The position field now only
    // points to it through 0xFFFFFFFF.
    registro.replace(30, 2, Bytes(static_cast<quint64>(extra) + 12, 2));
    registro.replace(42, 4, Bytes(0xFFFFFFFF, 4));
    return registro;
}

// Returns the position of occurrence `indice` (from 0) of the signature, or -1 when there are
// fewer.
qsizetype Ocorrencia(const QByteArray& zip, const QByteArray& assinatura, int indice) {
    qsizetype posicao = -1;
    for (int i = 0; i <= indice; ++i) {
        posicao = zip.indexOf(assinatura, posicao + 1);
        if (posicao < 0)
            break;
    }
    return posicao;
}

} // namespace

QByteArray CriarZip(const QList<EntradaTeste>& entradas) {
    zip_error_t erro;
    zip_error_init(&erro);
    const Fonte fonte(zip_source_buffer_create(nullptr, 0, 0, &erro));
    // This raises the source's reference count, so zip_close leaves the buffer alive for LerFonte.
    // The unique_ptr drops the last reference on return.
    zip_source_keep(fonte.get()); // zip_close would free it along with the archive
    zip_t* zip = zip_open_from_source(fonte.get(), ZIP_TRUNCATE, &erro);
    if (!zip) {
        ADD_FAILURE() << "libzip: " << zip_error_strerror(&erro);
        zip_error_fini(&erro);
        return {};
    }
    for (const EntradaTeste& entrada : entradas)
        if (!Adicionar(zip, entrada)) {
            ADD_FAILURE() << "libzip: " << zip_strerror(zip);
            zip_discard(zip);
            return {};
        }
    // A failed close leaves the archive open, so it is discarded.
    if (zip_close(zip) != 0) {
        ADD_FAILURE() << "libzip: " << zip_strerror(zip);
        zip_discard(zip);
        return {};
    }
    return LerFonte(fonte.get());
}

QByteArray EstragarConteudo(QByteArray zip, const QByteArray& trecho) {
    const qsizetype posicao = zip.indexOf(trecho);
    EXPECT_GE(posicao, 0);
    EXPECT_EQ(zip.indexOf(trecho, posicao + 1), -1);
    if (posicao >= 0)
        zip[posicao] = static_cast<char>(zip[posicao] ^ 0x01);
    return zip;
}

QByteArray EstragarCabecalhoLocal(QByteArray zip, int indice) {
    const qsizetype posicao = Ocorrencia(zip, QByteArray("PK\x03\x04", 4), indice);
    EXPECT_GE(posicao, 0);
    // The fourth signature byte changes from 0x04 to 0x07.
    if (posicao >= 0)
        zip[posicao + 3] = '\x07';
    return zip;
}

QByteArray EstragarFluxo(QByteArray zip, int indice) {
    const qsizetype cabecalho = Ocorrencia(zip, QByteArray("PK\x03\x04", 4), indice);
    EXPECT_GE(cabecalho, 0);
    if (cabecalho < 0)
        return zip;
    const auto u16 = [&](qsizetype p) {
        return static_cast<quint8>(zip[p]) | static_cast<quint8>(zip[p + 1]) << 8;
    };
    // The data begins after the local header's 30 fixed bytes, its name and its extra field, whose
    // lengths sit at offsets 26 and 28. With a 5-byte name and no extra, that is 35 bytes in, and
    // bytes 51 to 74 from the signature become 0xff.
    const qsizetype dados = cabecalho + 30 + u16(cabecalho + 26) + u16(cabecalho + 28);
    zip.replace(dados + 16, 24, QByteArray(24, '\xff'));
    return zip;
}

QByteArray TrocarMetodo(QByteArray zip, int indice, quint16 metodo) {
    const auto trocar = [&](const QByteArray& assinatura, qsizetype deslocamento) {
        const qsizetype p = Ocorrencia(zip, assinatura, indice);
        EXPECT_GE(p, 0);
        if (p < 0)
            return;
        zip[p + deslocamento] = static_cast<char>(metodo & 0xff);
        zip[p + deslocamento + 1] = static_cast<char>(metodo >> 8);
    };
    // The method field sits at offset 8 in a local header and 10 in a central one. For example, 99
    // is written as 63 00.
    trocar(QByteArray("PK\x03\x04", 4), 8);
    trocar(QByteArray("PK\x01\x02", 4), 10);
    return zip;
}

QByteArray Sobrescrever(QByteArray zip, Cabecalho cabecalho, int indice, qsizetype deslocamento,
                        const QByteArray& bytes) {
    const QByteArray assinatura =
        cabecalho == Cabecalho::Local ? QByteArray("PK\x03\x04", 4) : QByteArray("PK\x01\x02", 4);
    const qsizetype p = Ocorrencia(zip, assinatura, indice);
    EXPECT_GE(p, 0);
    // Replacing with as many bytes as removed keeps the archive's length.
    if (p >= 0)
        zip.replace(p + deslocamento, bytes.size(), bytes);
    return zip;
}

QByteArray ComComentario(QByteArray zip, const QByteArray& comentario) {
    const qsizetype fim = Fim(zip);
    // The comment length sits in the last two bytes of the end record. The comment itself follows
    // that record.
    zip.replace(fim + 20, 2, Bytes(static_cast<quint64>(comentario.size()), 2));
    return zip + comentario;
}

QByteArray EmZip64(const QByteArray& zip) {
    const qsizetype fim = Fim(zip);
    // The end record holds the total entry count at offset 10 and the central directory's position
    // at 16.
    const quint64 entradas = Numero(zip, fim + 10, 2);
    const auto inicio = static_cast<qsizetype>(Numero(zip, fim + 16, 4));
    QByteArray central;
    // Each central record is its fixed part plus the name, extra and comment lengths from offsets
    // 28, 30 and 32. The local headers before `inicio` are kept byte for byte.
    for (qsizetype p = inicio; p < fim;) {
        const auto tamanho = static_cast<qsizetype>(
            kCentral + Numero(zip, p + 28, 2) + Numero(zip, p + 30, 2) + Numero(zip, p + 32, 2));
        central += RegistroZip64(zip.mid(p, tamanho));
        p += tamanho;
    }
    QByteArray resultado = zip.left(inicio) + central;
    const auto fim64 = static_cast<quint64>(resultado.size());
    // Zip64 end record: its remaining size 44, both versions 45, both disk numbers 0, the entry
    // counts, then the directory's size and position.
    resultado += QByteArray("PK\x06\x06", 4) + Bytes(44, 8) + Bytes(45, 2) + Bytes(45, 2) +
                 Bytes(0, 4) + Bytes(0, 4) + Bytes(entradas, 8) + Bytes(entradas, 8) +
                 Bytes(static_cast<quint64>(central.size()), 8) +
                 Bytes(static_cast<quint64>(inicio), 8);
    // The locator points to the zip64 end record, which starts where the rewritten directory ends,
    // and declares one disk.
    resultado += QByteArray("PK\x06\x07", 4) + Bytes(0, 4) + Bytes(fim64, 8) + Bytes(1, 4);
    // The classic end record keeps disk numbers 0 but saturates counts, size and position, so
    // readers take them from the zip64 record.
    resultado += QByteArray("PK\x05\x06", 4) + Bytes(0, 4) + Bytes(0xFFFF, 2) + Bytes(0xFFFF, 2) +
                 Bytes(0xFFFFFFFF, 4) + Bytes(0xFFFFFFFF, 4) + Bytes(0, 2);
    return resultado;
}

} // namespace teste
