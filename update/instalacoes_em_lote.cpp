/*
 * Installs several rows into one shared write batch and, when it completes, tells each row whether
 * it failed. Each row records the span [primeiro, fim) of batch file numbers it added, so Concluir
 * can charge each batch failure to the row that owns that file; a row's own failure, from
 * InstalarNoLote or Anotar, comes first.
 */
#include "update/instalacoes_em_lote_p.h"

#include "update/instalacao_p.h"
#include "update/janela_atualizacao.h"

InstalacoesEmLote::InstalacoesEmLote(const QString& pastaPrograma,
                                     const plataforma::ReservaDisco& reserva,
                                     JanelaAtualizacao& janela)
    : pastaPrograma_(pastaPrograma), reserva_(reserva), janela_(janela),
      lote_([&janela] { janela.Bombear(); }) {}

void InstalacoesEmLote::Instalar(qsizetype indice, const LinhaVersao& linha) {
    const qsizetype primeiro = lote_.Arquivos();
    std::optional<QString> falha = InstalarNoLote(linha, pastaPrograma_, janela_, reserva_, lote_);
    pendentes_.append({indice, linha, primeiro, lote_.Arquivos(), std::move(falha)});
}

void InstalacoesEmLote::Anotar(qsizetype indice, const QString& falha) {
    const qsizetype agora = lote_.Arquivos();
    // An empty span: no batch failure is ever charged to a noted row.
    pendentes_.append({indice, LinhaVersao(), agora, agora, falha});
}

bool InstalacoesEmLote::Cheio() const {
    return lote_.Bytes() >= kBytesPorLote || lote_.Arquivos() >= kArquivosPorLote;
}

QList<InstalacoesEmLote::Desfecho> InstalacoesEmLote::Concluir() {
    const std::vector<plataforma::LoteDescarga::Falha> falhas = lote_.Concluir();
    QList<Desfecho> desfechos;
    auto falha = falhas.cbegin();
    for (Pendente& pendente : pendentes_) {
        // The failures come in the order the files were added, as the rows did.
        for (; falha != falhas.cend() && falha->indice < pendente.fim; ++falha) {
            if (!pendente.falha)
                pendente.falha = FalhaDeInstalacao(pendente.linha, falha->mensagem);
        }
        desfechos.append({pendente.indice, std::move(pendente.falha)});
    }
    pendentes_.clear();
    return desfechos;
}
