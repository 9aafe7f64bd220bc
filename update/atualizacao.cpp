#include "update/atualizacao.h"

#include "codec/codec_se.h"
#include "codec/fluxo_arquivo.h"
#include "update/arquivo_aplicadas.h"
#include "update/download.h"
#include "update/instalacao.h"
#include "update/janela_atualizacao.h"
#include "update/verificacao.h"
#include "update/versoes_remotas.h"

#include <QDir>
#include <QFile>

namespace {

const QString kNotificacao = QStringLiteral("MorvenaNotification");
const QString kTituloNotificacao = QStringLiteral("Transferências completadas");
const QString kCorpoNotificacao = QStringLiteral("Todos os arquivos foram instalados com sucesso");

// What the run did: the rows it fetched and those of them whose installation failed.
struct Resultado {
    bool houveDownload = false;
    QList<qsizetype> falhas;
};

void Obter(AmbienteAtualizacao& ambiente, const TabelaVersoes& remotas, qsizetype linha,
           Resultado& resultado) {
    resultado.houveDownload = true;
    if (!ObterEInstalar(ambiente, remotas, linha))
        resultado.falhas.append(linha);
}

Resultado PrimeiraExecucao(AmbienteAtualizacao& ambiente, const TabelaVersoes& remotas) {
    Resultado resultado;
    for (qsizetype linha = 0; linha < remotas.linhas.size(); ++linha) {
        ++ambiente.janela.fArq;
        Obter(ambiente, remotas, linha, resultado);
    }
    return resultado;
}

// fArq counts every row, fetched or not: the progress text shows the row's place in the table.
Resultado ExecucaoSeguinte(AmbienteAtualizacao& ambiente, const TabelaVersoes& remotas,
                           const TabelaVersoes& aplicadas) {
    Resultado resultado;
    if (!VerificarAtualizacao(remotas, aplicadas, ambiente.janela))
        return resultado;
    for (qsizetype linha = 0; linha < remotas.linhas.size(); ++linha) {
        ++ambiente.janela.fArq;
        if (LinhaMudou(remotas, linha, aplicadas))
            Obter(ambiente, remotas, linha, resultado);
    }
    return resultado;
}

QString Texto(const TabelaVersoes& tabela, qsizetype linha, const QString& campo) {
    const qsizetype indice = tabela.IndiceCampo(campo);
    return indice < 0 ? QString() : tabela.linhas[linha][indice].toString();
}

} // namespace

bool ObterEInstalar(AmbienteAtualizacao& ambiente, const TabelaVersoes& remotas, qsizetype linha) {
    const QString arquivo = Texto(remotas, linha, campos_versao::kArquivo);
    const QString diretorio = Texto(remotas, linha, campos_versao::kDiretorio);
    // The names also make the download's URL and local file: a row that would reach outside
    // the download folder or the work folder fails before anything is fetched.
    if (!NomeSimplesSeguro(arquivo) || !NomeSimplesSeguro(diretorio))
        return false;
    const QString base = NomeBase(arquivo);
    const QString arquivoLocal = base + QStringLiteral(".se");
    ambiente.http.BaixarArquivo(diretorio + QLatin1Char('/') + arquivoLocal, arquivoLocal);
    ambiente.janela.Bombear();
    return InstalarArquivo(remotas, linha, ambiente.pastaPrograma, ambiente.janela);
}

TabelaVersoes TabelaAplicadaApos(const TabelaVersoes& remotas, const QList<qsizetype>& falhas,
                                 const TabelaVersoes& aplicadas) {
    TabelaVersoes registro{remotas.campos, {}};
    for (qsizetype linha = 0; linha < remotas.linhas.size(); ++linha) {
        if (!falhas.contains(linha)) {
            registro.linhas.append(remotas.linhas[linha]);
            continue;
        }
        // On the first run there is no applied table at all, so nothing to fall back on.
        const std::optional<qsizetype> anterior =
            aplicadas.IndiceCampo(campos_versao::kArquivo) < 0
                ? std::nullopt
                : LocalizarAplicada(aplicadas, Texto(remotas, linha, campos_versao::kArquivo));
        if (!anterior)
            continue;
        Linha valores;
        for (const Campo& campo : remotas.campos) {
            const qsizetype indice = aplicadas.IndiceCampo(campo.nome);
            valores.append(indice < 0 ? QVariant() : aplicadas.linhas[*anterior][indice]);
        }
        registro.linhas.append(valores);
    }
    return registro;
}

bool GravarAplicadas(const QString& pastaPrograma, const TabelaVersoes& tabela) {
    const QString intermediario = pastaPrograma + QStringLiteral("update.cds");
    {
        codec::GravadorAtomico gravador(intermediario);
        gravador.Gravar(SerializarTabela(tabela));
        gravador.Confirmar();
    }
    bool gravou = false;
    try {
        CompactarArquivo(intermediario, CaminhoAplicadas(pastaPrograma));
        gravou = true;
    } catch (...) {
        // The previous applied-versions file stays: the next run offers this update again.
    }
    QFile::remove(intermediario);
    return gravou;
}

void AtualizarArquivos(AmbienteAtualizacao& ambiente) {
    JanelaAtualizacao& janela = ambiente.janela;
    const TabelaVersoes remotas = AbrirVersoes(ambiente.implantacao, janela, ambiente.implantacao.limites.banco);
    janela.fTotal = static_cast<qint32>(remotas.linhas.size());
    janela.fArq = 0;
    QDir().mkpath(ambiente.pastaPrograma + QStringLiteral("Temp"));

    TabelaVersoes aplicadas;
    Resultado resultado;
    if (!QFile::exists(CaminhoAplicadas(ambiente.pastaPrograma))) {
        resultado = PrimeiraExecucao(ambiente, remotas);
    } else {
        aplicadas = CarregarAplicadas(ambiente.pastaPrograma);
        resultado = ExecucaoSeguinte(ambiente, remotas, aplicadas);
    }
    if (!resultado.houveDownload)
        return;

    const bool gravou = GravarAplicadas(ambiente.pastaPrograma,
                                        TabelaAplicadaApos(remotas, resultado.falhas, aplicadas));
    if (gravou && resultado.falhas.isEmpty() && ambiente.notificar) {
        try {
            ambiente.notificar(kNotificacao, kTituloNotificacao, kCorpoNotificacao);
        } catch (...) {
            // A notification that cannot be shown is not the user's problem.
        }
    }
}
