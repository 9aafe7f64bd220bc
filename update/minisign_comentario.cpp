/*
 * Builds and checks the signed trusted comment. ComentarioDaLinha writes the JSON by hand so the
 * keys keep a fixed order, with each text escaped by Qt's JSON writer. LerComentario accepts any
 * object that has those keys and turns it into a ComentarioConfiavel. ConferirLinha and
 * ConferirTamanho then compare that with a version row and a file size, throwing Erro at the first
 * mismatch.
 */
#include "update/minisign_comentario.h"

#include "base/erros.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <array>

namespace minisign {

namespace {

const QString kArquivo = QStringLiteral("arquivo");
const QString kVersao = QStringLiteral("versao");
const QString kPath = QStringLiteral("path");
const QString kDiretorio = QStringLiteral("diretorio");
const QString kTamanho = QStringLiteral("tamanho");

// A JSON number holds every whole number up to 2^53 exactly.
constexpr qint64 kMaiorNumeroExato = qint64{1} << 53;

// Qt's own escaping of a JSON string, or null; QJsonObject would sort the keys.
QByteArray Json(const QString& texto) {
    // Only a null QString becomes null. An empty text stays the string "", which keeps the two
    // apart for ConferirLinha.
    if (texto.isNull())
        return QByteArrayLiteral("null");
    const QByteArray lista = QJsonDocument(QJsonArray{texto}).toJson(QJsonDocument::Compact);
    // The compact array is ["…"], so dropping its first and last byte leaves the quoted, escaped
    // string. For example, a"b gives ["a\"b"] and then "a\"b".
    return lista.sliced(1, lista.size() - 2);
}

[[noreturn]] void RecusarComentario(const QString& motivo) {
    throw Erro(QStringLiteral("Comentário confiável da assinatura inválido: ") + motivo);
}

std::optional<QString> Texto(const QJsonObject& objeto, const QString& chave) {
    const QJsonValue valor = objeto.value(chave);
    // JSON null is a valid value, while a missing key (undefined) or a value of another type is
    // refused below.
    if (valor.isNull())
        return std::nullopt;
    if (!valor.isString())
        RecusarComentario(valor.isUndefined()
                              ? QStringLiteral("falta \"%1\"").arg(chave)
                              : QStringLiteral("\"%1\" não é texto nem null").arg(chave));
    return valor.toString();
}

qint64 Tamanho(const QJsonObject& objeto) {
    const QJsonValue valor = objeto.value(kTamanho);
    if (valor.isUndefined())
        RecusarComentario(QStringLiteral("falta \"%1\"").arg(kTamanho));
    // toInteger returns the default of -1 for a number that is not whole, so 1.5 is refused, as is
    // any negative number or one above 2^53.
    const qint64 tamanho = valor.isDouble() ? valor.toInteger(-1) : -1;
    if (tamanho < 0 || tamanho > kMaiorNumeroExato)
        RecusarComentario(QStringLiteral("\"%1\" não é um número inteiro de bytes").arg(kTamanho));
    return tamanho;
}

QString Descrever(const std::optional<QString>& valor) {
    return valor ? u'"' + *valor + u'"' : QStringLiteral("null");
}

void ConferirCampo(const QString& nome, const std::optional<QString>& assinado,
                   const QString& daLinha) {
    // A null row field becomes nullopt, so a signed "" does not match a null field, and a signed
    // null does not match "".
    const std::optional<QString> linha =
        daLinha.isNull() ? std::nullopt : std::optional<QString>(daLinha);
    if (assinado != linha)
        throw Erro(QStringLiteral("A assinatura é de outra linha de versão: %1 %2 assinado, %3 na "
                                  "tabela de versões")
                       .arg(nome, Descrever(assinado), Descrever(linha)));
}

} // namespace

QByteArray ComentarioDaLinha(const LinhaVersao& linha, qint64 tamanho) {
    const std::array<std::pair<const QString*, const QString*>, 4> campos{{
        {&kArquivo, &linha.arquivo()},
        {&kVersao, &linha.versao()},
        {&kPath, &linha.path()},
        {&kDiretorio, &linha.diretorio()},
    }};
    QByteArray json("{");
    for (const auto& [nome, valor] : campos)
        json += Json(*nome) + ':' + Json(*valor) + ',';
    // The size is written as a bare integer, with no quotes, so Tamanho reads it back as a number.
    return json + Json(kTamanho) + ':' + QByteArray::number(tamanho) + '}';
}

ComentarioConfiavel LerComentario(QByteArrayView texto) {
    QJsonParseError erro{};
    const QJsonDocument documento = QJsonDocument::fromJson(texto.toByteArray(), &erro);
    if (erro.error != QJsonParseError::NoError)
        RecusarComentario(QStringLiteral("não é JSON (%1)").arg(erro.errorString()));
    if (!documento.isObject())
        RecusarComentario(QStringLiteral("não é um objeto JSON"));
    const QJsonObject objeto = documento.object();
    return {Texto(objeto, kArquivo), Texto(objeto, kVersao), Texto(objeto, kPath),
            Texto(objeto, kDiretorio), Tamanho(objeto)};
}

void ConferirLinha(const ComentarioConfiavel& comentario, const LinhaVersao& linha) {
    ConferirCampo(kArquivo, comentario.arquivo, linha.arquivo());
    ConferirCampo(kVersao, comentario.versao, linha.versao());
    ConferirCampo(kPath, comentario.path, linha.path());
    ConferirCampo(kDiretorio, comentario.diretorio, linha.diretorio());
}

void ConferirTamanho(const ComentarioConfiavel& comentario, qint64 tamanho) {
    if (tamanho != comentario.tamanho)
        throw Erro(QStringLiteral("O arquivo tem %1 bytes, e a assinatura é de um arquivo de %2")
                       .arg(tamanho)
                       .arg(comentario.tamanho));
}

} // namespace minisign
