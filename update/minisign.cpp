/*
 * Parses minisign public keys and .minisig files into fixed-size byte arrays, and checks a file
 * against them with libsodium. The file is hashed with streaming BLAKE2b through CalculoResumo or
 * ResumoDoArquivo. The signature's key id then picks one of the trusted keys, the Ed25519
 * signature is checked over the hash, and finally the global signature is checked over the
 * signature bytes followed by the trusted comment. Every malformed or non-matching input ends in
 * an Erro naming its reason. Base64, line splitting and id formatting come from the detalhe
 * helpers.
 */
#include "update/minisign.h"

#include "base/erros.h"
#include "base/fluxo_arquivo.h"
#include "update/minisign_p.h"

#include <QRegularExpression>

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace minisign {

using namespace detalhe;

namespace {

// A decoded key line is the algorithm tag, then the key id, then the key itself, so its length
// must equal exactly this sum. A signature line has the Ed25519 signature in the key's place.
constexpr std::size_t kBytesLinhaChave = kBytesAlgoritmo + kBytesId + kBytesChave;
constexpr std::size_t kBytesLinhaAssinatura = kBytesAlgoritmo + kBytesId + kBytesAssinaturaEd;

// These are the first two bytes, the algorithm tag. Every caller checks the decoded length first,
// so first(2) never reads past the end.
QByteArrayView Algoritmo(const QByteArray& bytes) {
    return QByteArrayView(bytes).first(2);
}

const unsigned char* Bytes(const QByteArray& dados, std::size_t desde) {
    return reinterpret_cast<const unsigned char*>(dados.constData()) + desde;
}

[[noreturn]] void RecusarAssinatura(const QString& motivo) {
    throw Erro(QStringLiteral("Arquivo de assinatura inválido: ") + motivo);
}

// The length is checked before the tag is read. The legacy "Ed" tag gets its own message, telling
// the publisher to sign again, rather than falling into the unknown-algorithm case.
QByteArray LinhaAssinatura(QByteArrayView linha) {
    const QByteArray bytes = DeBase64(linha, QStringLiteral("a linha da assinatura"));
    if (static_cast<std::size_t>(bytes.size()) != kBytesLinhaAssinatura)
        RecusarAssinatura(QStringLiteral("a linha da assinatura tem %1 bytes, e não %2")
                              .arg(bytes.size())
                              .arg(kBytesLinhaAssinatura));
    if (Algoritmo(bytes) == kAlgoritmoEd)
        RecusarAssinatura(QStringLiteral(
            "assinatura no formato antigo do minisign (algoritmo \"Ed\", o arquivo inteiro "
            "assinado), que não é aceito: assine de novo sem a opção -l"));
    if (Algoritmo(bytes) != kAlgoritmoResumo)
        RecusarAssinatura(QStringLiteral("algoritmo de assinatura desconhecido (bytes %1)")
                              .arg(QString::fromLatin1(Algoritmo(bytes).toByteArray().toHex())));
    return bytes;
}

QString TextoIds(const QList<ChavePublica>& chaves) {
    QStringList ids;
    for (const ChavePublica& chave : chaves)
        ids.append(chave.IdTexto());
    return ids.isEmpty() ? QStringLiteral("nenhuma") : ids.join(QStringLiteral(", "));
}

// Picks the trusted key whose id equals the signature's id; with two trusted keys, as while a key
// is being replaced, either may match. When none matches, the error lists the signature's id and
// every trusted id, or "nenhuma" for an empty list.
const ChavePublica& ChaveDaAssinatura(const Assinatura& assinatura,
                                      const QList<ChavePublica>& confiaveis) {
    const auto chave = std::find_if(confiaveis.begin(), confiaveis.end(),
                                    [&](const ChavePublica& c) { return c.id == assinatura.id; });
    if (chave == confiaveis.end())
        throw Erro(QStringLiteral("O arquivo foi assinado com outra chave (%1), e não com a chave "
                                  "confiável do publicador (%2)")
                       .arg(TextoId(assinatura.id.data()), TextoIds(confiaveis)));
    return *chave;
}

} // namespace

QString ChavePublica::IdTexto() const {
    return TextoId(id.data());
}

QString ChavePublica::Texto() const {
    // Rebuilds the .pub line in the layout LerChavePublica reads: the Ed tag, then the id, then
    // the key, all encoded as base64.
    QByteArray bytes(kAlgoritmoEd, kBytesAlgoritmo);
    bytes.append(reinterpret_cast<const char*>(id.data()), id.size());
    bytes.append(reinterpret_cast<const char*>(chave.data()), chave.size());
    return QString::fromLatin1(ParaBase64(bytes));
}

ChavePublica LerChavePublica(QStringView texto) {
    // Surrounding blanks are trimmed, and the quoted line goes into every error message so a bad
    // key can be told apart from the others.
    const QString linha = texto.trimmed().toString();
    const QString oque = QStringLiteral("Chave pública minisign \"%1\"").arg(linha);
    const QByteArray bytes = DeBase64(linha.toLatin1(), oque);
    if (static_cast<std::size_t>(bytes.size()) != kBytesLinhaChave)
        throw Erro(QStringLiteral("%1: tem %2 bytes, e não %3")
                       .arg(oque)
                       .arg(bytes.size())
                       .arg(kBytesLinhaChave));
    if (Algoritmo(bytes) != kAlgoritmoEd)
        throw Erro(QStringLiteral("%1: o algoritmo não é Ed25519 (\"Ed\")").arg(oque));
    ChavePublica chave;
    std::memcpy(chave.id.data(), Bytes(bytes, kBytesAlgoritmo), kBytesId);
    std::memcpy(chave.chave.data(), Bytes(bytes, kBytesAlgoritmo + kBytesId), kBytesChave);
    return chave;
}

QList<ChavePublica> LerChavesPublicas(QStringView texto) {
    QList<ChavePublica> chaves;
    // Splitting on runs of whitespace and skipping empty parts means a blank text yields no keys.
    // A single malformed key throws and aborts the whole list.
    static const QRegularExpression brancos(QStringLiteral("\\s+"));
    for (const QString& linha : texto.toString().split(brancos, Qt::SkipEmptyParts))
        chaves.append(LerChavePublica(linha));
    return chaves;
}

Assinatura LerAssinatura(QByteArrayView conteudo) {
    // The size limit is checked before any splitting or decoding.
    if (conteudo.size() > kTamanhoMaximoAssinatura)
        RecusarAssinatura(QStringLiteral("tem %1 bytes, mais que o limite de %2")
                              .arg(conteudo.size())
                              .arg(kTamanhoMaximoAssinatura));
    const QList<QByteArrayView> linhas = Linhas(conteudo);
    // There must be exactly four lines, in order: the untrusted comment, the signature, the
    // trusted comment and the global signature.
    if (linhas.size() != 4)
        RecusarAssinatura(QStringLiteral("tem %1 linhas, e não 4").arg(linhas.size()));
    if (!linhas[0].startsWith(kPrefixoNaoConfiavel))
        RecusarAssinatura(QStringLiteral("a 1ª linha não começa com \"%1\"")
                              .arg(QLatin1StringView(kPrefixoNaoConfiavel)));
    if (!linhas[2].startsWith(kPrefixoConfiavel))
        RecusarAssinatura(QStringLiteral("a 3ª linha não começa com \"%1\"")
                              .arg(QLatin1StringView(kPrefixoConfiavel)));
    const QByteArray principal = LinhaAssinatura(linhas[1]);
    const QByteArray global = DeBase64(linhas[3], QStringLiteral("a assinatura global"));
    if (static_cast<std::size_t>(global.size()) != kBytesAssinaturaEd)
        RecusarAssinatura(QStringLiteral("a assinatura global tem %1 bytes, e não %2")
                              .arg(global.size())
                              .arg(kBytesAssinaturaEd));
    Assinatura assinatura;
    std::memcpy(assinatura.id.data(), Bytes(principal, kBytesAlgoritmo), kBytesId);
    std::memcpy(assinatura.assinatura.data(), Bytes(principal, kBytesAlgoritmo + kBytesId),
                kBytesAssinaturaEd);
    // The trusted comment keeps the bytes exactly as read after the prefix, because the global
    // signature covers them byte for byte.
    assinatura.comentarioConfiavel = linhas[2].sliced(std::strlen(kPrefixoConfiavel)).toByteArray();
    std::memcpy(assinatura.assinaturaGlobal.data(), Bytes(global, 0), kBytesAssinaturaEd);
    return assinatura;
}

struct CalculoResumo::Estado {
    crypto_generichash_state estado;
};

// libsodium is initialised before the first call. The hash is unkeyed (a null key of length 0) and
// sized to kBytesResumo.
CalculoResumo::CalculoResumo() : estado_(std::make_unique<Estado>()) {
    IniciarSodium();
    crypto_generichash_init(&estado_->estado, nullptr, 0, kBytesResumo);
}

CalculoResumo::~CalculoResumo() = default;
CalculoResumo::CalculoResumo(CalculoResumo&&) noexcept = default;
CalculoResumo& CalculoResumo::operator=(CalculoResumo&&) noexcept = default;

void CalculoResumo::Acrescentar(QByteArrayView dados) {
    crypto_generichash_update(&estado_->estado,
                              reinterpret_cast<const unsigned char*>(dados.data()),
                              static_cast<unsigned long long>(dados.size()));
}

Resumo CalculoResumo::Concluir() {
    Resumo resumo{};
    crypto_generichash_final(&estado_->estado, resumo.data(), resumo.size());
    return resumo;
}

Resumo ResumoDoArquivo(const QString& caminho) {
    base::LeitorArquivo leitor(caminho);
    CalculoResumo calculo;
    // The loop ends at the first empty piece the reader returns, so an empty file yields the hash
    // of no bytes.
    for (QByteArrayView pedaco = leitor.Ler(); !pedaco.isEmpty(); pedaco = leitor.Ler())
        calculo.Acrescentar(pedaco);
    return calculo.Concluir();
}

void VerificarAssinatura(const Assinatura& assinatura, const Resumo& resumo,
                         const QList<ChavePublica>& confiaveis) {
    IniciarSodium();
    const ChavePublica& chave = ChaveDaAssinatura(assinatura, confiaveis);
    // The first check verifies the Ed25519 signature over the 64-byte hash, not over the file's
    // contents, using the key chosen by id.
    if (crypto_sign_verify_detached(assinatura.assinatura.data(), resumo.data(), resumo.size(),
                                    chave.chave.data()) != 0)
        throw Erro(QStringLiteral("A assinatura não confere com o arquivo: o arquivo foi alterado "
                                  "ou danificado depois de assinado"));
    // The global signature covers the signature bytes followed by the trusted comment, so this
    // buffer must be built in that order. A comment altered after signing fails here even when the
    // file's hash matched.
    QByteArray assinado(reinterpret_cast<const char*>(assinatura.assinatura.data()),
                        assinatura.assinatura.size());
    assinado.append(assinatura.comentarioConfiavel);
    if (crypto_sign_verify_detached(assinatura.assinaturaGlobal.data(), Bytes(assinado, 0),
                                    static_cast<unsigned long long>(assinado.size()),
                                    chave.chave.data()) != 0)
        throw Erro(QStringLiteral("O comentário confiável da assinatura foi alterado depois de "
                                  "assinado"));
}

} // namespace minisign
