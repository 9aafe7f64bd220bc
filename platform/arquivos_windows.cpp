/*
 * Forwards each platform file operation to the win core, converting QString paths with
 * CaminhoNativo and mapping results back into the launcher's types. Errors the core throws pass
 * through unchanged. TravaExclusiva and ArquivoAcrescimo keep the core object inside their private
 * Estado, built in the constructor from the converted path, and delegate every call to it.
 */
#include "platform/arquivos.h"
#include "platform/caminho_nativo_windows_p.h"

#include "platform/windows/arquivos_win.h"

#include <string>

// The file operations on the Windows core: paths become native ones, and the core's
// std::system_error, already in the launcher's words, passes through.
namespace plataforma {

namespace {

// Outra breaks out of the switch, so the return after it also covers any value outside the listed
// enumerators.
TipoEntrada DoNucleo(win::TipoEntrada tipo) {
    switch (tipo) {
    case win::TipoEntrada::Nenhuma:
        return TipoEntrada::Nenhuma;
    case win::TipoEntrada::Arquivo:
        return TipoEntrada::Arquivo;
    case win::TipoEntrada::Pasta:
        return TipoEntrada::Pasta;
    case win::TipoEntrada::Link:
        return TipoEntrada::Link;
    case win::TipoEntrada::Outra:
        break;
    }
    return TipoEntrada::Outra;
}

} // namespace

TipoEntrada TipoSemSeguir(const QString& caminho) {
    return DoNucleo(win::TipoSemSeguir(CaminhoNativo(caminho)));
}

void GarantirPastaReal(const QString& caminho) {
    win::GarantirPastaReal(CaminhoNativo(caminho));
}

bool RemoverSemSeguir(const QString& caminho) noexcept {
    return win::RemoverSemSeguir(CaminhoNativo(caminho));
}

void EsvaziarPasta(const QString& caminho) noexcept {
    win::EsvaziarPasta(CaminhoNativo(caminho));
}

void Afastar(const QString& origem, const QString& destino) {
    win::Afastar(CaminhoNativo(origem), CaminhoNativo(destino));
}

EspacoVolume EspacoDoVolume(const QString& caminho) {
    // The core's total and livre are copied field by field into the launcher's type.
    const win::EspacoVolume espaco = win::EspacoDoVolume(CaminhoNativo(caminho));
    return {espaco.total, espaco.livre};
}

struct TravaExclusiva::Estado {
    explicit Estado(const std::wstring& caminho) : trava(caminho) {}
    win::TravaExclusiva trava;
};

// The path is converted before Estado exists, so the core lock is built directly from the wide
// string.
TravaExclusiva::TravaExclusiva(const QString& caminho)
    : estado_(std::make_unique<Estado>(CaminhoNativo(caminho))) {}

TravaExclusiva::~TravaExclusiva() = default;

// The result and any error come from the core lock.
bool TravaExclusiva::Tentar() {
    return estado_->trava.Tentar();
}

struct ArquivoAcrescimo::Estado {
    explicit Estado(const std::wstring& caminho) : arquivo(caminho) {}
    win::ArquivoAcrescimo arquivo;
};

ArquivoAcrescimo::ArquivoAcrescimo(const QString& caminho)
    : estado_(std::make_unique<Estado>(CaminhoNativo(caminho))) {}

ArquivoAcrescimo::~ArquivoAcrescimo() = default;

qint64 ArquivoAcrescimo::Tamanho() const {
    return estado_->arquivo.Tamanho();
}

void ArquivoAcrescimo::Acrescentar(const char* dados, qint64 tamanho) {
    estado_->arquivo.Acrescentar(dados, tamanho);
}

} // namespace plataforma
