// A program that replaces its own running executable with the file named on its command line,
// as the launcher does when a row brings a new launcher: exits 0 when the new file is in place,
// 1 with the error on stderr when the replacement failed, 2 for a bad command line.
//
// auxiliar_substitui_a_si <new file>

#include "platform/windows/substituicao_win.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <system_error>

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 2)
        return 2;
    std::wstring proprio(32768, L'\0');
    proprio.resize(::GetModuleFileNameW(nullptr, proprio.data(), 32768));
    try {
        plataforma::win::Substituir(argv[1], proprio);
        return 0;
    } catch (const std::system_error& erro) {
        std::fprintf(stderr, "%s\n", erro.what());
        return 1;
    }
}
