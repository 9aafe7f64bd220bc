#pragma once

// Internal to platform/: the names the file operations leave beside a product file, and how a
// later run knows them. Both the writing and the recognising live here, in plain C++ with no Qt,
// so that they can never drift apart and the Linux sources (bytes) and the Windows core (wide
// characters) share them.
//
// - A work file: a new file is written under ".<name>.novo-<hex>" beside its target and renamed
//   over it; a kill or a power cut can leave it behind.
// - A file set aside: Windows refuses to overwrite a running program or a loaded library but
//   lets it be renamed, so such a target is renamed to "<name>.antigo" and the new file put in
//   its place. The next run deletes it, once nothing runs from it. A kill between the two
//   renames leaves "<name>" missing, "<name>.antigo" and the work file of "<name>" beside each
//   other: the next run puts the old file back, since the new one was never recorded.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plataforma::trabalho {

inline constexpr std::string_view kMarca = ".novo-";
inline constexpr std::string_view kSufixoAfastado = ".antigo";
// Leaves the prefix and the suffix room within the 255 units a name may have.
inline constexpr std::size_t kMaximoDoNome = 200;
// A 64-bit number in hexadecimal.
inline constexpr std::size_t kMaximoDeDigitos = 16;

namespace detalhe {
// The ASCII text `ascii` in the character type C.
template <class C> std::basic_string<C> Converter(std::string_view ascii) {
    return std::basic_string<C>(ascii.begin(), ascii.end());
}
template <class C> bool DigitoHexMinusculo(C c) {
    return (c >= C('0') && c <= C('9')) || (c >= C('a') && c <= C('f'));
}
} // namespace detalhe

// "." + `nome` cut to kMaximoDoNome units + ".novo-" + `sorteio` in lower-case hexadecimal.
template <class C>
std::basic_string<C> NomeDeTrabalho(std::basic_string_view<C> nome, std::uint64_t sorteio) {
    std::basic_string<C> digitos;
    do {
        digitos.insert(digitos.begin(), C("0123456789abcdef"[sorteio % 16]));
        sorteio /= 16;
    } while (sorteio != 0);
    return C('.') + std::basic_string<C>(nome.substr(0, kMaximoDoNome)) +
           detalhe::Converter<C>(kMarca) + digitos;
}

// Whether `nome` has that form: '.', a middle that is not empty (of any length), ".novo-",
// then 1 to kMaximoDeDigitos lower-case hexadecimal digits and nothing more.
template <class C> bool EhNomeDeTrabalho(std::basic_string_view<C> nome) {
    const std::basic_string<C> marca = detalhe::Converter<C>(kMarca);
    const std::size_t posicao = nome.rfind(marca);
    // The digits never hold the mark, so its last occurrence is the one before them.
    if (posicao == std::basic_string_view<C>::npos || posicao < 2 || nome.front() != C('.'))
        return false;
    const std::basic_string_view<C> digitos = nome.substr(posicao + marca.size());
    return !digitos.empty() && digitos.size() <= kMaximoDeDigitos &&
           std::all_of(digitos.begin(), digitos.end(), detalhe::DigitoHexMinusculo<C>);
}
inline bool EhNomeDeTrabalho(const char* nome) {
    return EhNomeDeTrabalho(std::string_view(nome));
}

// The name of the target a work file was written for (as far as NomeDeTrabalho kept it); empty
// when `nome` is no work file's.
template <class C>
std::basic_string_view<C> NomeOriginalDoTrabalho(std::basic_string_view<C> nome) {
    if (!EhNomeDeTrabalho(nome))
        return {};
    return nome.substr(1, nome.rfind(detalhe::Converter<C>(kMarca)) - 1);
}

// "<nome>.antigo": where a target in use is set aside.
template <class C> std::basic_string<C> NomeAfastado(std::basic_string_view<C> nome) {
    return std::basic_string<C>(nome) + detalhe::Converter<C>(kSufixoAfastado);
}

// The name that `nome` set aside, when it has the form "<name>.antigo" with a name before the
// suffix; empty otherwise. A product may ship a file of that form: a run deletes one only while
// the file it stands for exists beside it.
template <class C>
std::basic_string_view<C> NomeOriginalDoAfastado(std::basic_string_view<C> nome) {
    const std::basic_string<C> sufixo = detalhe::Converter<C>(kSufixoAfastado);
    if (nome.size() <= sufixo.size() || nome.substr(nome.size() - sufixo.size()) != sufixo)
        return {};
    return nome.substr(0, nome.size() - sufixo.size());
}

} // namespace plataforma::trabalho
