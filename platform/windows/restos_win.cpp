#include "platform/windows/restos_win.h"

#include "platform/nome_de_trabalho_p.h"
#include "platform/windows/arquivo_aberto_win.h"
#include "platform/windows/arquivos_win.h"

#include <windows.h>

#include <string_view>

namespace plataforma::win {

namespace {

bool Existe(const std::wstring& caminho) {
    return ::GetFileAttributesW(caminho.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A work file, or a file set aside whose replacement stands beside it.
bool EhSobra(const std::wstring& prefixo, std::wstring_view nome) {
    if (trabalho::EhNomeDeTrabalho(nome))
        return true;
    const std::wstring_view original = trabalho::NomeOriginalDoAfastado(nome);
    return !original.empty() && Existe(prefixo + std::wstring(original));
}

} // namespace

int RemoverSobrasDeTrabalho(const std::wstring& pasta) noexcept {
    try {
        const DWORD daPasta = ::GetFileAttributesW(pasta.c_str());
        if (daPasta == INVALID_FILE_ATTRIBUTES || TipoPelosAtributos(daPasta) != TipoEntrada::Pasta)
            return 0;
        std::wstring prefixo = pasta;
        if (!prefixo.empty() && prefixo.back() != L'\\' && prefixo.back() != L'/')
            prefixo += L'\\';
        WIN32_FIND_DATAW entrada{};
        HANDLE primeira = ::FindFirstFileExW((prefixo + L"*").c_str(), FindExInfoBasic, &entrada,
                                             FindExSearchNameMatch, nullptr, 0);
        if (primeira == INVALID_HANDLE_VALUE)
            return 0;
        const Busca busca(primeira);
        int removidas = 0;
        do {
            const std::wstring_view nome = entrada.cFileName;
            // RemoverSemSeguir removes a link as itself, read-only cleared, and rechecks what it
            // opened: an entry swapped for a link since the listing is never followed.
            if (TipoPelosAtributos(entrada.dwFileAttributes) != TipoEntrada::Pasta &&
                EhSobra(prefixo, nome) && RemoverSemSeguir(prefixo + std::wstring(nome)))
                ++removidas;
        } while (::FindNextFileW(busca.get(), &entrada));
        return removidas;
    } catch (...) {
        // Out of memory for a path: what stays goes with the next run.
        return 0;
    }
}

} // namespace plataforma::win
