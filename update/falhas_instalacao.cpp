/*
 * Remembers how many installations of each version row's current versao failed, keyed by arquivo,
 * path and diretorio, and keeps them as compact JSON in the program folder. Entries sit in falhas_
 * in insertion order, with indices_ mapping each remembered key to its slot; a forgotten entry
 * keeps its slot at vezes 0 but leaves the hash. Registrar and Podar change the counts, Serializar
 * writes the counted entries up to kMaxBytes, and Ler accepts only that same shape, all or
 * nothing.
 */
#include "update/falhas_instalacao_p.h"

#include "base/fluxo_arquivo.h"
#include "platform/arquivos.h"
#include "update/pasta_programa.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

const QString kFormato = QStringLiteral("formato");
const QString kFalhas = QStringLiteral("falhas");
const QString kVezes = QStringLiteral("vezes");
constexpr int kVersaoFormato = 1;

// A whole JSON number in [minimo, maximo]: 2 passes for 1..3, while 2.5 fails because int(2.5) is
// 2. The range tests run first, so int(numero) only ever sees values inside int's range.
bool Inteiro(const QJsonValue& valor, int minimo, int maximo) {
    const double numero = valor.toDouble(-1);
    return valor.isDouble() && numero >= minimo && numero <= maximo && numero == int(numero);
}

QByteArray Json(const QJsonArray& falhas) {
    const QJsonObject raiz{{kFormato, kVersaoFormato}, {kFalhas, falhas}};
    return QJsonDocument(raiz).toJson(QJsonDocument::Compact);
}

} // namespace

FalhasInstalacao::Falha FalhasInstalacao::DaLinha(const LinhaVersao& linha) {
    return {{linha.arquivo(), linha.path(), linha.diretorio()}, linha.versao()};
}

const FalhasInstalacao::Falha* FalhasInstalacao::Procurar(const Chave& chave) const {
    const auto indice = indices_.constFind(chave);
    return indice == indices_.cend() ? nullptr : &falhas_[*indice];
}

// The first entry of a key wins; its index is the list's size just before the append.
void FalhasInstalacao::Acrescentar(Falha falha) {
    if (indices_.contains(falha.chave))
        return;
    indices_.insert(falha.chave, falhas_.size());
    falhas_.append(std::move(falha));
}

bool FalhasInstalacao::Desistiu(const LinhaVersao& linha) const {
    const Falha atual = DaLinha(linha);
    const Falha* falha = Procurar(atual.chave);
    return falha && falha->versao == atual.versao && falha->vezes >= kTentativas;
}

void FalhasInstalacao::Registrar(const LinhaVersao& linha, bool instalou) {
    Falha atual = DaLinha(linha);
    const auto indice = indices_.constFind(atual.chave);
    if (indice == indices_.cend()) {
        if (!instalou) {
            atual.vezes = 1;
            Acrescentar(std::move(atual));
        }
        return;
    }
    Falha& falha = falhas_[*indice];
    if (instalou) {
        // Left in place, so that no other entry moves; the file leaves it out.
        falha.vezes = 0;
        // Only the hash forgets it: a later failure of this row appends a fresh entry, and Podar
        // drops the zeroed one.
        indices_.erase(indice);
        return;
    }
    // Same versao: one more, capped at kTentativas, so a fourth failure of one versao still reads
    // 3; another versao restarts at 1 and replaces the old one.
    falha.vezes = falha.versao == atual.versao ? std::min(falha.vezes + 1, kTentativas) : 1;
    falha.versao = atual.versao;
}

// Procurar uses this object's hash, so zeroed slots are never found and vanish here, as do rows
// whose versao changed or that are no longer in remotas.
void FalhasInstalacao::Podar(const QList<LinhaVersao>& remotas) {
    FalhasInstalacao mantidas;
    for (const LinhaVersao& linha : remotas) {
        const Falha atual = DaLinha(linha);
        const Falha* falha = Procurar(atual.chave);
        // A row listed twice keeps one entry.
        if (falha && falha->versao == atual.versao)
            mantidas.Acrescentar(*falha);
    }
    *this = std::move(mantidas);
}

