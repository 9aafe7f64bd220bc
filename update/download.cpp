#include "update/download.h"

#include "base/erros.h"
#include "platform/arquivos.h"
#include "update/download_sessao_p.h"
#include "update/download_url_p.h"
#include "update/formatacao_p.h"
#include "update/janela_atualizacao.h"
#include "update/pasta_programa.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <system_error>

namespace {

// The platform's failure, with its message, as the download reports every local file failure.
ErroArquivo ErroLocal(const std::system_error& erro, QFileDevice::FileError tipo) {
    return ErroArquivo(QString::fromStdString(erro.what()), tipo);
}

// Before the request, so that a local file that cannot be made costs none. A folder standing
// at the name would only refuse the rename once the whole body is in.
void CriarLocal(std::optional<plataforma::ArquivoNovo>& arquivo, const QString& caminho,
                const plataforma::ReservaDisco& reserva) {
    try {
        if (plataforma::TipoSemSeguir(caminho) == plataforma::TipoEntrada::Pasta)
            throw std::system_error(
                std::make_error_code(std::errc::is_a_directory),
                QStringLiteral("Falha ao criar \"%1\"").arg(caminho).toStdString());
        arquivo.emplace(caminho, reserva, plataforma::ArquivoNovo::Descarga::Dispensar);
    } catch (const std::system_error& erro) {
        throw ErroLocal(erro, QFileDevice::OpenError);
    }
}

void Confirmar(plataforma::ArquivoNovo& arquivo) {
    try {
        arquivo.Confirmar();
    } catch (const std::system_error& erro) {
        throw ErroLocal(erro, QFileDevice::WriteError);
    }
}

} // namespace

// One GET as the client sees it: keeps the final status, hands a 2xx body to `gravar` within
// the size accepted, keeps the start of any other body for the error, and fires the progress
// events when asked to.
class ClienteHttp::Transferencia : public ReceptorHttp {
public:
    using Gravar = std::function<void(QByteArrayView bloco)>;

    Transferencia(ClienteHttp& cliente, Gravar gravar, qint64 maximo, bool comProgresso)
        : cliente_(cliente), gravar_(std::move(gravar)), maximo_(maximo),
          comProgresso_(comProgresso) {}

    void Cabecalho(QByteArrayView linha) override;
    void Corpo(QByteArrayView bloco, qint64 anunciados) override;
    // The end event, once a body began, also when it failed or belongs to an error status.
    void Encerrar();

    bool sucesso() const { return codigo / 100 == 2; }

    int codigo = 0;
    QByteArray linhaStatus;
    QByteArray corpoErro;
    qint64 recebidos = 0;

private:
    void ConferirTamanho(qint64 tamanho) const;

    ClienteHttp& cliente_;
    Gravar gravar_;
    qint64 maximo_;
    bool comProgresso_;
    bool iniciou_ = false;
};

void ClienteHttp::Transferencia::Cabecalho(QByteArrayView linha) {
    QByteArrayView semFim = linha;
    while (semFim.endsWith('\n') || semFim.endsWith('\r'))
        semFim.chop(1);
    // libcurl itself takes lines of up to 100 KiB; ours is the stricter limit.
    if (semFim.size() > ErroDownload::kLimiteLinha)
        throw ErroDownload::LinhaLonga();
    if (!semFim.startsWith("HTTP/"))
        return;
    // Every status line starts a new answer: a 100 is followed by the real one.
    linhaStatus = semFim.toByteArray();
    const qsizetype espaco = linhaStatus.indexOf(' ');
    codigo = espaco < 0 ? 0 : linhaStatus.mid(espaco + 1, 3).toInt();
    if (codigo / 100 == 1 && codigo != 100)
        throw ErroDownload::DoStatus(linhaStatus, codigo, {});
}

void ClienteHttp::Transferencia::Corpo(QByteArrayView bloco, qint64 anunciados) {
    if (!iniciou_) {
        iniciou_ = true;
        if (comProgresso_)
            cliente_.IdHTTP1WorkBegin(std::max<qint64>(anunciados, 0));
    }
    if (sucesso()) {
        ConferirTamanho(std::max(anunciados, recebidos + bloco.size()));
        gravar_(bloco);
    } else {
        const qsizetype espaco = ErroDownload::kLimiteCorpo - corpoErro.size();
        corpoErro.append(bloco.first(std::clamp<qsizetype>(espaco, 0, bloco.size())));
        ConferirTamanho(recebidos + bloco.size());
    }
    recebidos += bloco.size();
    if (comProgresso_)
        cliente_.IdHTTP1Work(recebidos);
}

void ClienteHttp::Transferencia::ConferirTamanho(qint64 tamanho) const {
    if (maximo_ < 0 || tamanho <= maximo_)
        return;
    if (sucesso())
        throw ErroCorpoExcedido(maximo_);
    // An error page fails the download whatever its size: nothing more of it is worth reading.
    throw ErroDownload::DoStatus(linhaStatus, codigo, corpoErro);
}

