#include "update/download_transferencia_p.h"

#include "update/download_retentativa_p.h"
#include "update/download_retomada_p.h"
#include "update/janela_atualizacao.h"

#include <QDateTime>
#include <algorithm>

ClienteHttp::Transferencia::Transferencia(ClienteHttp& cliente, Destino destino, qint64 maximo,
                                          bool comProgresso, bool retomavel)
    : cliente_(cliente), destino_(std::move(destino)), maximo_(maximo), comProgresso_(comProgresso),
      retomavel_(retomavel) {}

std::optional<SessaoCurl::Retomada> ClienteHttp::Transferencia::Preparar() {
    codigo = 0;
    linhaStatus.clear();
    corpoErro.clear();
    recebidos = 0;
    conectou = false;
    retryAfter.reset();
    etag_.clear();
    ultimaModificacao_.clear();
    contentRange_.clear();
    cabecaCompleta_ = false;
    corpoIniciado_ = false;
    totalArquivo_ = -1;
    maisGuardados_ = std::max(maisGuardados_, guardados);
    pedida_.reset();
    if (guardados > 0) {
        // Without a validator the rest might belong to another file.
        if (retomavel_ && !validador_.isEmpty() && !recomecoPedido_)
            pedida_ = SessaoCurl::Retomada{guardados, validador_};
        else
            Recomecar();
    }
    recomecoPedido_ = false;
    return pedida_;
}

void ClienteHttp::Transferencia::Recomecar() {
    destino_.recomecar();
    guardados = 0;
    validador_.clear();
}

void ClienteHttp::Transferencia::Cabecalho(QByteArrayView linha) {
    QByteArrayView semFim = linha;
    while (semFim.endsWith('\n') || semFim.endsWith('\r'))
        semFim.chop(1);
    // libcurl itself takes lines of up to 100 KiB; ours is the stricter limit.
    if (semFim.size() > ErroDownload::kLimiteLinha)
        throw ErroDownload::LinhaLonga();
    if (semFim.startsWith("HTTP/")) {
        // Every status line starts a new answer: a 100 is followed by the real one.
        linhaStatus = semFim.toByteArray();
        const qsizetype espaco = linhaStatus.indexOf(' ');
        codigo = espaco < 0 ? 0 : linhaStatus.mid(espaco + 1, 3).toInt();
        if (codigo / 100 == 1 && codigo != 100)
            throw ErroDownload::DoStatus(linhaStatus, codigo, {});
        etag_.clear();
        ultimaModificacao_.clear();
        contentRange_.clear();
        retryAfter.reset();
        return;
    }
    if (cabecaCompleta_ || codigo == 100)
        return; // a chunked body's trailers, or the head of the interim answer
    if (semFim.isEmpty()) {
        cabecaCompleta_ = true;
        FimDaCabeca();
        return;
    }
    const qsizetype doisPontos = semFim.indexOf(':');
    if (doisPontos > 0)
        Cabecalho(semFim.first(doisPontos).trimmed(), semFim.sliced(doisPontos + 1).trimmed());
}

void ClienteHttp::Transferencia::Cabecalho(QByteArrayView nome, QByteArrayView valor) {
    const auto e = [&nome](const char* outro) {
        return nome.compare(outro, Qt::CaseInsensitive) == 0;
    };
    if (e("ETag"))
        etag_ = valor.toByteArray();
    else if (e("Last-Modified"))
        ultimaModificacao_ = valor.toByteArray();
    else if (e("Content-Range"))
        contentRange_ = valor.toByteArray();
    else if (e("Retry-After"))
        retryAfter = LerRetryAfter(valor, QDateTime::currentDateTimeUtc());
}

// Decided before the first byte of the body: whether it continues the file, replaces it, or
// is not the part asked for at all.
void ClienteHttp::Transferencia::FimDaCabeca() {
    if (pedida_) {
        if (codigo == 416)
            Recusar();
        if (codigo == 206) {
            const std::optional<FaixaConteudo> faixa = LerContentRange(contentRange_);
            if (!faixa || faixa->primeiro != pedida_->desde)
                Recusar();
            retomadasEm.append(pedida_->desde);
            totalArquivo_ = faixa->total;
            return;
        }
        if (sucesso())
            Recomecar(); // the file changed, or the server ignores ranges: this is all of it
    }
    if (sucesso())
        validador_ = ValidadorRetomada(etag_, ultimaModificacao_);
}

void ClienteHttp::Transferencia::Recusar() {
    recomecoPedido_ = true;
    throw RecomecoPedido{linhaStatus};
}

void ClienteHttp::Transferencia::InicioDoCorpo(qint64 anunciados) {
    if (sucesso() && totalArquivo_ < 0 && anunciados >= 0)
        totalArquivo_ = guardados + anunciados;
    if (!comProgresso_)
        return;
    if (!iniciou_) {
        iniciou_ = true;
        cliente_.IdHTTP1WorkBegin(std::max<qint64>(sucesso() ? totalArquivo_ : anunciados, 0));
    } else if (sucesso()) {
        // A later try goes on with the same bar, sized for the whole file.
        cliente_.janela_->DefinirMaximoProgresso(std::max<qint64>(totalArquivo_, 0));
    }
}

void ClienteHttp::Transferencia::Corpo(QByteArrayView bloco, qint64 anunciados) {
    if (!corpoIniciado_) {
        corpoIniciado_ = true;
        InicioDoCorpo(anunciados);
    }
    if (sucesso()) {
        ConferirTamanho(std::max(totalArquivo_, guardados + bloco.size()));
        destino_.gravar(bloco);
        guardados += bloco.size();
    } else {
        const qsizetype espaco = ErroDownload::kLimiteCorpo - corpoErro.size();
        corpoErro.append(bloco.first(std::clamp<qsizetype>(espaco, 0, bloco.size())));
        ConferirTamanho(recebidos + bloco.size());
    }
    recebidos += bloco.size();
    if (comProgresso_)
        cliente_.IdHTTP1Work(sucesso() ? guardados : recebidos);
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
