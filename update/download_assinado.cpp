#include "update/download_assinado_p.h"

#include "update/download.h"
#include "update/download_erros_p.h"
#include "update/minisign_comentario.h"
#include "update/pasta_programa.h"

namespace {

QByteArray BaixarAssinatura(ClienteHttp& http, const QString& sufixoUrl) {
    try {
        return http.BaixarPequeno(SufixoUrlAssinatura(sufixoUrl),
                                  minisign::kTamanhoMaximoAssinatura);
    } catch (const ErroCorpoExcedido&) {
        throw RecusaAssinatura(sufixoUrl, QStringLiteral("a assinatura tem mais de %1 bytes")
                                              .arg(minisign::kTamanhoMaximoAssinatura));
    } catch (const ErroDownload& erro) {
        // Only a server that says the signature is not there says the file is unsigned;
        // anything else is a download that failed, as the file's own would have.
        if (erro.status() == 404)
            throw RecusaAssinatura(
                sufixoUrl,
                QStringLiteral("sem assinatura (%1)").arg(QString::fromUtf8(erro.what())));
        throw;
    }
}

struct AssinaturaLida {
    minisign::Assinatura assinatura;
    minisign::ComentarioConfiavel comentario; // not trusted before VerificarAssinatura
};

AssinaturaLida LerAssinatura(const QString& sufixoUrl, const QByteArray& texto) {
    try {
        AssinaturaLida lida{minisign::LerAssinatura(texto), {}};
        lida.comentario = minisign::LerComentario(lida.assinatura.comentarioConfiavel);
        return lida;
    } catch (const Erro& erro) {
        throw RecusaAssinatura(sufixoUrl, QString::fromUtf8(erro.what()));
    }
}

} // namespace

RecusaAssinatura::RecusaAssinatura(const QString& sufixoUrl, const QString& motivo)
    : Erro(QStringLiteral("Arquivo \"%1\" recusado: %2").arg(sufixoUrl, motivo)) {}

QString SufixoUrlAssinatura(const QString& sufixoUrl) {
    return sufixoUrl + QStringLiteral(".minisig");
}

void BaixarAssinado(ClienteHttp& http, const LinhaVersao& linha,
                    const QList<minisign::ChavePublica>& chaves) {
    const QString sufixoUrl = SufixoUrlBaixado(linha.diretorio(), linha.arquivo());
    const AssinaturaLida lida = LerAssinatura(sufixoUrl, BaixarAssinatura(http, sufixoUrl));
    minisign::CalculoResumo resumo;
    qint64 recebidos = 0;
    // The size is not trusted yet, but bounds the download: a larger file cannot be the one
    // signed, and an endless one would otherwise be read to the disk's reserve.
    CorpoAceito aceito;
    aceito.maximo = lida.comentario.tamanho;
    aceito.aoReceber = [&](QByteArrayView bloco) {
        resumo.Acrescentar(bloco);
        recebidos += bloco.size();
    };
    // A retry that starts the file over starts its hash over: only the bytes installed count.
    aceito.aoRecomecar = [&] {
        resumo = minisign::CalculoResumo();
        recebidos = 0;
    };
    try {
        http.BaixarArquivo(sufixoUrl, NomeBaixado(linha.arquivo()), aceito);
    } catch (const ErroCorpoExcedido&) {
        throw RecusaAssinatura(
            sufixoUrl,
            QStringLiteral("o arquivo passa dos %1 bytes assinados").arg(lida.comentario.tamanho));
    }
    try {
        minisign::VerificarAssinatura(lida.assinatura, resumo.Concluir(), chaves);
        minisign::ConferirLinha(lida.comentario, linha);
        minisign::ConferirTamanho(lida.comentario, recebidos);
    } catch (const Erro& erro) {
        throw RecusaAssinatura(sufixoUrl, QString::fromUtf8(erro.what()));
    }
}