void ClienteHttp::Transferencia::Encerrar() {
    if (iniciou_ && comProgresso_)
        cliente_.IdHTTP1WorkEnd();
}

ClienteHttp::ClienteHttp(JanelaAtualizacao& janela, const QString& urlBase,
                         const QString& pastaPrograma, const LimitesHttp& limites,
                         const plataforma::ReservaDisco& reserva,
                         const QByteArray& autoridadesExtras)
    : janela_(janela), urlBase_(urlBase), pastaPrograma_(pastaPrograma), limites_(limites),
      reserva_(reserva), sessao_(std::make_unique<SessaoCurl>(limites, autoridadesExtras)) {}

ClienteHttp::~ClienteHttp() = default;

void ClienteHttp::BaixarArquivo(const QString& sufixoUrl, const QString& nomeLocal,
                                const CorpoAceito& aceito) {
    janela_.DefinirValorProgresso(0);
    const QByteArray url = MontarUrlDownload(urlBase_, sufixoUrl);
    const QString caminho = CaminhoNaPastaTrabalho(pastaPrograma_, nomeLocal);
    std::optional<plataforma::ArquivoNovo> arquivo;
    CriarLocal(arquivo, caminho, reserva_);
    Transferencia transferencia(
        *this,
        [&](QByteArrayView bloco) {
            try {
                arquivo->Gravar(bloco.data(), bloco.size());
            } catch (const std::system_error& erro) {
                throw ErroLocal(erro, QFileDevice::WriteError);
            }
            if (aceito.aoReceber)
                aceito.aoReceber(bloco);
        },
        aceito.maximo, true);
    try {
        Receber(url, transferencia);
        Confirmar(*arquivo);
    } catch (...) {
        arquivo.reset(); // removes the work file with whatever arrived before the failure
        DeixarVazio(caminho);
        throw;
    }
}

QByteArray ClienteHttp::BaixarPequeno(const QString& sufixoUrl, qint64 maximo) {
    QByteArray corpo;
    Transferencia transferencia(
        *this, [&corpo](QByteArrayView bloco) { corpo.append(bloco); }, maximo, false);
    Receber(MontarUrlDownload(urlBase_, sufixoUrl), transferencia);
    return corpo;
}

// The caller and the run's clean-up expect an empty local file after a failure: a new one
// renamed in, so that nothing standing at that name is followed. Should even that fail, the
// download's own failure is still the one to report.
void ClienteHttp::DeixarVazio(const QString& caminho) const noexcept {
    try {
        plataforma::ArquivoNovo vazio(caminho, reserva_,
                                      plataforma::ArquivoNovo::Descarga::Dispensar);
        vazio.Confirmar();
    } catch (...) {
    }
}

void ClienteHttp::Receber(const QByteArray& url, Transferencia& transferencia) {
    ultimoBombeio_ = std::chrono::steady_clock::now();
    const SessaoCurl::Resultado resultado =
        sessao_->Executar(url, transferencia, [this] { BombearSeDevido(); });
    // The end event comes first, also for a failed body and for an error page.
    transferencia.Encerrar();
    if (resultado.receptor)
        std::rethrow_exception(resultado.receptor);
    if (resultado.curl.codigo != CURLE_OK) {
        ResultadoCurl curl = resultado.curl;
        curl.recebidos = transferencia.recebidos;
        LancarErroCurl(curl);
    }
    if (!transferencia.sucesso())
        throw ErroDownload::DoStatus(transferencia.linhaStatus, transferencia.codigo,
                                     transferencia.corpoErro);
}

void ClienteHttp::IdHTTP1WorkBegin(qint64 total) {
    janela_.DefinirMaximoProgresso(total);
}

void ClienteHttp::IdHTTP1Work(qint64 recebidos) {
    if (janela_.contador > 70) {
        Bombear();
        janela_.contador = 0;
    }
    ++janela_.contador;
    janela_.DefinirValorProgresso(recebidos);
    janela_.DefinirTextoStatus(
        QStringLiteral("Arquivo %1/%2 Transferência: ").arg(janela_.fArq).arg(janela_.fTotal) +
        FormatarTamanho(recebidos));
    // Without an announced length a share means nothing: the amount so far does.
    const qint64 maximo = janela_.MaximoProgresso();
    janela_.DefinirTextoDownload(
        QStringLiteral("Download em ... ") +
        (maximo > 0 ? FormatarPercentual(recebidos, maximo) : FormatarTamanho(recebidos)));
    janela_.DefinirProgressoVisivel(true);
}

void ClienteHttp::IdHTTP1WorkEnd() {
    Bombear();
    janela_.DefinirTextoStatus(QStringLiteral("Finalizando ..."));
    janela_.DefinirTextoDownload(QStringLiteral("Download Finalizado ..."));
}

void ClienteHttp::Bombear() {
    janela_.Bombear();
    ultimoBombeio_ = std::chrono::steady_clock::now();
}

void ClienteHttp::BombearSeDevido() {
    if (std::chrono::steady_clock::now() - ultimoBombeio_ >= limites_.intervaloBombeio)
        Bombear();
}
