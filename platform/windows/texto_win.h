#pragma once

// The Windows core's text and errors: UTF-8 outside, UTF-16 (wchar_t) towards the system. Plain
// C++ and the Win32 API, no Qt; any thread.

#include <string>
#include <string_view>
#include <system_error>

namespace plataforma::win {

// UTF-8 to UTF-16 and back; an invalid sequence becomes U+FFFD.
std::wstring Largo(std::string_view utf8);
std::string Utf8(std::wstring_view texto);

// `texto` with only the ASCII letters a-z upper-cased: how Windows' names compare, whatever
// the user's language.
std::wstring MaiusculasAscii(std::wstring_view texto);

// The system's own text for a Win32 error code, in UTF-8, without its trailing line break.
std::string MensagemDoSistema(unsigned long codigo);

// The error the core throws for a failed Win32 call: its code in the system category (so that
// `erro.code() == std::errc::permission_denied` holds for ERROR_ACCESS_DENIED), and the message
// `Falha ao <acao> "<caminho>": <the system's text>`, the path with '/' separators as the rest
// of the launcher writes it.
std::system_error ErroDoSistema(unsigned long codigo, std::string_view acao,
                                std::wstring_view caminho);

// The same for GetLastError(), read at once.
std::system_error ErroDoUltimo(std::string_view acao, std::wstring_view caminho);

// `caminho` between double quotes, in UTF-8 with '/' separators, as the messages show a path.
std::string EntreAspas(std::wstring_view caminho);

// A refusal of the core's own rather than a failed call: a portable code, and the message
// `Falha ao <acao> "<caminho>"<motivo>`, which what() follows with ": " and the code's text.
std::system_error ErroRecusado(std::errc codigo, std::string_view acao, std::wstring_view caminho,
                               std::string_view motivo);

// Whether the last component of `caminho` is a name Windows keeps for a device, which opens the
// device whatever the folder.
bool ReservadoParaDispositivo(std::wstring_view caminho);

} // namespace plataforma::win
