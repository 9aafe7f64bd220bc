#include "platform/windows/processos_win.h"

#include "platform/windows/arquivo_aberto_win.h"
#include "platform/windows/texto_win.h"

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <system_error>

namespace plataforma::win {
namespace {

// Windows keeps at most this many characters of a process's name; the Linux side cuts there
// too, so that both answer alike.
constexpr std::size_t LimiteDoNome = 260;

// The longest path Windows accepts, with room for its terminating null.
constexpr DWORD MaiorCaminho = 32768;

std::wstring_view ParteDoArquivo(std::wstring_view nome) {
    const std::size_t barra = nome.find_last_of(L"\\/");
    return barra == std::wstring_view::npos ? nome : nome.substr(barra + 1);
}

// There is no path to name yet: the message says what failed and the system's text.
std::system_error FalhaAoLerOCaminho(DWORD codigo) {
    return std::system_error(static_cast<int>(codigo), std::system_category(),
                             "Falha ao ler o caminho do executável");
}

// Calls `cada` with each process of the machine; false when the list cannot be read.
template <typename Funcao> bool PercorrerProcessos(Funcao&& cada) {
    // A snapshot is closed as a file is.
    const ArquivoAberto instantaneo(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!instantaneo.Aberto())
        return false;
    const HANDLE bruto = instantaneo.Valor();
    PROCESSENTRY32W entrada{};
    entrada.dwSize = sizeof entrada;
    for (BOOL tem = ::Process32FirstW(bruto, &entrada); tem;
         tem = ::Process32NextW(bruto, &entrada)) {
        // szExeFile always ends in a null, even when Windows cut the name.
        if (!cada(entrada.th32ProcessID, std::wstring_view(entrada.szExeFile)))
            break;
    }
    return true;
}

} // namespace

std::wstring CaminhoDoExecutavel(std::size_t tamanhoInicial) {
    // Windows answers with the buffer's whole size, and no terminating null, when it cut.
    std::wstring caminho(std::clamp<std::size_t>(tamanhoInicial, 1, MaiorCaminho), L'\0');
    for (;;) {
        const DWORD tamanho =
            ::GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
        if (tamanho == 0)
            throw FalhaAoLerOCaminho(::GetLastError());
        if (tamanho < caminho.size()) {
            caminho.resize(tamanho);
            return caminho;
        }
        if (caminho.size() >= MaiorCaminho)
            throw FalhaAoLerOCaminho(ERROR_INSUFFICIENT_BUFFER);
        caminho.resize(std::min<std::size_t>(caminho.size() * 2, MaiorCaminho));
    }
}

std::wstring PastaDoCaminho(std::wstring_view caminho) {
    constexpr std::wstring_view PrefixoUnc = L"\\\\?\\UNC\\";
    constexpr std::wstring_view PrefixoLongo = L"\\\\?\\";
    std::wstring pasta;
    if (caminho.substr(0, PrefixoUnc.size()) == PrefixoUnc) {
        pasta = L"\\\\";
        caminho.remove_prefix(PrefixoUnc.size());
    } else if (caminho.substr(0, PrefixoLongo.size()) == PrefixoLongo) {
        caminho.remove_prefix(PrefixoLongo.size());
    }
    const std::size_t barra = caminho.find_last_of(L"\\/");
    if (barra != std::wstring_view::npos)
        pasta += caminho.substr(0, barra + 1);
    return pasta;
}

std::wstring PastaPrograma() {
    return PastaDoCaminho(CaminhoDoExecutavel());
}

bool NomeConfere(std::wstring_view nomeDoProcesso, std::wstring_view procurado) {
    if (nomeDoProcesso.empty())
        return false;
    const std::wstring nome = MaiusculasAscii(nomeDoProcesso.substr(0, LimiteDoNome));
    const std::wstring alvo = MaiusculasAscii(procurado);
    return ParteDoArquivo(nome) == alvo || nome == alvo;
}

std::vector<unsigned long> ProcessosComONome(std::wstring_view nome) {
    std::vector<unsigned long> pids;
    PercorrerProcessos([&](DWORD pid, std::wstring_view nomeDoProcesso) {
        if (NomeConfere(nomeDoProcesso, nome))
            pids.push_back(pid);
        return true;
    });
    return pids;
}

bool ProcessoAtivo(std::wstring_view nome) {
    bool achou = false;
    PercorrerProcessos([&](DWORD, std::wstring_view nomeDoProcesso) {
        achou = NomeConfere(nomeDoProcesso, nome);
        return !achou;
    });
    return achou;
}

} // namespace plataforma::win
