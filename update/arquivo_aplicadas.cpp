/*
 * Turns a version table into a compact little-endian binary form and reads that form back
 * strictly. Writing runs one template encoder, Codificar, over a Saida that either only counts
 * bytes, for the check, or also keeps them, for serialization, so both refuse exactly the same
 * tables. Reading goes through Leitor, which walks the bytes once and narrows its end to each
 * record while decoding that record's values; every failure throws ErroFormatoAplicadas with an
 * offset and the row and field being read. The layout is the signature, a quint16 format version,
 * the field count and fields, then the row count and length-prefixed rows. CarregarAplicadas
 * inflates the file into memory, reads it, and rethrows format errors with the file's path added.
 */
#include "update/arquivo_aplicadas_p.h"

#include "codec/codec_se.h"
#include "update/pasta_programa.h"

#include <QSet>
#include <QStringDecoder>
#include <QtEndian>

#include <limits>

using namespace formato_aplicadas;

namespace {

// Compared raw at offset 0 before any length is read, so data that does not start with it fails at
// position 0.
constexpr QByteArrayView kMagia("MVNAPLIC");
constexpr quint16 kVersaoFormato = 1;
// The byte before each value: a null value has no payload, an integer 8 bytes, a text a quint32
// length and then its UTF-8 bytes.
enum Marcador : quint8 { kNulo = 0, kInteiro = 1, kTexto = 2 };

// The smallest encodings of a field definition and of a value. Counts are checked against them
// before anything is allocated, so a lying count fails on the bytes it would need.
constexpr qsizetype kMenorCampo = 2 + 1 + 4;
// A null value is its marker byte alone.
constexpr qsizetype kMenorValor = 1;
// The quint32 that opens each record; it is not counted in the record's own length.
constexpr qsizetype kTamanhoComprimento = 4;

// Used only in messages; any type other than Inteiro is named as text.
QString NomeDoTipo(TipoCampo tipo) {
    return tipo == TipoCampo::Inteiro ? QStringLiteral("inteiro") : QStringLiteral("texto");
}

// ---- writing

[[noreturn]] void Recusar(const QString& motivo) {
    throw std::invalid_argument(
        QStringLiteral("Tabela de versões impossível de gravar: %1").arg(motivo).toStdString());
}

// Lengths are stored as quint32, so a larger size is refused here instead of being cut down by the
// cast.
quint32 Comprimento(qsizetype tamanho, const QString& oque) {
    if (tamanho > std::numeric_limits<quint32>::max())
        Recusar(QStringLiteral("%1 de %2 bytes").arg(oque).arg(tamanho));
    return static_cast<quint32>(tamanho);
}

// Where the encoding goes: a count of its bytes only (kGuardar false), or the bytes too. The
// check and the writer share one encoding, so they cannot disagree on what fits.
template <bool kGuardar> class Saida {
public:
    // Goes through Bytes so that every number also counts against the size limit.
    template <class T> void Numero(T valor) {
        char bytes[sizeof(T)];
        qToLittleEndian(valor, bytes);
        Bytes(QByteArrayView(bytes, sizeof(T)));
    }
    void Bytes(QByteArrayView bytes) {
        // Written as a subtraction so the sum cannot overflow; tamanho_ never passes kMaxBytes,
        // the most the reader accepts.
        if (bytes.size() > kMaxBytes - tamanho_)
            Recusar(QStringLiteral("mais de %1 bytes, o limite da leitura").arg(kMaxBytes));
        tamanho_ += bytes.size();
        if constexpr (kGuardar)
            dados_.append(bytes);
    }
    qsizetype Tamanho() const { return tamanho_; }
    // Overwrites a quint32 already written; the counting Saida has nothing to patch, since the
    // placeholder's four bytes were already counted.
    void Corrigir(qsizetype posicao, quint32 valor) {
        if constexpr (kGuardar)
            qToLittleEndian(valor, &dados_[posicao]);
    }
    // Rvalue-qualified: the bytes are moved out, leaving the Saida empty.
    QByteArray Resultado() && { return std::move(dados_); }

private:
    qsizetype tamanho_ = 0;
    QByteArray dados_;
};

// The same checks the reader makes in Campos and UmCampo: name size, known type, unique names; the
// quint32 count cast keeps its value because of the limit checked first.
template <class S> void GravarCampos(S& saida, const QList<Campo>& campos) {
    if (campos.size() > kMaxCampos)
        Recusar(
            QStringLiteral("%1 campos, acima do limite de %2").arg(campos.size()).arg(kMaxCampos));
    QSet<QString> nomes;
    saida.template Numero<quint32>(static_cast<quint32>(campos.size()));
    for (const Campo& campo : campos) {
        const QByteArray nome = campo.nome.toUtf8();
        if (nome.size() > kMaxBytesNome)
            Recusar(QStringLiteral("nome de campo com %1 bytes").arg(nome.size()));
        if (campo.tipo != TipoCampo::Inteiro && campo.tipo != TipoCampo::Texto)
            Recusar(QStringLiteral("campo \"%1\" de tipo desconhecido").arg(campo.nome));
        if (nomes.contains(campo.nome))
            Recusar(QStringLiteral("campo \"%1\" repetido").arg(campo.nome));
        nomes.insert(campo.nome);
        saida.template Numero<quint16>(static_cast<quint16>(nome.size()));
        saida.Bytes(nome);
        saida.template Numero<quint8>(static_cast<quint8>(campo.tipo));
        // Written as given; the reader accepts any qint32 here.
        saida.template Numero<qint32>(campo.tamanho);
    }
}

// A null is accepted in any field; otherwise the QVariant's type must match exactly, so a double
// in an integer field or a number in a text field is refused, not converted.
template <class S> void GravarValor(S& saida, const QVariant& valor, const Campo& campo) {
    if (valor.isNull()) {
        saida.template Numero<quint8>(kNulo);
        return;
    }
    const int tipo = valor.typeId();
    if (campo.tipo == TipoCampo::Inteiro &&
        (tipo == QMetaType::LongLong || tipo == QMetaType::Int)) {
        saida.template Numero<quint8>(kInteiro);
        saida.template Numero<qint64>(valor.toLongLong());
        return;
    }
    if (campo.tipo == TipoCampo::Texto && tipo == QMetaType::QString) {
        const QByteArray texto = valor.toString().toUtf8();
        saida.template Numero<quint8>(kTexto);
        saida.template Numero<quint32>(Comprimento(texto.size(), QStringLiteral("texto")));
        saida.Bytes(texto);
        return;
    }
    Recusar(QStringLiteral("valor do tipo %1 no campo %2 \"%3\"")
                .arg(QString::fromUtf8(valor.typeName()), NomeDoTipo(campo.tipo), campo.nome));
}

template <class S> void GravarLinha(S& saida, const Linha& linha, const QList<Campo>& campos) {
    if (linha.size() != campos.size())
        Recusar(QStringLiteral("linha com %1 valores para %2 campos")
                    .arg(linha.size())
                    .arg(campos.size()));
    // The record's start, kept so its length can be patched once its values are written.
    const qsizetype inicio = saida.Tamanho();
    saida.template Numero<quint32>(0); // the record's length, known once its values are written
    for (qsizetype i = 0; i < campos.size(); ++i)
        GravarValor(saida, linha[i], campos[i]);
    // For example, an integer value and a null value take 1+8 and 1 bytes, so 10 is patched over
    // the four zero bytes at inicio.
    const qsizetype tamanho = saida.Tamanho() - inicio - kTamanhoComprimento;
    saida.Corrigir(inicio, Comprimento(tamanho, QStringLiteral("registro")));
}

// Writes in the order Leitor::Tabela reads: signature, version, fields, row count, rows.
template <class S> void Codificar(S& saida, const TabelaVersoes& tabela) {
    if (tabela.linhas.size() > kMaxLinhas)
        Recusar(QStringLiteral("%1 linhas, acima do limite de %2")
                    .arg(tabela.linhas.size())
                    .arg(kMaxLinhas));
    saida.Bytes(kMagia);
    saida.template Numero<quint16>(kVersaoFormato);
    GravarCampos(saida, tabela.campos);
    saida.template Numero<quint32>(static_cast<quint32>(tabela.linhas.size()));
    for (const Linha& linha : tabela.linhas)
        GravarLinha(saida, linha, tabela.campos);
}

// ---- reading

// Walks the bytes once, front to back. Every read first checks what is left before the current
// limit (the end of the data, or of the record being read), so no length or count, however
// large, can make it read out of bounds or allocate more than the data could describe.
class Leitor {
public:
    // fim_ starts at the end of the whole data; UmaLinha narrows it to each record and restores it
    // afterwards.
    explicit Leitor(QByteArrayView dados) : dados_(dados), fim_(dados.size()) {}

