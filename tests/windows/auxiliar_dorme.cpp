// MorvenaTesteDorme.exe: a process with a name of its own that the tests look for. It runs
// until the event named after its process id is set (dorminhoco.h), with no parameters, since
// the shell starts it with none.

#include "tests/windows/dorminhoco.h"

#include <windows.h>

int main() {
    const HANDLE fim = ::CreateEventW(
        nullptr, TRUE, FALSE, plataforma::win::EventoDeFim(::GetCurrentProcessId()).c_str());
    if (fim == nullptr)
        return 1;
    // A test that died before setting the event leaves no process running for long.
    const DWORD resultado = ::WaitForSingleObject(fim, 10 * 60 * 1000);
    ::CloseHandle(fim);
    return resultado == WAIT_OBJECT_0 ? 0 : 2;
}
