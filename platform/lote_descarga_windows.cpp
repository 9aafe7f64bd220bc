#include "platform/arquivo_novo_windows_p.h"
#include "platform/arquivos.h"
#include "platform/windows/lote_descarga_win.h"

#include <QDir>

#include <utility>

namespace plataforma {

struct LoteDescarga::Estado {
    win::LoteDescarga nucleo;
    std::vector<QString> destinos; // as the caller wrote them, one per file since Concluir()
    QStringList pastas;
};

LoteDescarga::LoteDescarga() : estado_(std::make_unique<Estado>()) {}

// The core's destructor removes the work files it still holds.
LoteDescarga::~LoteDescarga() = default;

void LoteDescarga::Acrescentar(ArquivoNovo& arquivo) {
    arquivo.estado_->ExigirNucleo(arquivo.destino_);
    estado_->destinos.reserve(estado_->destinos.size() + 1);
    // Spent from here on, as after Confirmar(); should the core refuse it, its work file goes.
    estado_->nucleo.Acrescentar(std::move(arquivo.estado_->nucleo));
    estado_->destinos.push_back(arquivo.destino_);
}

bool LoteDescarga::Cheio() const {
    return estado_->nucleo.Cheio();
}

void LoteDescarga::DescarregarAbertos() noexcept {
    estado_->nucleo.DescarregarAbertos();
}

std::vector<LoteDescarga::Falha> LoteDescarga::Concluir() {
    const std::vector<win::LoteDescarga::Falha> doNucleo = estado_->nucleo.Concluir();
    const std::vector<QString> destinos = std::exchange(estado_->destinos, {});
    std::vector<Falha> falhas;
    for (const win::LoteDescarga::Falha& falha : doNucleo)
        falhas.push_back({static_cast<qsizetype>(falha.indice), destinos.at(falha.indice),
                          falha.codigo, QString::fromStdString(falha.mensagem)});
    for (const std::wstring& pasta : estado_->nucleo.PastasRecebidas()) {
        const QString comBarras = QDir::fromNativeSeparators(QString::fromStdWString(pasta));
        if (!estado_->pastas.contains(comBarras))
            estado_->pastas.append(comBarras);
    }
    return falhas;
}

const QStringList& LoteDescarga::PastasRecebidas() const {
    return estado_->pastas;
}

qsizetype LoteDescarga::Arquivos() const {
    return static_cast<qsizetype>(estado_->nucleo.Arquivos());
}

qint64 LoteDescarga::Bytes() const {
    return estado_->nucleo.Bytes();
}

// Every rename was made with MOVEFILE_WRITE_THROUGH, which returns only once it is on the disk:
// no folder holds anything left to flush.
void DescarregarPastas(const QStringList&) {}

} // namespace plataforma
