/*
 * Streams files through zlib. Compression feeds a reader's pieces to a deflater that writes into
 * an atomic writer, and both decompressions feed them to an inflater that writes to a file or to a
 * growing array. Bytes read and bytes produced go to one counter, so progress fires per MiB of
 * combined traffic. A written file ends in Confirmar, which may add execute bits and then hands
 * the writer to a batch or confirms it.
 */
#include "codec/codec_se.h"

#include "base/erros.h"
#include "base/fluxo_arquivo.h"
#include "codec/fluxo_zlib_p.h"

#include <zlib.h>

using base::ContadorProgresso;
using base::GravadorAtomico;
using base::LeitorArquivo;
using codec::Deflador;
using codec::Inflador;
using codec::Saida;

namespace {

// Both sides count: input that inflates to nothing (a run of empty blocks) still takes time.
void Inflar(const QString& origem, LeitorArquivo& leitor, const Saida& saida,
            const base::Progresso& progresso = {}) {
    ContadorProgresso contador(progresso);
    Inflador inflador(origem, [&](QByteArrayView dados) {
        saida(dados);
        contador.Contar(dados.size());
    });
    for (;;) {
        const QByteArrayView bloco = leitor.Ler();
        // The loop ends only when Descomprimir returns true, so pieces after that one are never
        // read.
        if (inflador.Descomprimir(bloco))
            return;
        contador.Contar(bloco.size());
    }
}

// Each read bit shifted two places down is the execute bit of the same class.
QFileDevice::Permissions ComExecucao(QFileDevice::Permissions permissoes) {
    constexpr QFileDevice::Permissions leitura = QFileDevice::ReadOwner | QFileDevice::ReadUser |
                                                 QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Masking to the read bits before the shift keeps the write bits out of it: ReadOwner 0x4000
    // becomes ExeOwner 0x1000, while WriteOwner 0x2000 would otherwise set 0x0800, which names no
    // permission.
    return permissoes | QFileDevice::Permissions::fromInt((permissoes & leitura).toInt() >> 2);
}

void Confirmar(GravadorAtomico& gravador, const codec::OpcoesGravacao& opcoes) {
    // Permissions must be set before the hand-over, because Acrescentar takes the file and the
    // writer is spent after it.
    if (opcoes.executavel)
        gravador.DefinirPermissoes(ComExecucao(gravador.Permissoes()));
    if (opcoes.lote)
        opcoes.lote->Acrescentar(gravador);
    else
        gravador.Confirmar(opcoes.progresso);
}

} // namespace

void CompactarArquivo(const QString& origem, const QString& destino,
                      const codec::OpcoesGravacao& opcoes) {
    LeitorArquivo leitor(origem);
    GravadorAtomico gravador(destino, opcoes.reserva, opcoes.descarga);
    ContadorProgresso contador(opcoes.progresso);
    Deflador deflador(origem, [&](QByteArrayView dados) {
        gravador.Gravar(dados);
        contador.Contar(dados.size());
    });
    for (;;) {
        const QByteArrayView bloco = leitor.Ler();
        // The empty piece at the end of the file still reaches Comprimir before the loop stops, so
        // the deflater gets one final call with no input.
        deflador.Comprimir(bloco);
        if (bloco.isEmpty())
            break;
        contador.Contar(bloco.size());
    }
    Confirmar(gravador, opcoes);
}

void DescompactarArquivo(const QString& origem, const QString& destino,
                         const codec::OpcoesGravacao& opcoes) {
    LeitorArquivo leitor(origem);
    GravadorAtomico gravador(destino, opcoes.reserva, opcoes.descarga);
    Inflar(
        origem, leitor, [&gravador](QByteArrayView dados) { gravador.Gravar(dados); },
        opcoes.progresso);
    Confirmar(gravador, opcoes);
}

QByteArray DescompactarParaMemoria(const QString& origem, qsizetype limite) {
    LeitorArquivo leitor(origem);
    QByteArray conteudo;
    Inflar(origem, leitor, [&](QByteArrayView dados) {
        // Comparing against the room left avoids overflowing the sum. With limite at 256 MiB and
        // 255 MiB held, a 2 MiB piece throws before it is appended, and filling exactly to limite
        // is allowed.
        if (dados.size() > limite - conteudo.size())
            throw ErroDaBiblioteca(
                Biblioteca::Zlib,
                QStringLiteral("Falha ao descompactar \"%1\": o conteúdo passa de %2 bytes")
                    .arg(origem)
                    .arg(limite),
                Z_MEM_ERROR);
        conteudo.append(dados);
    });
    return conteudo;
}
