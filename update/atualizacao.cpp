#include "update/atualizacao.h"

#include "base/fluxo_arquivo.h"
#include "base/log.h"
#include "codec/codec_se.h"
#include "platform/arquivos.h"
#include "update/arquivo_aplicadas_p.h"
#include "update/download.h"
#include "update/downloads_adiante_p.h"
#include "update/falhas_instalacao_p.h"
#include "update/instalacao_p.h"
#include "update/instalacoes_em_lote_p.h"
#include "update/janela_atualizacao.h"
#include "update/pasta_programa.h"
#include "update/verificacao_p.h"
#include "update/versoes_remotas_p.h"

#include <QDir>

#include <functional>
#include <optional>

namespace {

const QString kNotificacao = QStringLiteral("MorvenaNotification");
const QString kTituloNotificacao = QStringLiteral("Transferências completadas");
const QString kCorpoNotificacao = QStringLiteral("Todos os arquivos foram instalados com sucesso");

// What the run did: whether it fetched anything, why the first fetched row that was not
// installed failed, and the rows it did not apply (failed, or never offered).
struct Resultado {
    bool houveDownload = false;
    std::optional<QString> falhaInstalacao;
    QList<qsizetype> naoAplicadas;
};

// The next row's download, with the row whose download ended the run named in the log.
std::optional<QString> ObterRegistrando(DownloadsAdiante& downloads, const LinhaVersao& linha) {
    try {
        return downloads.Proxima();
    } catch (const std::exception& erro) {
        qCWarning(logDownload).noquote()
            << QStringLiteral("\"%1\" (%2) não pôde ser baixado: %3")
                   .arg(linha.arquivo(), linha.diretorio(), QString::fromUtf8(erro.what()));
        throw;
    }
}

// Installs the row once its download is in, while the next row downloads.
void InstalarBaixada(InstalacoesEmLote& instalacoes, DownloadsAdiante& downloads, qsizetype indice,
                     const LinhaVersao& linha) {
    if (const std::optional<QString> motivo = ObterRegistrando(downloads, linha)) {
        instalacoes.Anotar(indice, *motivo);
        return;
    }
    downloads.Janela().Bombear();
    instalacoes.Instalar(indice, linha);
}

// Puts the batch's rows in place and counts each outcome.
void Assentar(InstalacoesEmLote& instalacoes, const QList<LinhaVersao>& remotas,
              FalhasInstalacao& falhas, Resultado& resultado) {
    for (InstalacoesEmLote::Desfecho& desfecho : instalacoes.Concluir()) {
        falhas.Registrar(remotas[desfecho.indice], !desfecho.falha);
        if (!desfecho.falha)
            continue;
        if (!resultado.falhaInstalacao)
            resultado.falhaInstalacao = std::move(desfecho.falha);
        resultado.naoAplicadas.append(desfecho.indice);
    }
}

// Fetches the offered rows `mudou` picks, in table order, and counts each installation's
// outcome in `falhas`. fArq counts every row, fetched or not: the progress text shows the
// row's place in the table.
Resultado ObterLinhas(AmbienteAtualizacao& ambiente, const QList<LinhaVersao>& remotas,
                      FalhasInstalacao& falhas,
                      const std::function<bool(const LinhaVersao&)>& mudou) {
    // Decided before anything is fetched: a failure counted during this run only weighs on the
    // next one.
    QList<bool> oferecidas;
    QList<qsizetype> buscadas;
    for (qsizetype linha = 0; linha < remotas.size(); ++linha) {
        oferecidas.append(LinhaOferecida(remotas[linha], falhas));
        if (oferecidas.back() && mudou(remotas[linha]))
            buscadas.append(linha);
    }
    DownloadsAdiante downloads(ambiente, remotas, buscadas);
    InstalacoesEmLote instalacoes(ambiente.pastaPrograma, ambiente.reserva, downloads.Janela());
    Resultado resultado;
    qsizetype proxima = 0;
    try {
        for (qsizetype linha = 0; linha < remotas.size(); ++linha) {
            ++ambiente.janela.fArq;
            if (!oferecidas[linha]) {
                resultado.naoAplicadas.append(linha);
                continue;
            }
            if (proxima == buscadas.size() || buscadas[proxima] != linha)
                continue;
            ++proxima;
            resultado.houveDownload = true;
            InstalarBaixada(instalacoes, downloads, linha, remotas[linha]);
            if (instalacoes.Cheio())
                Assentar(instalacoes, remotas, falhas, resultado);
        }
    } catch (...) {
        // A download that ends the run leaves the rows before it installed, as they were
        // installed one by one.
        Assentar(instalacoes, remotas, falhas, resultado);
        throw;
    }
    Assentar(instalacoes, remotas, falhas, resultado);
    return resultado;
}

Resultado PrimeiraExecucao(AmbienteAtualizacao& ambiente, const QList<LinhaVersao>& remotas,
                           FalhasInstalacao& falhas) {
    qCInfo(logVerificacao) << "primeira execução (sem update.se): todas as" << remotas.size()
                           << "linhas oferecidas são baixadas, sem pergunta";
    return ObterLinhas(ambiente, remotas, falhas, [](const LinhaVersao&) { return true; });
}

Resultado ExecucaoSeguinte(AmbienteAtualizacao& ambiente, const QList<LinhaVersao>& remotas,
                           const IndiceAplicadas& aplicadas, FalhasInstalacao& falhas) {
    if (!VerificarAtualizacao(remotas, aplicadas, falhas, ambiente.janela))
        return {};
    return ObterLinhas(ambiente, remotas, falhas,
                       [&](const LinhaVersao& remota) { return LinhaMudou(remota, aplicadas); });
}

// The applied rows, or nothing for a first run. A damaged file would otherwise stop every
// update for good: whatever stands at "update.se" and cannot be read as an applied table is
// moved aside, where it can still be looked at, and the run writes a good file at its end.
std::optional<TabelaVersoes> AplicadasOuPrimeiraExecucao(const QString& pastaPrograma) {
    const QString caminho = CaminhoAplicadas(pastaPrograma);
    const plataforma::TipoEntrada tipo = plataforma::TipoSemSeguir(caminho);
    if (tipo == plataforma::TipoEntrada::Nenhuma)
        return std::nullopt;
    // Only a regular file is read: a link is never read through, a pipe could block forever.
    if (tipo == plataforma::TipoEntrada::Arquivo) {
        try {
            TabelaVersoes aplicadas = CarregarAplicadas(pastaPrograma);
            ExigirCamposVerificacao(aplicadas);
            return aplicadas;
        } catch (const std::exception&) {
            // Set aside below.
        }
    }
    try {
        plataforma::Afastar(caminho, CaminhoIlegivel(caminho));
    } catch (const std::exception&) {
        // A file left in place is replaced by the good one this run writes.
    }
    return std::nullopt;
}

void MostrarNotificacao(const AmbienteAtualizacao& ambiente) {
    if (!ambiente.notificar)
        return;
    try {
        ambiente.notificar(kNotificacao, kTituloNotificacao, kCorpoNotificacao);
        qCInfo(logRegistro).noquote() << "notificação enviada:" << kTituloNotificacao;
    } catch (...) {
        // A notification that cannot be shown is not the user's problem.
    }
}

void LembrarFalhas(const AmbienteAtualizacao& ambiente, const QList<LinhaVersao>& remotas,
                   FalhasInstalacao& falhas) {
    falhas.Podar(remotas);
    GravarFalhas(ambiente.pastaPrograma, falhas, ambiente.reserva);
}

// Every folder the files of the recorded rows were installed into.
QStringList PastasDasLinhas(const QString& pastaPrograma, const TabelaVersoes& tabela) {
    QStringList pastas{pastaPrograma};
    for (const LinhaVersao& linha : LinhasDaTabela(tabela)) {
        if (linha.Instalavel())
            pastas.append(PastaExtracao(pastaPrograma, linha.diretorio()));
    }
    pastas.removeDuplicates();
    return pastas;
}

// A run killed or cut off by a power loss leaves its work files beside what it was writing, and
// on Windows a replacement sets aside the programs and libraries that were running
// ("<name>.antigo"): in the program folder and in the install folders directly under it, never
// deeper. What still runs stays for a later run.
void RemoverSobrasDeExecucaoInterrompida(const QString& pastaPrograma) {
    int removidos = plataforma::RemoverSobrasDeTrabalho(pastaPrograma);
    // NoSymLinks: a link may point anywhere, and nothing behind it is the launcher's.
    const QStringList subpastas =
        QDir(pastaPrograma)
            .entryList(QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& subpasta : subpastas)
        removidos += plataforma::RemoverSobrasDeTrabalho(pastaPrograma + subpasta);
    if (removidos > 0)
        qCInfo(logInstalacao).noquote()
            << "sobras de execuções anteriores removidas (arquivos de trabalho e postos de lado):"
            << removidos;
}

} // namespace

