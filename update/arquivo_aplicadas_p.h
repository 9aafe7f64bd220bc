#pragma once

#include "base/erros.h"
#include "codec/codec_se.h"
#include "update/tabela_versoes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <stdexcept>

// The applied-versions file: the version table as the last update run that downloaded anything
// read it, in our own small binary form (docs/arquivo_aplicadas.md), inside a .se stream.
// Plain functions of their arguments, any thread.

// The one set of limits of the reader and the writer: the writer refuses whatever the reader
// would refuse, so that a file the launcher writes always loads back.
namespace formato_aplicadas {
// Far above any real version table. A file past them is taken as corrupt: they keep a hostile
// file from making the reader allocate without bound.
constexpr quint32 kMaxCampos = 1024;
constexpr quint32 kMaxLinhas = 1'000'000;
constexpr quint16 kMaxBytesNome = 1024; // a field name, in UTF-8
// The whole binary form: what CarregarAplicadas inflates into memory at most.
constexpr qsizetype kMaxBytes = kLimiteDescompactacaoEmMemoria;
} // namespace formato_aplicadas

// Bytes that are not a valid applied-versions table. posicao() is the offset, in the inflated
// bytes, of the part found wrong; what() says what is wrong, where, and in which file. Told apart
// where the reader of the file adds the file's name to what the reader of bytes found.
class ErroFormatoAplicadas : public Erro {
public:
    ErroFormatoAplicadas(const QString& motivo, qsizetype posicao, const QString& caminho = {});

    const QString& motivo() const { return motivo_; }
    qsizetype posicao() const { return posicao_; }

private:
    QString motivo_;
    qsizetype posicao_;
};

// Throws std::invalid_argument, saying why, for a table the format cannot hold so that it
// reads back: a row whose width or value types do not match the fields (integer fields take
// qlonglong or int values, text fields QString, any field a null QVariant), duplicate field
// names, a limit of formato_aplicadas exceeded, the binary form included. Builds nothing.
void ExigirTabelaGravavel(const TabelaVersoes& tabela);

// The table in the binary form, exactly the bytes that go into "update.se" before compression.
// Throws what ExigirTabelaGravavel throws.
QByteArray SerializarTabela(const TabelaVersoes& tabela);

// The table held in `dados`; integers come back as qlonglong, texts as QString. Strict: throws
// ErroFormatoAplicadas for anything SerializarTabela would not have written.
TabelaVersoes LerTabela(QByteArrayView dados);

// The applied rows saved in the program folder. Throws ErroArquivo (no such file, unreadable)
// and ErroDaBiblioteca with zlib's code (not a complete zlib stream), and ErroFormatoAplicadas
// naming the file.
TabelaVersoes CarregarAplicadas(const QString& pastaPrograma);
