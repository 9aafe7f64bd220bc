#include "codec/codec_se.h"

#include "codec/erros.h"
#include "codec/fluxo_arquivo.h"
#include "codec/fluxo_zlib.h"

#include <zlib.h>

using codec::Deflador;
using codec::GravadorAtomico;
using codec::Inflador;
using codec::LeitorArquivo;
using codec::Saida;

namespace {

void Inflar(const QString& origem, LeitorArquivo& leitor, const Saida& saida) {
    Inflador inflador(origem, saida);
    while (!inflador.Descomprimir(leitor.Ler())) {
    }
}

} // namespace

void CompactarArquivo(const QString& origem, const QString& destino) {
    LeitorArquivo leitor(origem);
    GravadorAtomico gravador(destino);
    Deflador deflador(origem, [&gravador](QByteArrayView dados) { gravador.Gravar(dados); });
    for (;;) {
        const QByteArrayView bloco = leitor.Ler();
        deflador.Comprimir(bloco);
        if (bloco.isEmpty())
            break;
    }
    gravador.Confirmar();
}

void DescompactarArquivo(const QString& origem, const QString& destino) {
    LeitorArquivo leitor(origem);
    GravadorAtomico gravador(destino);
    Inflar(origem, leitor, [&gravador](QByteArrayView dados) { gravador.Gravar(dados); });
    gravador.Confirmar();
}

QByteArray DescompactarParaMemoria(const QString& origem, qsizetype limite) {
    LeitorArquivo leitor(origem);
    QByteArray conteudo;
    Inflar(origem, leitor, [&](QByteArrayView dados) {
        if (dados.size() > limite - conteudo.size())
            throw ErroDescompactacao(
                QStringLiteral("Falha ao descompactar \"%1\": o conteúdo passa de %2 bytes")
                    .arg(origem)
                    .arg(limite),
                Z_MEM_ERROR);
        conteudo.append(dados);
    });
    return conteudo;
}
