#pragma once

// Internal to platform/: the name a new file is written under beside its target, and how a
// later run knows one that a kill or a power cut left behind. Both live here so that what is
// written and what is recognised can never drift apart.

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <string_view>

namespace plataforma::trabalho {

inline constexpr char kInicio = '.';
inline constexpr std::string_view kMarca = ".novo-";
// Leaves the prefix and the suffix room within the 255 bytes a name may have.
inline constexpr qsizetype kMaximoDoNome = 200;
// A 64-bit number in hexadecimal.
inline constexpr std::size_t kMaximoDeDigitos = 16;

// "." + `nome` cut to kMaximoDoNome bytes + ".novo-" + `sorteio` in lower-case hexadecimal.
inline QByteArray NomeDeTrabalho(const QByteArray& nome, quint64 sorteio) {
    return kInicio + nome.left(kMaximoDoNome) +
           QByteArray(kMarca.data(), static_cast<qsizetype>(kMarca.size())) +
           QByteArray::number(sorteio, 16);
}

// Whether `nome` has that form: '.', a middle that is not empty (of any length), ".novo-",
// then 1 to kMaximoDeDigitos lower-case hexadecimal digits and nothing more.
inline bool EhNomeDeTrabalho(std::string_view nome) {
    const std::size_t marca = nome.rfind(kMarca);
    // The digits never hold the mark, so its last occurrence is the one before them.
    if (marca == std::string_view::npos || marca < 2 || nome.front() != kInicio)
        return false;
    const std::string_view digitos = nome.substr(marca + kMarca.size());
    return !digitos.empty() && digitos.size() <= kMaximoDeDigitos &&
           std::all_of(digitos.begin(), digitos.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace plataforma::trabalho