QByteArray FalhasInstalacao::Serializar() const {
    QJsonArray falhas;
    qsizetype tamanho = Json(falhas).size();
    for (const Falha& falha : falhas_) {
        if (falha.vezes == 0)
            continue;
        const QJsonObject entrada{{campos_versao::kArquivo, falha.chave.arquivo},
                                  {campos_versao::kPath, falha.chave.path},
                                  {campos_versao::kDiretorio, falha.chave.diretorio},
                                  {campos_versao::kVersao, falha.versao},
                                  {kVezes, falha.vezes}};
        // Compact, an entry is written the same alone or in the list; one more byte for a comma.
        const qsizetype bytes = QJsonDocument(entrada).toJson(QJsonDocument::Compact).size() + 1;
        // Stops at the first entry that does not fit, so the file holds a leading part of the
        // list; the first entry's comma is counted too, which keeps the estimate a byte high.
        if (bytes > kMaxBytes - tamanho)
            break;
        tamanho += bytes;
        falhas.append(entrada);
    }
    return Json(falhas);
}

FalhasInstalacao FalhasInstalacao::Ler(QByteArrayView dados) {
    if (dados.size() > kMaxBytes)
        return {};
    QJsonParseError erro;
    const QJsonDocument documento = QJsonDocument::fromJson(dados.toByteArray(), &erro);
    const QJsonObject raiz = documento.object();
    // Exactly two keys, formato equal to kVersaoFormato and an array falhas; anything else gives
    // no failures.
    if (erro.error != QJsonParseError::NoError || raiz.size() != 2 ||
        !Inteiro(raiz.value(kFormato), kVersaoFormato, kVersaoFormato) ||
        !raiz.value(kFalhas).isArray())
        return {};
    FalhasInstalacao lidas;
    const QStringList textos{campos_versao::kArquivo, campos_versao::kPath,
                             campos_versao::kDiretorio, campos_versao::kVersao};
    for (const QJsonValue& valor : raiz.value(kFalhas).toArray()) {
        const QJsonObject entrada = valor.toObject();
        const bool textosBons = std::all_of(textos.begin(), textos.end(), [&](const QString& nome) {
            return entrada.value(nome).isString();
        });
        // Five keys, four strings plus vezes in 1..kTentativas, so no extra key fits; a non-object
        // reads as empty and fails here. One bad entry discards the whole file.
        if (entrada.size() != textos.size() + 1 || !textosBons ||
            !Inteiro(entrada.value(kVezes), 1, kTentativas))
            return {};
        lidas.Acrescentar(
            {{entrada.value(textos[0]).toString(), entrada.value(textos[1]).toString(),
              entrada.value(textos[2]).toString()},
             entrada.value(textos[3]).toString(),
             entrada.value(kVezes).toInt()});
    }
    return lidas;
}

FalhasInstalacao CarregarFalhas(const QString& pastaPrograma) noexcept {
    try {
        const QString caminho = CaminhoFalhas(pastaPrograma);
        if (plataforma::TipoSemSeguir(caminho) != plataforma::TipoEntrada::Arquivo)
            return {};
        QFile arquivo(caminho);
        if (!arquivo.open(QIODevice::ReadOnly))
            return {};
        // One byte past the limit is enough to tell a file that is too large.
        return FalhasInstalacao::Ler(arquivo.read(FalhasInstalacao::kMaxBytes + 1));
    } catch (...) {
        return {};
    }
}

bool GravarFalhas(const QString& pastaPrograma, const FalhasInstalacao& falhas,
                  const plataforma::ReservaDisco& reserva) noexcept {
    try {
        const QString caminho = CaminhoFalhas(pastaPrograma);
        const plataforma::TipoEntrada tipo = plataforma::TipoSemSeguir(caminho);
        // A folder or other non-file is moved aside so that the path can be removed or written.
        if (tipo == plataforma::TipoEntrada::Pasta || tipo == plataforma::TipoEntrada::Outra)
            plataforma::Afastar(caminho, CaminhoIlegivel(caminho));
        // Vazia looks at indices_, so a set holding only forgotten entries removes the file.
        if (falhas.Vazia())
            return plataforma::RemoverSemSeguir(caminho);
        base::GravadorAtomico gravador(caminho, reserva);
        gravador.Gravar(falhas.Serializar());
        gravador.Confirmar();
        return true;
    } catch (...) {
        return false;
    }
}