    TabelaVersoes Tabela();

private:
    void Cabecalho();
    QList<Campo> Campos();
    Campo UmCampo();
    Linha UmaLinha(const QList<Campo>& campos);
    QVariant Valor(const Campo& campo);
    void ExigirTipo(const Campo& campo, TipoCampo tipo, qsizetype posicao) const;
    quint32 Contagem(const char* contagem, const char* oque, quint32 maximo,
                     qsizetype menorElemento);
    template <class T>
    QString Utf8ComComprimento(const char* comprimento, const char* oque,
                               qsizetype maximo = std::numeric_limits<T>::max());
    template <class T> T Numero(const char* oque);
    void Exigir(qsizetype bytes, const char* oque) const;
    [[noreturn]] void Falhar(const QString& motivo, qsizetype posicao) const;
    qsizetype Restante() const { return fim_ - posicao_; }

    QByteArrayView dados_;
    qsizetype posicao_ = 0;
    qsizetype fim_;
    qsizetype linha_ = 0; // 1-based while reading rows, for messages
    // The field whose value is being read; when set, the current limit is a record's end, which
    // Exigir and Falhar put in their messages.
    const Campo* campo_ = nullptr;
};

TabelaVersoes Leitor::Tabela() {
    // Data that is too large fails at offset kMaxBytes before anything is parsed.
    if (dados_.size() > kMaxBytes)
        Falhar(QStringLiteral("%1 bytes, acima do limite de %2").arg(dados_.size()).arg(kMaxBytes),
               kMaxBytes);
    Cabecalho();
    TabelaVersoes tabela;
    tabela.campos = Campos();
    // A row takes at least its length prefix and one marker per field: with 3 fields that is 7
    // bytes, so 1000 rows need 7000 bytes left before reserve runs.
    const qsizetype menorLinha = kTamanhoComprimento + tabela.campos.size() * kMenorValor;
    const quint32 linhas = Contagem("a contagem de linhas", "linhas", kMaxLinhas, menorLinha);
    tabela.linhas.reserve(linhas);
    // Counted from 1 so Falhar can name the row; reset afterwards so later errors name none.
    for (linha_ = 1; linha_ <= linhas; ++linha_)
        tabela.linhas.append(UmaLinha(tabela.campos));
    linha_ = 0;
    // Strict: any byte after the last row makes the data invalid.
    if (Restante() > 0)
        Falhar(QStringLiteral("%1 bytes sobrando após a última linha").arg(Restante()), posicao_);
    return tabela;
}

void Leitor::Cabecalho() {
    if (!dados_.startsWith(kMagia))
        Falhar(QStringLiteral("não começa pela assinatura \"%1\"").arg(QString::fromLatin1(kMagia)),
               0);
    posicao_ = kMagia.size();
    const qsizetype inicio = posicao_;
    // A different version fails at the offset of the version number, just after the signature.
    const quint16 versao = Numero<quint16>("a versão do formato");
    if (versao != kVersaoFormato)
        Falhar(QStringLiteral("versão de formato %1 desconhecida (esperada %2)")
                   .arg(versao)
                   .arg(kVersaoFormato),
               inicio);
}

QList<Campo> Leitor::Campos() {
    // A field takes at least 7 bytes: a 2-byte name length, a type byte and a 4-byte size.
    const quint32 quantos = Contagem("a contagem de campos", "campos", kMaxCampos, kMenorCampo);
    QList<Campo> campos;
    campos.reserve(quantos);
    QSet<QString> nomes;
    for (quint32 i = 0; i < quantos; ++i) {
        // Kept so a duplicate name is reported at the start of its second definition.
        const qsizetype inicio = posicao_;
        Campo campo = UmCampo();
        if (nomes.contains(campo.nome))
            Falhar(QStringLiteral("campo \"%1\" repetido").arg(campo.nome), inicio);
        nomes.insert(campo.nome);
        campos.append(std::move(campo));
    }
    return campos;
}

Campo Leitor::UmCampo() {
    Campo campo;
    campo.nome = Utf8ComComprimento<quint16>("o comprimento de um nome", "o nome de um campo",
                                             kMaxBytesNome);
    const qsizetype inicioTipo = posicao_;
    const quint8 tipo = Numero<quint8>("o tipo de um campo");
    // Checked as a byte before the cast, so no value outside the enum is ever stored in
    // campo.tipo.
    if (tipo != quint8(TipoCampo::Inteiro) && tipo != quint8(TipoCampo::Texto))
        Falhar(QStringLiteral("tipo de campo %1 desconhecido (campo \"%2\")")
                   .arg(int(tipo))
                   .arg(campo.nome),
               inicioTipo);
    campo.tipo = static_cast<TipoCampo>(tipo);
    campo.tamanho = Numero<qint32>("o tamanho de um campo");
    return campo;
}

Linha Leitor::UmaLinha(const QList<Campo>& campos) {
    const qsizetype inicio = posicao_;
    const quint32 tamanho = Numero<quint32>("o comprimento do registro");
    // The declared length must fit in what is left before it becomes the new limit.
    if (tamanho > Restante())
        Falhar(QStringLiteral("registro de %1 bytes, mas restam %2").arg(tamanho).arg(Restante()),
               inicio);
    const qsizetype fimDosDados = fim_;
    // From here a value cannot read past its record: a short read fails as "o registro acaba".
    fim_ = posicao_ + tamanho;
    Linha linha;
    linha.reserve(campos.size());
    for (const Campo& campo : campos) {
        campo_ = &campo;
        linha.append(Valor(campo));
    }
    campo_ = nullptr;
    // Values must fill the record exactly: declaring 12 bytes with values that use 10 fails, and
    // the message reports 10.
    if (posicao_ != fim_)
        Falhar(QStringLiteral("registro declara %1 bytes, mas seus valores ocupam %2")
                   .arg(tamanho)
                   .arg(posicao_ - inicio - kTamanhoComprimento),
               inicio);
    fim_ = fimDosDados;
    return linha;
}

QVariant Leitor::Valor(const Campo& campo) {
    const qsizetype inicio = posicao_;
    const quint8 marcador = Numero<quint8>("o marcador de um valor");
    // The marker must match the field's type; a null marker is accepted in any field.
    switch (marcador) {
    case kNulo:
        return {};
    case kInteiro:
        ExigirTipo(campo, TipoCampo::Inteiro, inicio);
        // Always returned as qlonglong, whether an int or a qlonglong was written.
        return QVariant::fromValue(static_cast<qlonglong>(Numero<qint64>("um inteiro")));
    case kTexto:
        ExigirTipo(campo, TipoCampo::Texto, inicio);
        return Utf8ComComprimento<quint32>("o comprimento de um texto", "um texto");
    default:
        // Falhar never returns, so the switch needs no return after it.
        Falhar(QStringLiteral("marcador de valor %1 desconhecido").arg(int(marcador)), inicio);
    }
}

void Leitor::ExigirTipo(const Campo& campo, TipoCampo tipo, qsizetype posicao) const {
    if (campo.tipo != tipo)
        Falhar(
            QStringLiteral("valor %1 num campo %2").arg(NomeDoTipo(tipo), NomeDoTipo(campo.tipo)),
            posicao);
}

quint32 Leitor::Contagem(const char* contagem, const char* oque, quint32 maximo,
                         qsizetype menorElemento) {
    const qsizetype inicio = posicao_;
    const quint32 quantos = Numero<quint32>(contagem);
    if (quantos > maximo)
        Falhar(QStringLiteral("%1 %2, acima do limite de %3")
                   .arg(quantos)
                   .arg(QString::fromUtf8(oque))
                   .arg(maximo),
               inicio);
    // The smallest size of one element times the count must fit in what is left, so a huge count
    // fails before any reserve.
    if (quantos * menorElemento > Restante())
        Falhar(QStringLiteral("%1 %2 não cabem nos %3 bytes restantes")
                   .arg(quantos)
                   .arg(QString::fromUtf8(oque))
                   .arg(Restante()),
               inicio);
    return quantos;
}

template <class T>
QString Leitor::Utf8ComComprimento(const char* comprimento, const char* oque, qsizetype maximo) {
    const qsizetype inicio = posicao_;
    const T tamanho = Numero<T>(comprimento);
    // Names are limited to kMaxBytesNome; for texts the default limit is the type's maximum, so
    // only the remaining-bytes check that follows applies.
    if (tamanho > maximo)
        Falhar(QStringLiteral("%1 com %2 bytes, acima do limite de %3")
                   .arg(QString::fromUtf8(oque))
                   .arg(tamanho)
                   .arg(maximo),
               inicio);
    if (tamanho > Restante())
        Falhar(QStringLiteral("%1 com %2 bytes, mas restam %3")
                   .arg(QString::fromUtf8(oque))
                   .arg(tamanho)
                   .arg(Restante()),
               inicio);
    // Stateless: a sequence cut at the end is an error, not state kept for a next call. The
    // initial byte order mark is kept: it is part of the text, and dropping it would change
    // what is written back.
    QStringDecoder decodificador(QStringDecoder::Utf8,
                                 QStringConverter::Flag::Stateless |
                                     QStringConverter::Flag::ConvertInitialBom);
    // The slice lies within the data because of the remaining-bytes check above.
    QString texto = decodificador(dados_.sliced(posicao_, tamanho));
    if (decodificador.hasError())
        Falhar(QStringLiteral("%1 que não é UTF-8 válido").arg(QString::fromUtf8(oque)), posicao_);
    posicao_ += tamanho;
    return texto;
}

template <class T> T Leitor::Numero(const char* oque) {
    Exigir(sizeof(T), oque);
    // Exigir has made sure sizeof(T) bytes are available at posicao_.
    const T valor = qFromLittleEndian<T>(dados_.data() + posicao_);
    posicao_ += sizeof(T);
    return valor;
}

void Leitor::Exigir(qsizetype bytes, const char* oque) const {
    if (bytes <= Restante())
        return;
    // Says which limit was hit: a record's end while a value is read, otherwise the end of the
    // data.
    const QString onde =
        campo_ ? QStringLiteral("o registro acaba") : QStringLiteral("os dados acabam");
    Falhar(QStringLiteral("%1 sem %2").arg(onde, QString::fromUtf8(oque)), posicao_);
}

void Leitor::Falhar(const QString& motivo, qsizetype posicao) const {
    QString contexto;
    // Adds context such as " (linha 3, campo "versao")" while a value is read, or only the row
    // while a record's length is read.
    if (linha_ > 0 && campo_)
        contexto = QStringLiteral(" (linha %1, campo \"%2\")").arg(linha_).arg(campo_->nome);
    else if (linha_ > 0)
        contexto = QStringLiteral(" (linha %1)").arg(linha_);
    throw ErroFormatoAplicadas(motivo + contexto, posicao);
}

QString Mensagem(const QString& motivo, qsizetype posicao, const QString& caminho) {
    // The file's name is quoted only when given; LerTabela alone has none to give.
    const QString arquivo = caminho.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(caminho);
    return QStringLiteral("Arquivo de versões aplicadas%1 inválido na posição %2: %3")
        .arg(arquivo)
        .arg(posicao)
        .arg(motivo);
}

} // namespace

