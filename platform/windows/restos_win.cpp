#include "platform/windows/restos_win.h"

#include "platform/nome_de_trabalho_p.h"
#include "platform/windows/arquivo_aberto_win.h"
#include "platform/windows/arquivos_win.h"

#include <windows.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace plataforma::win {

namespace {

struct Entrada {
    std::wstring nome;
    DWORD atributos;
    bool devolvida = false; // renamed back to its name: gone from the listing's place
};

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

// A file set aside whose replacement never arrived (a kill between the two renames): the work
// file of its name still stands beside it while the name itself is free. It goes back, so that
// the product keeps its old file.
bool DevolverSeInterrompido(const std::wstring& prefixo, const std::vector<Entrada>& entradas,
                            std::wstring_view nome) {
    const std::wstring_view original = trabalho::NomeOriginalDoAfastado(nome);
    if (original.empty() || Existe(prefixo + std::wstring(original)))
        return false;
    const bool comTrabalho =
        std::any_of(entradas.begin(), entradas.end(), [original](const Entrada& outra) {
            return trabalho::NomeOriginalDoTrabalho(std::wstring_view(outra.nome)) == original;
        });
    // Without MOVEFILE_REPLACE_EXISTING: a file that appeared meanwhile under the name stays.
    return comTrabalho &&
           ::MoveFileExW((prefixo + std::wstring(nome)).c_str(),
                         (prefixo + std::wstring(original)).c_str(), MOVEFILE_WRITE_THROUGH);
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
        std::vector<Entrada> entradas;
        do {
            entradas.push_back({entrada.cFileName, entrada.dwFileAttributes, false});
        } while (::FindNextFileW(busca.get(), &entrada));
        int removidas = 0;
        // What goes back first: its work file is what tells it apart from a product's own file.
        for (Entrada& item : entradas) {
            item.devolvida = TipoPelosAtributos(item.atributos) == TipoEntrada::Arquivo &&
                             DevolverSeInterrompido(prefixo, entradas, item.nome);
            if (item.devolvida)
                ++removidas;
        }
        for (const Entrada& item : entradas) {
            // RemoverSemSeguir removes a link as itself, read-only cleared, and rechecks what it
            // opened: an entry swapped for a link since the listing is never followed.
            if (!item.devolvida && TipoPelosAtributos(item.atributos) != TipoEntrada::Pasta &&
                EhSobra(prefixo, item.nome) && RemoverSemSeguir(prefixo + item.nome))
                ++removidas;
        }
        return removidas;
    } catch (...) {
        // Out of memory for a path: what stays goes with the next run.
        return 0;
    }
}

} // namespace plataforma::win