std::optional<QString> ObterEInstalar(AmbienteAtualizacao& ambiente, const LinhaVersao& linha) {
    if (const std::optional<QString> motivo = ObterArquivo(ambiente.http, ambiente.chaves, linha))
        return motivo;
    ambiente.janela.Bombear();
    return InstalarComMotivo(linha, ambiente.pastaPrograma, ambiente.janela, ambiente.reserva);
}

TabelaVersoes TabelaAplicadaApos(const TabelaVersoes& remotas, const QList<LinhaVersao>& linhas,
                                 const QList<qsizetype>& naoAplicadas,
                                 const IndiceAplicadas& aplicadas) {
    QList<bool> aplicada(remotas.linhas.size(), true);
    for (const qsizetype linha : naoAplicadas)
        aplicada[linha] = false;
    const TabelaVersoes& anteriores = aplicadas.Tabela();
    // Where each remote field stands in the applied table, or -1: an older file may order its
    // fields otherwise or lack some.
    QList<qsizetype> camposAnteriores;
    for (const Campo& campo : remotas.campos)
        camposAnteriores.append(anteriores.IndiceCampo(campo.nome));
    TabelaVersoes registro{remotas.campos, {}};
    for (qsizetype linha = 0; linha < remotas.linhas.size(); ++linha) {
        if (aplicada[linha]) {
            registro.linhas.append(remotas.linhas[linha]);
            continue;
        }
        const std::optional<qsizetype> anterior =
            aplicadas.LocalizarAplicada(linhas[linha].arquivo());
        if (!anterior)
            continue;
        Linha valores;
        for (const qsizetype campo : camposAnteriores)
            valores.append(campo < 0 ? QVariant() : anteriores.linhas[*anterior][campo]);
        registro.linhas.append(valores);
    }
    return registro;
}

