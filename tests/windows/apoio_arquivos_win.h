#pragma once

// What the tests of the Windows file operations share: a temporary folder of their own, files
// written and read back, and whether Wine runs them.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace plataforma::win::teste {

// Wine exports its version from ntdll; Windows does not.
bool SobWine();

// Writes `conteudo` into a new file (replacing one there) with `atributos`.
void Escrever(const std::wstring& caminho, std::string_view conteudo,
              DWORD atributos = FILE_ATTRIBUTE_NORMAL);

// The file's content, or nothing when it cannot be opened.
std::optional<std::string> Ler(const std::wstring& caminho);

// Whether `pasta` holds nothing but "." and "..".
bool Vazia(const std::wstring& pasta);

// A folder under the system's temporary folder, removed with everything inside at the end.
class PastaTemporaria {
public:
    PastaTemporaria();
    ~PastaTemporaria();
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;

    const std::wstring& Caminho() const { return caminho_; }
    // `nome` inside it, '\\' between.
    std::wstring Em(std::wstring_view nome) const;

private:
    std::wstring caminho_;
};

} // namespace plataforma::win::teste
