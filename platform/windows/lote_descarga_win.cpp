#include "platform/windows/lote_descarga_win.h"

#include "platform/em_paralelo_p.h"
#include "platform/windows/texto_win.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace plataforma::win {

namespace {

// Waits on the disk that run side by side: the volume answers concurrent flushes with fewer
// cache flushes than the same calls one after another.
constexpr unsigned kLinhasDescarga = 8;

std::wstring PastaDe(const std::wstring& destino) {
    const std::size_t separador = destino.find_last_of(L"\\/");
    return separador == std::wstring::npos ? std::wstring() : destino.substr(0, separador);
}

// FlushFileBuffers on every file, from up to kLinhasDescarga threads, this one among them.
template <class Pendente> void Sincronizar(const std::vector<Pendente*>& abertos) {
    EmParalelo(abertos.size(), kLinhasDescarga, [&abertos](std::size_t i) {
        abertos[i]->erro = abertos[i]->arquivo->Sincronizar();
    });
}

} // namespace

LoteDescarga::LoteDescarga() = default;

// Each pending file's own destructor removes its work file.
LoteDescarga::~LoteDescarga() = default;

void LoteDescarga::Acrescentar(std::unique_ptr<ArquivoNovo> arquivo) {
    arquivo->AplicarAtributos();
    if (Cheio())
        DescarregarAbertos();
    // Should the list not grow, the file is dropped with its work file.
    pendentes_.push_back({std::move(arquivo), 0, {}});
    ++abertos_;
}

bool LoteDescarga::Cheio() const {
    return abertos_ >= kMaximoAbertos;
}

void LoteDescarga::DescarregarAbertos() noexcept {
    std::vector<Pendente*> abertos;
    std::vector<Pendente*> sincronizar;
    try {
        for (Pendente& pendente : pendentes_) {
            if (!pendente.arquivo->Aberto())
                continue;
            abertos.push_back(&pendente);
            if (pendente.arquivo->Sincroniza())
                sincronizar.push_back(&pendente);
        }
    } catch (const std::bad_alloc&) {
        // Without room for the list the files stay open, and Concluir() flushes them.
        return;
    }
    if (!sincronizar.empty())
        Sincronizar(sincronizar);
    for (Pendente* pendente : abertos) {
        // A delayed write error can show only when the handle closes.
        const unsigned long aoFechar = pendente->arquivo->Fechar();
        if (pendente->erro == 0)
            pendente->erro = aoFechar;
        if (pendente->erro != 0) {
            pendente->acao = "gravar";
            pendente->arquivo->Descartar();
        }
    }
    abertos_ = 0;
}

void LoteDescarga::Renomear(Pendente& pendente, const OpcoesSubstituicao& opcoes,
                            std::vector<Falha>& falhas, std::size_t indice) {
    ArquivoNovo& arquivo = *pendente.arquivo;
    try {
        arquivo.Renomear(opcoes);
    } catch (const std::system_error& erro) {
        falhas.push_back({indice, arquivo.Destino(), erro.code(), erro.what()});
        return;
    }
    std::wstring pasta = PastaDe(arquivo.Destino());
    if (std::find(pastas_.begin(), pastas_.end(), pasta) == pastas_.end())
        pastas_.push_back(std::move(pasta));
}

std::vector<LoteDescarga::Falha> LoteDescarga::Concluir(const OpcoesSubstituicao& opcoes) {
    DescarregarAbertos();
    std::vector<Pendente> pendentes = std::exchange(pendentes_, {});
    std::vector<Falha> falhas;
    for (std::size_t i = 0; i < pendentes.size(); ++i) {
        Pendente& pendente = pendentes[i];
        // Still open: DescarregarAbertos() found no memory for its list, nothing was flushed.
        if (pendente.arquivo->Aberto() && pendente.erro == 0) {
            pendente.erro = ERROR_NOT_ENOUGH_MEMORY;
            pendente.acao = "gravar";
        }
        if (pendente.erro == 0) {
            Renomear(pendente, opcoes, falhas, i);
            continue;
        }
        pendente.arquivo->Descartar();
        const std::system_error erro =
            ErroDoSistema(pendente.erro, pendente.acao, pendente.arquivo->Destino());
        falhas.push_back({i, pendente.arquivo->Destino(), erro.code(), erro.what()});
    }
    return falhas;
}

long long LoteDescarga::Bytes() const {
    long long bytes = 0;
    for (const Pendente& pendente : pendentes_)
        bytes += pendente.arquivo->Gravados();
    return bytes;
}

} // namespace plataforma::win
