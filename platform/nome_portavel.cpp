/*
 * Decides whether one file or folder name is portable. It checks, in order, for an empty or dot
 * name, forbidden characters, a trailing dot or space, and then a Windows device name, and returns
 * the first reason that applies. Case folding touches only ASCII letters, so the device check
 * ignores case just for a to z.
 */
#include "platform/nome_portavel.h"

#include <algorithm>
#include <array>

namespace {

// These are the separators of both systems, the drive colon and the wildcard and redirection
// characters; control characters are tested apart in CaractereProibido.
constexpr std::u16string_view kCaracteresProibidos = u"/\\:<>\"|?*";

// Windows opens a device for these names, whatever extension follows; the superscript digits
// count as digits there.
constexpr std::array<std::u16string_view, 30> kDispositivos{
    u"CON",       u"PRN",       u"AUX",       u"NUL",       u"CONIN$",    u"CONOUT$",
    u"COM1",      u"COM2",      u"COM3",      u"COM4",      u"COM5",      u"COM6",
    u"COM7",      u"COM8",      u"COM9",      u"LPT1",      u"LPT2",      u"LPT3",
    u"LPT4",      u"LPT5",      u"LPT6",      u"LPT7",      u"LPT8",      u"LPT9",
    u"COM\u00B9", u"COM\u00B2", u"COM\u00B3", u"LPT\u00B9", u"LPT\u00B2", u"LPT\u00B3"};

// Only a to z change; every other code unit, non-ASCII letters included, comes back as is.
char16_t MaiusculaAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
}

bool IguaisSemCaixa(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return MaiusculaAscii(x) == MaiusculaAscii(y);
           });
}

// The device is named by what comes before the first dot, trailing spaces ignored: "nul.txt"
// and "CON .log" are devices too.
bool NomeDeDispositivo(std::u16string_view nome) {
    // With no dot, find returns npos and substr keeps the whole name; for example, "COM1 .txt"
    // gives "COM1 ", which the loop trims to "COM1".
    std::u16string_view raiz = nome.substr(0, nome.find(u'.'));
    while (!raiz.empty() && raiz.back() == u' ')
        raiz.remove_suffix(1);
    const auto igual = [raiz](std::u16string_view d) { return IguaisSemCaixa(raiz, d); };
    return std::any_of(kDispositivos.begin(), kDispositivos.end(), igual);
}

bool CaractereProibido(char16_t c) {
    return c < 0x20 || c == 0x7F || kCaracteresProibidos.find(c) != std::u16string_view::npos;
}

} // namespace

// The order sets which reason wins: "a:." reports Caractere, not PontoOuEspacoFinal.
RecusaNome AvaliarNome(std::u16string_view nome) {
    if (nome.empty() || nome == u"." || nome == u"..")
        return RecusaNome::Vazio;
    if (std::any_of(nome.begin(), nome.end(), CaractereProibido))
        return RecusaNome::Caractere;
    if (nome.back() == u'.' || nome.back() == u' ')
        return RecusaNome::PontoOuEspacoFinal;
    if (NomeDeDispositivo(nome))
        return RecusaNome::Dispositivo;
    return RecusaNome::Nenhuma;
}
