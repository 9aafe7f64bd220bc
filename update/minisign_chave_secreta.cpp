/*
 * Reads, creates and uses minisign secret keys. A key file is a comment line followed by a base64
 * line whose fixed layout is given by the offsets below. Reading decodes that line into a wiping
 * Segredo buffer and checks the algorithm names. When scrypt is named, it undoes the password's
 * XOR, then verifies the checksum and the key pair before copying the id and key into a
 * ChaveSecreta. Creating builds the same line, protects it when a password is given, and writes
 * both files through atomic writers; neither writer is committed until both files have been
 * written. Intermediate buffers that hold key material are wiped through Segredo or
 * sodium_memzero.
 */
#include "update/minisign_chave_secreta.h"

#include "base/erros.h"
#include "base/fluxo_arquivo.h"
#include "update/minisign_p.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <sodium.h>

#include <cstring>

namespace minisign {

using namespace detalhe;

namespace {

// A secret key file's line, in order: the signature, key derivation and checksum algorithms,
// the scrypt salt and limits, then what a password protects: the key id, the secret key and
// the checksum of the algorithm, id and key.
constexpr std::size_t kInicioSal = 3 * kBytesAlgoritmo;
constexpr std::size_t kBytesSal = crypto_pwhash_scryptsalsa208sha256_SALTBYTES;
constexpr std::size_t kInicioLimites = kInicioSal + kBytesSal;
// Worked offsets with the 32-byte salt: the salt is at 6, the limits at 38, the protected part at
// 54, the secret key at 62 and the checksum at 126. The whole line is 158 bytes, which is 212
// base64 characters.
constexpr std::size_t kInicioProtegido = kInicioLimites + 2 * sizeof(quint64);
constexpr std::size_t kBytesProtegidos = kBytesId + kBytesChaveSecreta + kBytesSomaVerificacao;
constexpr std::size_t kBytesLinhaSecreta = kInicioProtegido + kBytesProtegidos;
constexpr std::size_t kInicioSecreta = kInicioProtegido + kBytesId;
constexpr std::size_t kInicioSoma = kInicioSecreta + kBytesChaveSecreta;

// Two zero bytes name no key derivation. Because it would read as an empty C string, it is copied
// and compared only as an explicit two-byte span.
constexpr char kSemDerivacao[] = {'\0', '\0'};
// Only the first kBytesAlgoritmo bytes of these literals are written or compared, never their
// terminating zero.
constexpr char kScrypt[] = "Sc";
constexpr char kBlake2b[] = "B2";

// A key file is two short lines; anything much larger is not one.
constexpr qint64 kTamanhoMaximoArquivo = 4096;

// This starts with kPrefixoNaoConfiavel, so LerChaveSecreta accepts the files that GerarChaves
// writes.
const QByteArray kComentarioChave = QByteArrayLiteral("untrusted comment: minisign secret key");

// There is no bounds check: callers pass offsets inside a line of kBytesLinhaSecreta bytes.
unsigned char* Bytes(QByteArray& dados, std::size_t desde) {
    return reinterpret_cast<unsigned char*>(dados.data()) + desde;
}

// This is used only after ConferirFormato or NovaLinhaSecreta has fixed the line's length, because
// sliced does not check its range.
QByteArrayView Trecho(const QByteArray& dados, std::size_t desde, std::size_t tamanho) {
    return QByteArrayView(dados).sliced(static_cast<qsizetype>(desde),
                                        static_cast<qsizetype>(tamanho));
}

// Owns a secret's buffer and wipes it however the scope is left.
class Segredo {
public:
    explicit Segredo(QByteArray dados) : dados_(std::move(dados)) {}
    ~Segredo() { Apagar(dados_); }
    // Copies are deleted so the buffer has a single owner, and that owner's destructor wipes it.
    Segredo(const Segredo&) = delete;
    Segredo& operator=(const Segredo&) = delete;
    QByteArray& operator*() { return dados_; }

private:
    QByteArray dados_;
};

// BLAKE2b-256 covers the signature algorithm, then the id and secret key (72 bytes). The
// derivation name, checksum name, salt and limits are skipped. The result must be computed on the
// uncovered line: over a still-XORed line it differs, and that is how a wrong password shows.
std::array<unsigned char, kBytesSomaVerificacao> SomaVerificacao(QByteArray& linha) {
    std::array<unsigned char, kBytesSomaVerificacao> soma{};
    crypto_generichash_state estado;
    crypto_generichash_init(&estado, nullptr, 0, soma.size());
    crypto_generichash_update(&estado, Bytes(linha, 0), kBytesAlgoritmo);
    crypto_generichash_update(&estado, Bytes(linha, kInicioProtegido),
                              kBytesId + kBytesChaveSecreta);
    crypto_generichash_final(&estado, soma.data(), soma.size());
    // The state has absorbed the secret key, so it is wiped before the stack frame is reused.
    sodium_memzero(&estado, sizeof estado);
    return soma;
}

// XORs the protected part of `linha` with scrypt's stream of `senha`: it hides the key, and
// uncovers it again.
void AplicarSenha(QByteArray& linha, const QByteArray& senha) {
    // The limits are read little-endian from the line itself, so the key file decides how much
    // memory scrypt asks for. This is why the error below reports that amount in MiB.
    const quint64 operacoes = qFromLittleEndian<quint64>(linha.constData() + kInicioLimites);
    const quint64 memoria =
        qFromLittleEndian<quint64>(linha.constData() + kInicioLimites + sizeof(quint64));
    // The stream is exactly as long as the protected part, 104 bytes, and it is wiped on any exit,
    // including a throw.
    Segredo fluxo(QByteArray(kBytesProtegidos, '\0'));
    const int resultado = crypto_pwhash_scryptsalsa208sha256(
        Bytes(*fluxo, 0), kBytesProtegidos, senha.constData(),
        static_cast<unsigned long long>(senha.size()), Bytes(linha, kInicioSal), operacoes,
        static_cast<std::size_t>(memoria));
    if (resultado != 0)
        throw ErroDaBiblioteca(Biblioteca::Libsodium,
                               QStringLiteral("Falha ao derivar a chave da senha com scrypt "
                                              "(%1 MiB de memória pedidos pela chave)")
                                   .arg(memoria / (1024 * 1024)),
                               resultado);
    // XOR is its own inverse, so the same call protects a new key and uncovers a stored one.
    for (std::size_t i = 0; i < kBytesProtegidos; ++i)
        linha[static_cast<qsizetype>(kInicioProtegido + i)] ^= (*fluxo)[static_cast<qsizetype>(i)];
}

QByteArray LerArquivoPequeno(const QString& caminho) {
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw ErroArquivo(QStringLiteral("abrir"), caminho, arquivo);
    // Reading at most one byte more than the limit lets the caller tell that a file is oversized
    // without reading all of it.
    QByteArray conteudo = arquivo.read(kTamanhoMaximoArquivo + 1);
    if (arquivo.error() != QFileDevice::NoError)
        throw ErroArquivo(QStringLiteral("ler"), caminho, arquivo);
    return conteudo;
}

void ConferirFormato(const QByteArray& linha, const QString& caminho) {
    const auto recusar = [&caminho](const QString& motivo) {
        throw Erro(
            QStringLiteral("\"%1\" não é uma chave secreta minisign: %2").arg(caminho, motivo));
    };
    // The length is checked first, so the slices below stay in range. recusar throws, so nothing
    // after a failed check runs.
    if (static_cast<std::size_t>(linha.size()) != kBytesLinhaSecreta)
        recusar(QStringLiteral("tem %1 bytes, e não %2").arg(linha.size()).arg(kBytesLinhaSecreta));
    if (Trecho(linha, 0, kBytesAlgoritmo) != kAlgoritmoEd)
        recusar(QStringLiteral("o algoritmo não é Ed25519"));
    if (Trecho(linha, 2 * kBytesAlgoritmo, kBytesAlgoritmo) != kBlake2b)
        recusar(QStringLiteral("a soma de verificação não é BLAKE2b"));
    const QByteArrayView derivacao = Trecho(linha, kBytesAlgoritmo, kBytesAlgoritmo);
    // Only scrypt or no derivation passes, so the caller can treat anything other than "Sc" as
    // unprotected.
    if (derivacao != kScrypt && derivacao != QByteArrayView(kSemDerivacao, kBytesAlgoritmo))
        recusar(QStringLiteral("a proteção por senha não é scrypt"));
}

// The minisign tool leaves an unprotected key's checksum zero: only a protected key must have
// one, but a key's two halves must always belong together.
void ConferirChave(QByteArray& linha, bool protegida, const QString& caminho) {
    const auto soma = SomaVerificacao(linha);
    const QByteArrayView gravada = Trecho(linha, kInicioSoma, kBytesSomaVerificacao);
    const bool zerada = gravada == QByteArray(kBytesSomaVerificacao, '\0');
    // An unprotected key with an all-zero checksum skips the comparison. Any other key must match.
    // sodium_memcmp compares in constant time.
    if ((protegida || !zerada) && sodium_memcmp(soma.data(), gravada.data(), soma.size()) != 0)
        throw Erro(protegida ? QStringLiteral("Senha errada para a chave secreta \"%1\" (ou o "
                                              "arquivo está danificado)")
                                   .arg(caminho)
                             : QStringLiteral("A chave secreta \"%1\" está danificada: a soma "
                                              "de verificação não confere")
                                   .arg(caminho));
    unsigned char publica[kBytesChave];
    unsigned char secreta[kBytesChaveSecreta];
    // The key pair is rebuilt from the seed, the first 32 bytes of the stored secret key. The
    // result is then compared with the public half stored after the seed.
    crypto_sign_ed25519_seed_keypair(publica, secreta, Bytes(linha, kInicioSecreta));
    const bool confere =
        sodium_memcmp(publica, Bytes(linha, kInicioSecreta + kBytesChave), kBytesChave) == 0;
    // The rebuilt secret key is wiped before a possible throw, so no copy is left on the stack.
    sodium_memzero(secreta, sizeof secreta);
    if (!confere)
        throw Erro(QStringLiteral("A chave secreta \"%1\" está danificada: suas metades não "
                                  "formam um par")
                       .arg(caminho));
}

void ExigirNovo(const QString& caminho) {
    const QFileInfo info(caminho);
    // isSymLink also catches a dangling link, which exists() reports as absent because it follows
    // the link.
    if (info.exists() || info.isSymLink())
        throw Erro(QStringLiteral("\"%1\" já existe: nenhuma chave foi gerada (apague-o ou escolha "
                                  "outro prefixo)")
                       .arg(caminho));
}

// A new key's line, not yet protected.
QByteArray NovaLinhaSecreta() {
    // The buffer starts zero-filled, so the salt and limits stay zero until Proteger writes them.
    QByteArray linha(kBytesLinhaSecreta, '\0');
    std::memcpy(Bytes(linha, 0), kAlgoritmoEd, kBytesAlgoritmo);
    std::memcpy(Bytes(linha, kBytesAlgoritmo), kSemDerivacao, kBytesAlgoritmo);
    std::memcpy(Bytes(linha, 2 * kBytesAlgoritmo), kBlake2b, kBytesAlgoritmo);
    unsigned char publica[kBytesChave];
    // The 64-byte secret key (seed, then public key) is written straight into the line. The
    // separate public buffer is not used afterwards.
    crypto_sign_keypair(publica, Bytes(linha, kInicioSecreta));
    randombytes_buf(Bytes(linha, kInicioProtegido), kBytesId);
    // The checksum comes last because it covers the id and key written just above.
    const auto soma = SomaVerificacao(linha);
    std::memcpy(Bytes(linha, kInicioSoma), soma.data(), soma.size());
    return linha;
}

// Protects `linha` as the minisign tool does, with its own scrypt limits.
void Proteger(QByteArray& linha, const QByteArray& senha) {
    // The limits must be in the line before AplicarSenha, which reads them from there. The
    // checksum was computed over the plain id and key, so it is XORed too, and the reader
    // recomputes it after uncovering.
    std::memcpy(Bytes(linha, kBytesAlgoritmo), kScrypt, kBytesAlgoritmo);
    randombytes_buf(Bytes(linha, kInicioSal), kBytesSal);
    qToLittleEndian<quint64>(crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE,
                             Bytes(linha, kInicioLimites));
    qToLittleEndian<quint64>(crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE,
                             Bytes(linha, kInicioLimites + sizeof(quint64)));
    AplicarSenha(linha, senha);
}

// The two lines of a file: a comment, then `bytes` in base64; `bytes` may be a secret.
QByteArray ArquivoDeChave(const QByteArray& comentario, const QByteArray& bytes) {
    // The base64 of the secret line is wiped once it has been copied into texto. The caller wraps
    // the returned text in its own Segredo.
    Segredo base64(ParaBase64(bytes));
    QByteArray texto;
    texto.reserve(comentario.size() + (*base64).size() + 2);
    texto.append(comentario).append('\n').append(*base64).append('\n');
    return texto;
}

} // namespace

ChaveSecreta::ChaveSecreta(const IdChave& id, const std::array<unsigned char, 64>& secreta)
    : id_(id), secreta_(secreta) {}

ChaveSecreta::~ChaveSecreta() {
    sodium_memzero(secreta_.data(), secreta_.size());
}

// Moving copies the key and wipes the source, so only the new object holds it.
ChaveSecreta::ChaveSecreta(ChaveSecreta&& outra) noexcept
    : id_(outra.id_), secreta_(outra.secreta_) {
    sodium_memzero(outra.secreta_.data(), outra.secreta_.size());
}

ChavePublica ChaveSecreta::Publica() const {
    ChavePublica publica;
    publica.id = id_;
    // The public key is taken from the secret key's second half, which is why the id is all that
    // needs to be stored beside it.
    crypto_sign_ed25519_sk_to_pk(publica.chave.data(), secreta_.data());
    return publica;
}

QByteArray ChaveSecreta::Assinar(const Resumo& resumo, QByteArrayView comentarioConfiavel) const {
    // The comment becomes one line of the .minisig file and is signed as raw bytes, so line ends
    // and zero bytes are refused.
    if (comentarioConfiavel.contains('\n') || comentarioConfiavel.contains('\r') ||
        comentarioConfiavel.contains('\0'))
        throw Erro(QStringLiteral("O comentário confiável deve ser uma linha de texto"));
    IniciarSodium();
    // The first line's bytes are "ED", then the 8-byte id, then the 64-byte signature of the hash:
    // 74 bytes in all.
    QByteArray principal(kAlgoritmoResumo, kBytesAlgoritmo);
    principal.append(reinterpret_cast<const char*>(id_.data()), kBytesId);
    principal.resize(principal.size() + static_cast<qsizetype>(kBytesAssinaturaEd));
    // The pointer is taken after resize, which may reallocate the buffer.
    unsigned char* assinatura = Bytes(principal, kBytesAlgoritmo + kBytesId);
    crypto_sign_detached(assinatura, nullptr, resumo.data(), resumo.size(), secreta_.data());
    QByteArray global(kBytesAssinaturaEd, '\0');
    QByteArray assinado(reinterpret_cast<const char*>(assinatura), kBytesAssinaturaEd);
    assinado.append(comentarioConfiavel);
    // The second signature covers the first signature followed by the trusted comment, which binds
    // the comment to this signature.
    crypto_sign_detached(Bytes(global, 0), nullptr, Bytes(assinado, 0),
                         static_cast<unsigned long long>(assinado.size()), secreta_.data());
    return QByteArrayLiteral("untrusted comment: assinatura do MorvenaPublish, chave ") +
           Publica().IdTexto().toLatin1() + '\n' + ParaBase64(principal) + '\n' +
           kPrefixoConfiavel + comentarioConfiavel.toByteArray() + '\n' + ParaBase64(global) + '\n';
}

ChaveSecreta LerChaveSecreta(const QString& caminho, const FonteSenha& senha) {
    IniciarSodium();
    Segredo conteudo(LerArquivoPequeno(caminho));
    const QList<QByteArrayView> linhas = Linhas(*conteudo);
    // A size above the limit means LerArquivoPequeno returned its extra byte. Exactly two lines
    // are accepted, and a final line end is allowed.
    if ((*conteudo).size() > kTamanhoMaximoArquivo || linhas.size() != 2 ||
        !linhas[0].startsWith(kPrefixoNaoConfiavel))
        throw Erro(QStringLiteral("\"%1\" não é uma chave secreta minisign: são esperadas duas "
                                  "linhas, a 1ª começando com \"%2\"")
                       .arg(caminho, QLatin1StringView(kPrefixoNaoConfiavel)));
    Segredo linha(DeBase64(linhas[1], QStringLiteral("A chave secreta \"%1\"").arg(caminho)));
    ConferirFormato(*linha, caminho);
    // ConferirFormato has admitted only "Sc" or no derivation, so anything other than "Sc" here is
    // an unprotected key.
    const bool protegida = Trecho(*linha, kBytesAlgoritmo, kBytesAlgoritmo) == kScrypt;
    if (protegida) {
        // The password is asked for only for a protected key and is wiped when this block ends.
        Segredo texto(senha());
        AplicarSenha(*linha, *texto);
    }
    // The check runs after uncovering, because the checksum and the key pair are meaningful only
    // in plain form.
    ConferirChave(*linha, protegida, caminho);
    IdChave id{};
    std::array<unsigned char, 64> secreta{};
    std::memcpy(id.data(), Bytes(*linha, kInicioProtegido), kBytesId);
    std::memcpy(secreta.data(), Bytes(*linha, kInicioSecreta), kBytesChaveSecreta);
    ChaveSecreta chave(id, secreta);
    // The local copy is wiped once ChaveSecreta holds its own copy.
    sodium_memzero(secreta.data(), secreta.size());
    return chave;
}

ChavePublica GerarChaves(const QString& prefixo, const std::optional<QByteArray>& senha) {
    const QString arquivoSecreto = prefixo + QStringLiteral(".key");
    const QString arquivoPublico = prefixo + QStringLiteral(".pub");
    // Both names, and the password, are checked before any key is generated or any file is opened.
    ExigirNovo(arquivoSecreto);
    ExigirNovo(arquivoPublico);
    if (senha && senha->isEmpty())
        throw Erro(QStringLiteral("A senha da chave secreta não pode ser vazia"));
    IniciarSodium();
    Segredo linha(NovaLinhaSecreta());
    ChavePublica publica;
    // The id and public key are copied out before Proteger XORs the protected part that holds
    // them.
    std::memcpy(publica.id.data(), Bytes(*linha, kInicioProtegido), kBytesId);
    std::memcpy(publica.chave.data(), Bytes(*linha, kInicioSecreta + kBytesChave), kBytesChave);
    if (senha)
        Proteger(*linha, *senha);
    Segredo secreto(ArquivoDeChave(kComentarioChave, *linha));
    base::GravadorAtomico gravadorSecreto(arquivoSecreto);
    gravadorSecreto.DefinirPermissoes(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    gravadorSecreto.Gravar(*secreto);
    base::GravadorAtomico gravadorPublico(arquivoPublico);
    gravadorPublico.Gravar(QByteArrayLiteral("untrusted comment: minisign public key ") +
                           publica.IdTexto().toLatin1() + '\n' + publica.Texto().toLatin1() + '\n');
    // Both files are written before either is committed, so a failed write commits neither one.
    gravadorSecreto.Confirmar();
    gravadorPublico.Confirmar();
    return publica;
}

} // namespace minisign
