#include "update/zip_cabecalhos_p.h"

#include "update/zip_erro.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>
#include <zip.h>

namespace {

// Sizes of the records without their variable parts.
constexpr qint64 kFim = 22;
constexpr qint64 kLocalizador64 = 20;
constexpr qint64 kFim64 = 56;
constexpr qint64 kCentral = 46;
constexpr qint64 kComentarioMaximo = 0xFFFF;
constexpr quint64 kSaturado32 = 0xFFFFFFFF;
constexpr quint64 kExtraZip64 = 0x0001;

const QByteArray kAssinaturaFim("PK\x05\x06", 4);
const QByteArray kAssinaturaLocalizador64("PK\x06\x07", 4);
const QByteArray kAssinaturaFim64("PK\x06\x06", 4);
const QByteArray kAssinaturaCentral("PK\x01\x02", 4);
const QByteArray kAssinaturaLocal("PK\x03\x04", 4);

// The little-endian number of `bytes` bytes at `posicao`.
quint64 Numero(const QByteArray& dados, qsizetype posicao, int bytes) {
    quint64 valor = 0;
    for (int i = bytes - 1; i >= 0; --i)
        valor = valor << 8 | static_cast<quint8>(dados[posicao + i]);
    return valor;
}

[[noreturn]] void Falhar(const QFile& arquivo, int codigo, const QString& motivo) {
    throw ErroZip(QStringLiteral("Falha ao ler o diretório central de \"%1\": %2 (%3)")
                      .arg(QFileInfo(arquivo.fileName()).fileName(), motivo, TextoErroZip(codigo)),
                  codigo);
}

// Whether `tamanho` bytes from `posicao` end at or before `limite`.
bool Dentro(quint64 posicao, quint64 tamanho, quint64 limite) {
    return posicao <= limite && limite - posicao >= tamanho;
}

// `tamanho` bytes from `posicao`, all of them before `limite`.
QByteArray Ler(QFile& arquivo, quint64 posicao, qint64 tamanho, quint64 limite) {
    if (!Dentro(posicao, static_cast<quint64>(tamanho), limite))
        Falhar(arquivo, ZIP_ER_INCONS, QStringLiteral("os registros passam do fim"));
    if (!arquivo.seek(static_cast<qint64>(posicao)))
        Falhar(arquivo, ZIP_ER_SEEK, arquivo.errorString());
    QByteArray dados = arquivo.read(tamanho);
    if (dados.size() != tamanho)
        Falhar(arquivo, ZIP_ER_READ, arquivo.errorString());
    return dados;
}

struct Diretorio {
    quint64 entradas = 0;
    quint64 inicio = 0;
    quint64 fim = 0;
};

// The counts of a zip64 end record whose locator ends at `posicao`, or nothing when there is
// no locator there.
std::optional<std::pair<Diretorio, quint64>> Diretorio64(QFile& arquivo, quint64 posicao) {
    if (posicao < kLocalizador64)
        return std::nullopt;
    const quint64 inicioLocalizador = posicao - kLocalizador64;
    const QByteArray localizador = Ler(arquivo, inicioLocalizador, kLocalizador64, posicao);
    const quint64 posicao64 = Numero(localizador, 8, 8);
    if (!localizador.startsWith(kAssinaturaLocalizador64) ||
        !Dentro(posicao64, kFim64, inicioLocalizador))
        return std::nullopt;
    const QByteArray fim64 = Ler(arquivo, posicao64, kFim64, inicioLocalizador);
    if (!fim64.startsWith(kAssinaturaFim64))
        return std::nullopt;
    return std::pair{Diretorio{Numero(fim64, 32, 8), Numero(fim64, 48, 8), posicao64},
                     Numero(fim64, 40, 8)};
}

// The directory the end record `registro` at `posicao` describes, when it lies before the
// record and starts with an entry: bytes in a comment that only look like an end record
// describe nothing of the sort.
std::optional<Diretorio> DiretorioDoFim(QFile& arquivo, const QByteArray& registro,
                                        quint64 posicao) {
    Diretorio diretorio{Numero(registro, 10, 2), Numero(registro, 16, 4), posicao};
    quint64 tamanho = Numero(registro, 12, 4);
    if (const auto zip64 = Diretorio64(arquivo, posicao))
        std::tie(diretorio, tamanho) = *zip64;
    if (!Dentro(diretorio.inicio, tamanho, diretorio.fim))
        return std::nullopt;
    diretorio.fim = diretorio.inicio + tamanho;
    if (diretorio.entradas == 0)
        return diretorio;
    if (!Dentro(diretorio.inicio, kAssinaturaCentral.size(), diretorio.fim) ||
        Ler(arquivo, diretorio.inicio, kAssinaturaCentral.size(), diretorio.fim) !=
            kAssinaturaCentral)
        return std::nullopt;
    return diretorio;
}

// The end record nearest the end of the file that describes a directory before it: the
// archive's comment follows its end record and may hold bytes that look like another one.
Diretorio AcharDiretorio(QFile& arquivo) {
    const auto tamanhoArquivo = static_cast<quint64>(arquivo.size());
    const qint64 cauda = std::min<qint64>(arquivo.size(), kFim + kComentarioMaximo);
    if (cauda < kFim)
        Falhar(arquivo, ZIP_ER_NOZIP, QStringLiteral("o arquivo é curto demais"));
    const quint64 base = tamanhoArquivo - static_cast<quint64>(cauda);
    const QByteArray fim = Ler(arquivo, base, cauda, tamanhoArquivo);
    for (qsizetype p = fim.lastIndexOf(kAssinaturaFim, cauda - kFim); p >= 0;
         p = p > 0 ? fim.lastIndexOf(kAssinaturaFim, p - 1) : -1) {
        if (const auto diretorio = DiretorioDoFim(arquivo, fim.mid(p, kFim), base + p))
            return *diretorio;
    }
    Falhar(arquivo, ZIP_ER_NOZIP, QStringLiteral("o fim do diretório central não foi achado"));
}

// The local header's position from the zip64 extra field, where it follows the sizes that
// are saturated in the fixed header.
quint64 InicioZip64(const QFile& arquivo, const QByteArray& extra, int tamanhosAntes) {
    for (qsizetype p = 0; p + 4 <= extra.size();) {
        const auto tamanho = static_cast<qsizetype>(Numero(extra, p + 2, 2));
        const qsizetype posicao = p + 4 + 8 * tamanhosAntes;
        if (Numero(extra, p, 2) == kExtraZip64 &&
            posicao + 8 <= std::min(p + 4 + tamanho, extra.size()))
            return Numero(extra, posicao, 8);
        p += 4 + tamanho;
    }
    Falhar(arquivo, ZIP_ER_INCONS,
           QStringLiteral("falta a posição zip64 de uma entrada no diretório central"));
}

CabecalhoCentral LerEntrada(QFile& arquivo, quint64& posicao, quint64 fim) {
    const QByteArray fixo = Ler(arquivo, posicao, kCentral, fim);
    if (!fixo.startsWith(kAssinaturaCentral))
        Falhar(arquivo, ZIP_ER_INCONS, QStringLiteral("uma entrada não tem a sua assinatura"));
    const auto nome = static_cast<qint64>(Numero(fixo, 28, 2));
    const auto extra = static_cast<qint64>(Numero(fixo, 30, 2));
    const auto comentario = static_cast<qint64>(Numero(fixo, 32, 2));
    const QByteArray variavel = Ler(arquivo, posicao + kCentral, nome + extra, fim);
    CabecalhoCentral cabecalho{static_cast<quint16>(Numero(fixo, 8, 2)), Numero(fixo, 42, 4),
                               variavel.left(nome)};
    if (cabecalho.inicioLocal == kSaturado32) {
        const int tamanhosAntes =
            int(Numero(fixo, 24, 4) == kSaturado32) + int(Numero(fixo, 20, 4) == kSaturado32);
        cabecalho.inicioLocal = InicioZip64(arquivo, variavel.mid(nome), tamanhosAntes);
    }
    posicao += static_cast<quint64>(kCentral + nome + extra + comentario);
    return cabecalho;
}

} // namespace

QList<CabecalhoCentral> LerDiretorioCentral(QFile& arquivo) {
    const Diretorio diretorio = AcharDiretorio(arquivo);
    QList<CabecalhoCentral> entradas;
    quint64 posicao = diretorio.inicio;
    // A forged count runs into the end of the directory's bytes, never into memory.
    for (quint64 i = 0; i < diretorio.entradas; ++i)
        entradas.append(LerEntrada(arquivo, posicao, diretorio.fim));
    return entradas;
}

bool CabecalhoLocalEm(QFile& arquivo, quint64 posicao) {
    const auto tamanho = static_cast<quint64>(arquivo.size());
    if (posicao > tamanho || tamanho - posicao < static_cast<quint64>(kAssinaturaLocal.size()))
        return false;
    return Ler(arquivo, posicao, kAssinaturaLocal.size(), tamanho) == kAssinaturaLocal;
}
