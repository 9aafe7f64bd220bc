// A program the lock tests start as another process, so that the lock is held by a process
// other than the test's:
//   auxiliar_trava_win tentar <file>
//       exits 0 when it took the lock, 1 when another holds it;
//   auxiliar_trava_win segurar <file> <event> <pid>
//       takes the lock, signals the named event, and holds the lock until process <pid> ends
//       (or this one is ended); exits 1 when another holds it.
// Exits 2 on any error.

#include "platform/windows/arquivo_aberto_win.h"
#include "platform/windows/arquivos_win.h"

#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <string>

namespace {

struct LiberarLocal {
    void operator()(wchar_t** argumentos) const noexcept { ::LocalFree(argumentos); }
};

int Segurar(const wchar_t* evento, const wchar_t* pid) {
    using plataforma::win::ArquivoAberto;
    const ArquivoAberto pronto(::OpenEventW(EVENT_MODIFY_STATE, FALSE, evento));
    const ArquivoAberto pai(::OpenProcess(SYNCHRONIZE, FALSE, std::stoul(pid)));
    if (!pronto.Aberto() || !pai.Aberto() || !::SetEvent(pronto.Valor()))
        return 2;
    ::WaitForSingleObject(pai.Valor(), INFINITE);
    return 0;
}

} // namespace

int main() {
    int quantos = 0;
    const std::unique_ptr<wchar_t*, LiberarLocal> argumentos(
        ::CommandLineToArgvW(::GetCommandLineW(), &quantos));
    if (!argumentos || quantos < 3)
        return 2;
    const std::wstring modo = argumentos.get()[1];
    try {
        plataforma::win::TravaExclusiva trava(argumentos.get()[2]);
        if (!trava.Tentar())
            return 1;
        if (modo == L"tentar")
            return 0;
        if (modo == L"segurar" && quantos == 5)
            return Segurar(argumentos.get()[3], argumentos.get()[4]);
    } catch (...) {
    }
    return 2;
}