bool GravarAplicadas(const QString& pastaPrograma, const TabelaVersoes& tabela,
                     const plataforma::ReservaDisco& reserva) {
    const QString intermediario = CaminhoIntermediario(pastaPrograma);
    // A file or a link there is replaced by the writer; a folder would stop every save.
    const plataforma::TipoEntrada tipo = plataforma::TipoSemSeguir(intermediario);
    if (tipo == plataforma::TipoEntrada::Pasta || tipo == plataforma::TipoEntrada::Outra)
        plataforma::Afastar(intermediario, CaminhoIlegivel(intermediario));
    {
        // Read back and removed right here: a flush would buy nothing.
        base::GravadorAtomico gravador(intermediario, reserva,
                                       plataforma::ArquivoNovo::Descarga::Dispensar);
        gravador.Gravar(SerializarTabela(tabela));
        gravador.Confirmar();
    }
    bool gravou = false;
    try {
        // A row recorded as applied must find its files in place after a power cut: the renames
        // that put them there reach the disk first, and the record's own rename after it.
        plataforma::DescarregarPastas(PastasDasLinhas(pastaPrograma, tabela));
        CompactarArquivo(intermediario, CaminhoAplicadas(pastaPrograma), {reserva});
        plataforma::DescarregarPastas({pastaPrograma});
        gravou = true;
    } catch (const std::exception& erro) {
        // The previous applied-versions file stays: the next run offers this update again.
        qCWarning(logRegistro).noquote()
            << "update.se não gravado:" << QString::fromUtf8(erro.what());
    }
    plataforma::RemoverSemSeguir(intermediario);
    return gravou;
}

std::optional<QString> AtualizarArquivos(AmbienteAtualizacao& ambiente) {
    JanelaAtualizacao& janela = ambiente.janela;
    const TabelaVersoes remotas = AbrirVersoes(ambiente.banco, janela, ambiente.limitesBanco);
    // Typed once: the check, the fetching, the failures and the record all read these.
    const QList<LinhaVersao> linhas = LinhasDaTabela(remotas);
    janela.fTotal = static_cast<qint32>(remotas.linhas.size());
    janela.fArq = 0;
    plataforma::GarantirPastaReal(PastaTrabalho(ambiente.pastaPrograma));
    RemoverSobrasDeExecucaoInterrompida(ambiente.pastaPrograma);

    FalhasInstalacao falhas = CarregarFalhas(ambiente.pastaPrograma);
    const std::optional<TabelaVersoes> aplicadas =
        AplicadasOuPrimeiraExecucao(ambiente.pastaPrograma);
    // Built once: the check, the fetching and the record all look the remote rows up by name.
    const TabelaVersoes nenhuma{campos_versao::CamposVersao(), {}};
    const IndiceAplicadas indice(aplicadas ? *aplicadas : nenhuma);
    Resultado resultado;
    try {
        resultado = aplicadas ? ExecucaoSeguinte(ambiente, linhas, indice, falhas)
                              : PrimeiraExecucao(ambiente, linhas, falhas);
    } catch (...) {
        // Failures counted before a download broke off the run still count: a row that fails
        // before another that cannot be downloaded would otherwise ask forever.
        LembrarFalhas(ambiente, linhas, falhas);
        throw;
    }
    if (!resultado.houveDownload) {
        qCInfo(logRegistro) << "nada foi baixado: update.se fica como estava";
        return std::nullopt;
    }

    LembrarFalhas(ambiente, linhas, falhas);
    const bool gravou = GravarAplicadas(
        ambiente.pastaPrograma, TabelaAplicadaApos(remotas, linhas, resultado.naoAplicadas, indice),
        ambiente.reserva);
    if (!gravou) {
        qCWarning(logRegistro) << "update.se não pôde ser gravado";
        return resultado.falhaInstalacao.value_or(
            QStringLiteral("O registro das versões aplicadas (update.se) não pôde ser gravado"));
    }
    qCInfo(logRegistro).noquote()
        << QStringLiteral("update.se gravado: %1 de %2 linhas registradas como aplicadas")
               .arg(remotas.linhas.size() - resultado.naoAplicadas.size())
               .arg(remotas.linhas.size());
    if (resultado.falhaInstalacao)
        return resultado.falhaInstalacao;
    MostrarNotificacao(ambiente);
    return std::nullopt;
}
