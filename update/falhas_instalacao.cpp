#include "update/falhas_instalacao.h"

#include "codec/fluxo_arquivo.h"
#include "platform/arquivos.h"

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

QString Texto(const TabelaVersoes& tabela, qsizetype linha, const QString& campo) {
    const qsizetype indice = tabela.IndiceCampo(campo);
    return indice < 0 ? QString() : tabela.linhas[linha][indice].toString();
}

bool Inteiro(const QJsonValue& valor, int minimo, int maximo) {
    const double numero = valor.toDouble(-1);
    return valor.isDouble() && numero >= minimo && numero <= maximo && numero == int(numero);
}

QByteArray Json(const QJsonArray& falhas) {
    const QJsonObject raiz{{kFormato, kVersaoFormato}, {kFalhas, falhas}};
    return QJsonDocument(raiz).toJson(QJsonDocument::Compact);
}

} // namespace

FalhasInstalacao::Falha FalhasInstalacao::DaLinha(const TabelaVersoes& remotas, qsizetype linha) {
    using namespace campos_versao;
    return {Texto(remotas, linha, kArquivo), Texto(remotas, linha, kPath),
            Texto(remotas, linha, kDiretorio), Texto(remotas, linha, kVersao)};
}

qsizetype FalhasInstalacao::Indice(const Falha& linha) const {
    for (qsizetype i = 0; i < falhas_.size(); ++i) {
        const Falha& falha = falhas_[i];
        if (falha.arquivo == linha.arquivo && falha.path == linha.path &&
            falha.diretorio == linha.diretorio)
            return i;
    }
    return -1;
}

bool FalhasInstalacao::Desistiu(const TabelaVersoes& remotas, qsizetype linha) const {
    const Falha atual = DaLinha(remotas, linha);
    const qsizetype indice = Indice(atual);
    return indice >= 0 && falhas_[indice].versao == atual.versao &&
           falhas_[indice].vezes >= kTentativas;
}

void FalhasInstalacao::Registrar(const TabelaVersoes& remotas, qsizetype linha, bool instalou) {
    Falha atual = DaLinha(remotas, linha);
    const qsizetype indice = Indice(atual);
    if (instalou) {
        if (indice >= 0)
            falhas_.removeAt(indice);
        return;
    }
    if (indice < 0) {
        atual.vezes = 1;
        falhas_.append(atual);
        return;
    }
    Falha& falha = falhas_[indice];
    falha.vezes = falha.versao == atual.versao ? std::min(falha.vezes + 1, kTentativas) : 1;
    falha.versao = atual.versao;
}

void FalhasInstalacao::Podar(const TabelaVersoes& remotas) {
    QList<Falha> mantidas;
    for (qsizetype linha = 0; linha < remotas.linhas.size(); ++linha) {
        const Falha atual = DaLinha(remotas, linha);
        const qsizetype indice = Indice(atual);
        if (indice >= 0 && falhas_[indice].versao == atual.versao) {
            mantidas.append(falhas_[indice]);
            falhas_.removeAt(indice); // a row listed twice keeps one entry
        }
    }
    falhas_ = std::move(mantidas);
}

QByteArray FalhasInstalacao::Serializar() const {
    QJsonArray falhas;
    qsizetype tamanho = Json(falhas).size();
    for (const Falha& falha : falhas_) {
        const QJsonObject entrada{{campos_versao::kArquivo, falha.arquivo},
                                  {campos_versao::kPath, falha.path},
                                  {campos_versao::kDiretorio, falha.diretorio},
                                  {campos_versao::kVersao, falha.versao},
                                  {kVezes, falha.vezes}};
        // Compact, an entry is written the same alone or in the list; one more byte for a comma.
        const qsizetype bytes = QJsonDocument(entrada).toJson(QJsonDocument::Compact).size() + 1;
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
        if (entrada.size() != textos.size() + 1 || !textosBons ||
            !Inteiro(entrada.value(kVezes), 1, kTentativas))
            return {};
        lidas.falhas_.append({entrada.value(textos[0]).toString(),
                              entrada.value(textos[1]).toString(),
                              entrada.value(textos[2]).toString(),
                              entrada.value(textos[3]).toString(), entrada.value(kVezes).toInt()});
    }
    return lidas;
}

QString CaminhoFalhas(const QString& pastaPrograma) {
    return pastaPrograma + QStringLiteral("update.falhas");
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
        if (tipo == plataforma::TipoEntrada::Pasta || tipo == plataforma::TipoEntrada::Outra)
            plataforma::Afastar(caminho, caminho + QStringLiteral(".ilegivel"));
        if (falhas.Vazia())
            return plataforma::RemoverSemSeguir(caminho);
        codec::GravadorAtomico gravador(caminho, reserva);
        gravador.Gravar(falhas.Serializar());
        gravador.Confirmar();
        return true;
    } catch (...) {
        return false;
    }
}
