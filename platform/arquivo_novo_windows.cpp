#include "platform/arquivo_novo_windows_p.h"
#include "platform/arquivos.h"

#include <optional>

namespace plataforma {

namespace {

// What a new file has on Windows beyond its read-only attribute: everyone reads it, as a new
// file on Linux (0644).
constexpr QFileDevice::Permissions kLeitura = QFileDevice::ReadOwner | QFileDevice::ReadUser |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr QFileDevice::Permissions kEscritaDoDono =
    QFileDevice::WriteOwner | QFileDevice::WriteUser;

win::ArquivoNovo::Descarga DescargaDoNucleo(ArquivoNovo::Descarga descarga) {
    return descarga == ArquivoNovo::Descarga::Sincronizar ? win::ArquivoNovo::Descarga::Sincronizar
                                                          : win::ArquivoNovo::Descarga::Dispensar;
}

} // namespace

ArquivoNovo::ArquivoNovo(const QString& destino, const ReservaDisco& reserva, Descarga descarga)
    : destino_(destino), estado_(std::make_unique<Estado>()) {
    estado_->nucleo = std::make_unique<win::ArquivoNovo>(
        CaminhoNativo(destino), win::ReservaDoVolume{reserva.maxima, reserva.percentual},
        DescargaDoNucleo(descarga));
}

// The core's destructor removes a work file never confirmed.
ArquivoNovo::~ArquivoNovo() = default;

void ArquivoNovo::Gravar(const char* dados, qint64 tamanho) {
    estado_->ExigirNucleo(destino_);
    // The core refuses a spent file even for nothing to write.
    estado_->nucleo->Gravar(dados, tamanho > 0 ? static_cast<std::size_t>(tamanho) : 0);
}

// Windows keeps one permission of the owner's, whether the file may be written.
QFileDevice::Permissions ArquivoNovo::Permissoes() const {
    if (!estado_->nucleo)
        return {};
    return estado_->nucleo->SomenteLeitura() ? kLeitura : kLeitura | kEscritaDoDono;
}

void ArquivoNovo::DefinirPermissoes(QFileDevice::Permissions permissoes) {
    if (estado_->nucleo)
        estado_->nucleo->DefinirSomenteLeitura(!(permissoes & kEscritaDoDono));
}

void ArquivoNovo::DefinirDataModificacao(const QDateTime& data) {
    if (estado_->nucleo)
        estado_->nucleo->DefinirDataModificacao(
            data.isValid() ? std::optional(data.toMSecsSinceEpoch()) : std::nullopt);
}

void ArquivoNovo::Confirmar() {
    estado_->ExigirNucleo(destino_);
    estado_->nucleo->Confirmar();
}

} // namespace plataforma