ErroFormatoAplicadas::ErroFormatoAplicadas(const QString& motivo, qsizetype posicao,
                                           const QString& caminho)
    : Erro(Mensagem(motivo, posicao, caminho)), motivo_(motivo), posicao_(posicao) {}

void ExigirTabelaGravavel(const TabelaVersoes& tabela) {
    // Counting only: runs every check and limit of SerializarTabela without keeping any bytes.
    Saida<false> medida;
    Codificar(medida, tabela);
}

QByteArray SerializarTabela(const TabelaVersoes& tabela) {
    Saida<true> saida;
    Codificar(saida, tabela);
    return std::move(saida).Resultado();
}

TabelaVersoes LerTabela(QByteArrayView dados) {
    return Leitor(dados).Tabela();
}

TabelaVersoes CarregarAplicadas(const QString& pastaPrograma) {
    const QString caminho = CaminhoAplicadas(pastaPrograma);
    // Inflation is bounded by kMaxBytes; its errors pass through unchanged and are not wrapped
    // below.
    const QByteArray dados = DescompactarParaMemoria(caminho, kMaxBytes);
    try {
        return LerTabela(dados);
    } catch (const ErroFormatoAplicadas& erro) {
        // Rethrown with the path added, keeping the same reason and offset.
        throw ErroFormatoAplicadas(erro.motivo(), erro.posicao(), caminho);
    }
}
