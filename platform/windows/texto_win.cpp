/*
 * Converts text between the UTF-8 the launcher uses and the UTF-16 that Win32 calls take, and
 * upper-cases only ASCII letters for name comparison. It builds the launcher's std::system_error
 * values, whose messages quote the path in UTF-8 with '/' separators. It checks for device names
 * by passing the last path component to the portable AvaliarNome.
 */
#include "platform/windows/texto_win.h"

#include "platform/nome_portavel.h"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace plataforma::win {

std::wstring Largo(std::string_view utf8) {
    if (utf8.empty())
        return {};
    // The Win32 call takes an int count, so the input is clamped to INT_MAX units; because an
    // explicit length is passed, no terminator is counted or written.
    const int tamanho = static_cast<int>(std::min<std::size_t>(utf8.size(), INT_MAX));
    // The first call, with no buffer, only measures the result; the second fills a string of
    // exactly that size. If the conversion fails, the count is 0 and the string comes back empty.
    const int largos = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), tamanho, nullptr, 0);
    std::wstring texto(static_cast<std::size_t>(largos), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), tamanho, texto.data(), largos);
    return texto;
}

std::string Utf8(std::wstring_view texto) {
    if (texto.empty())
        return {};
    const int tamanho = static_cast<int>(std::min<std::size_t>(texto.size(), INT_MAX));
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, texto.data(), tamanho, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, texto.data(), tamanho, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

std::wstring MaiusculasAscii(std::wstring_view texto) {
    std::wstring maiusculas(texto);
    for (wchar_t& letra : maiusculas) {
        // Only a-z change, so L"straße" becomes L"STRAßE": 'ß' and every other non-ASCII letter
        // stay as they are.
        if (letra >= L'a' && letra <= L'z')
            letra = static_cast<wchar_t>(letra - (L'a' - L'A'));
    }
    return maiusculas;
}

std::string MensagemDoSistema(unsigned long codigo) {
    wchar_t* texto = nullptr;
    const DWORD tamanho = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
    // With no system text, code 12345 gives "erro 12345 do sistema".
    if (tamanho == 0 || texto == nullptr)
        return "erro " + std::to_string(codigo) + " do sistema";
    std::wstring_view vista(texto, tamanho);
    // Trailing line breaks, spaces and periods are cut, so "Access is denied.\r\n" becomes "Access
    // is denied", ready to be followed by more text.
    while (!vista.empty() && (vista.back() == L'\n' || vista.back() == L'\r' ||
                              vista.back() == L' ' || vista.back() == L'.'))
        vista.remove_suffix(1);
    // This conversion must happen before LocalFree, since `vista` points into the system's buffer.
    std::string mensagem = Utf8(vista);
    ::LocalFree(texto);
    return mensagem;
}

std::system_error ErroDoSistema(unsigned long codigo, std::string_view acao,
                                std::wstring_view caminho) {
    // what() appends ": " and the category's text, which is FormatMessage's.
    return std::system_error(static_cast<int>(codigo), std::system_category(),
                             "Falha ao " + std::string(acao) + " " + EntreAspas(caminho));
}

std::system_error ErroDoUltimo(std::string_view acao, std::wstring_view caminho) {
    return ErroDoSistema(::GetLastError(), acao, caminho);
}

std::string EntreAspas(std::wstring_view caminho) {
    std::wstring comBarras(caminho);
    // For example, C:\a\b becomes "C:/a/b", quotes included.
    std::replace(comBarras.begin(), comBarras.end(), L'\\', L'/');
    return '"' + Utf8(comBarras) + '"';
}

std::system_error ErroRecusado(std::errc codigo, std::string_view acao, std::wstring_view caminho,
                               std::string_view motivo) {
    return std::system_error(std::make_error_code(codigo), "Falha ao " + std::string(acao) + " " +
                                                               EntreAspas(caminho) +
                                                               std::string(motivo));
}

bool ReservadoParaDispositivo(std::wstring_view caminho) {
    const std::size_t separador = caminho.find_last_of(L"\\/");
    const std::wstring_view nome =
        caminho.substr(separador == std::wstring_view::npos ? 0 : separador + 1);
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    // On Windows wchar_t has the size of char16_t, so the same units are viewed as char16_t for
    // the portable AvaliarNome.
    const std::u16string_view unidades(reinterpret_cast<const char16_t*>(nome.data()), nome.size());
    return AvaliarNome(unidades) == RecusaNome::Dispositivo;
}

} // namespace plataforma::win
