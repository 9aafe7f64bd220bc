#include "platform/arquivos.h"
#include "platform/caminho_nativo_windows_p.h"
#include "platform/windows/restos_win.h"

#include <new>

namespace plataforma {

int RemoverSobrasDeTrabalho(const QString& pasta) noexcept {
    try {
        return win::RemoverSobrasDeTrabalho(CaminhoNativo(pasta));
    } catch (const std::bad_alloc&) {
        // What stays goes with the next run.
        return 0;
    }
}

} // namespace plataforma
