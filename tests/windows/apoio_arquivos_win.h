#pragma once

// What the tests of the Windows core share about files: a temporary folder of their own, files
// written and read back whole, and whether Wine runs them.

#include <windows.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace plataforma::win::teste {

// Wine exports its version from ntdll; Windows does not.
bool SobWine();

// `prefixo` followed by this process's id and a number no other call in it gave.
std::wstring Unico(std::wstring_view prefixo);

bool Existe(const std::wstring& caminho);

// Writes `conteudo` into a new file (replacing one there) with `atributos`.
void Escrever(const std::wstring& caminho, std::string_view conteudo,
              DWORD atributos = FILE_ATTRIBUTE_NORMAL);

// The whole content, or nothing when the file cannot be opened for reading.
std::optional<std::string> Ler(const std::wstring& caminho);

// Whether `pasta` holds nothing but "." and "..".
bool Vazia(const std::wstring& pasta);

// The names directly inside `pasta`, "." and ".." left out.
std::set<std::wstring> Nomes(const std::wstring& pasta);

// The case folder `caso` that tests/windows/preparar-ligacoes (a CTest fixture) made on the
// Linux side in the folder CTest names in MORVENA_LIGACOES, reached through Wine's Z: drive.
// Empty when the variable is not set.
std::wstring PastaDasLigacoes(std::wstring_view caso);

// A folder under the system's temporary folder, removed with everything inside at the end;
// links in it are removed as entries, never entered.
class PastaTemporaria {
public:
    PastaTemporaria();
    ~PastaTemporaria();
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;

    const std::wstring& Caminho() const { return caminho_; }
    // `nome` inside it, '\\' between.
    std::wstring Em(std::wstring_view nome) const;
    std::set<std::wstring> Nomes() const { return teste::Nomes(caminho_); }

private:
    std::wstring caminho_;
};

} // namespace plataforma::win::teste
