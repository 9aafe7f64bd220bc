#pragma once

// Internal to platform/: the Windows work file of an ArquivoNovo, which a LoteDescarga takes
// over.

#include "platform/arquivos.h"
#include "platform/caminho_nativo_windows_p.h"
#include "platform/windows/arquivo_novo_win.h"

#include <QString>

#include <memory>
#include <system_error>

namespace plataforma {

struct ArquivoNovo::Estado {
    std::unique_ptr<win::ArquivoNovo> nucleo; // null once a batch took it over

    // Throws std::errc::bad_file_descriptor once the work file went to a batch.
    void ExigirNucleo(const QString& destino) const {
        if (!nucleo)
            throw std::system_error(
                std::make_error_code(std::errc::bad_file_descriptor),
                QStringLiteral("Falha ao gravar \"%1\": o arquivo novo já foi confirmado ou "
                               "descartado")
                    .arg(destino)
                    .toStdString());
    }
};

} // namespace plataforma
