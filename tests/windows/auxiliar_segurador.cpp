// A program the file tests start as another process: it holds the file named on its command line
// open without sharing (or, with no file, simply runs, so that its own executable is in use),
// sets the "ready" event, and waits until the "end" event is set or the test that started it
// ends.
//
// auxiliar_segurador <test's pid> <ready event> <end event> [file]

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <cwchar>

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 4)
        return 2;
    HANDLE pai = ::OpenProcess(SYNCHRONIZE, FALSE, std::wcstoul(argv[1], nullptr, 10));
    HANDLE pronto = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
    HANDLE fim = ::OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
    if (pai == nullptr || pronto == nullptr || fim == nullptr)
        return 3;
    HANDLE preso = INVALID_HANDLE_VALUE;
    if (argc > 4) {
        preso = ::CreateFileW(argv[4], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (preso == INVALID_HANDLE_VALUE)
            return 4;
    }
    ::SetEvent(pronto);
    const HANDLE esperados[] = {fim, pai};
    ::WaitForMultipleObjects(2, esperados, FALSE, INFINITE);
    if (preso != INVALID_HANDLE_VALUE)
        ::CloseHandle(preso);
    return 0;
}
