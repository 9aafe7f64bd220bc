/*
 * Starts and owns the helper processes and named events the Windows tests use. Processo keeps the
 * process handle and terminates the process in its destructor. Segurador passes its two events'
 * names to auxiliar_segurador on the command line, waits for "ready", and signals "end" from
 * Encerrar.
 */
#include "apoio_processos_win.h"

#include "apoio_arquivos_win.h"

#include "platform/windows/texto_win.h"

#include <gtest/gtest.h>

namespace plataforma::win::teste {

std::wstring PastaDosProgramas() {
    wchar_t caminho[MAX_PATH];
    const DWORD tamanho = ::GetModuleFileNameW(nullptr, caminho, MAX_PATH);
    std::wstring programa(caminho, tamanho);
    // Keeps everything up to and including the last backslash: "C:\t\x.exe" gives "C:\t\".
    return programa.substr(0, programa.find_last_of(L'\\') + 1);
}

Evento::Evento() : nome_(Unico(L"morvena-teste-evento-")) {
    valor_ = ::CreateEventW(nullptr, TRUE, FALSE, nome_.c_str());
    EXPECT_NE(valor_, nullptr) << ::GetLastError();
}

Evento::~Evento() {
    if (valor_ != nullptr)
        ::CloseHandle(valor_);
}

Processo::Processo(const std::wstring& programa, const std::wstring& argumentos) {
    // Quoting keeps a program path with spaces as a single argument. CreateProcessW may write into
    // the command line, so it gets the writable `linha`.
    std::wstring linha = L"\"" + programa + L"\" " + argumentos;
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(programa.c_str(), linha.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &inicio, &info)) {
        ADD_FAILURE() << "iniciar " << Utf8(programa) << ": " << ::GetLastError();
        return;
    }
    ::CloseHandle(info.hThread);
    processo_ = ArquivoAberto(info.hProcess);
}

bool Processo::Rodando() const {
    return processo_.Aberto() && ::WaitForSingleObject(processo_.Valor(), 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> Processo::Fim() const {
    DWORD codigo = 0;
    if (!processo_.Aberto() ||
        ::WaitForSingleObject(processo_.Valor(), kPrazoDoAuxiliar) != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(processo_.Valor(), &codigo))
        return std::nullopt;
    return codigo;
}

void Processo::Terminar() {
    if (!processo_.Aberto())
        return;
    ::TerminateProcess(processo_.Valor(), 3);
    ::WaitForSingleObject(processo_.Valor(), INFINITE);
    // Waiting before dropping the handle ensures the process is gone. The null owner makes a later
    // call, such as the destructor's, do nothing.
    processo_ = ArquivoAberto(nullptr);
}

Segurador::Segurador(const std::wstring& preso, const std::wstring& programa)
    : processo_(programa, Argumentos(preso, pronto_, fim_)) {
    if (processo_.Alca() == nullptr)
        return;
    const HANDLE esperados[] = {pronto_.Valor(), processo_.Alca()};
    // Waiting on the process as well ends the wait early if the helper exits before it gets ready;
    // that gives index 1 and fails the expectation.
    const DWORD qual = ::WaitForMultipleObjects(2, esperados, FALSE, kPrazoDoAuxiliar);
    EXPECT_EQ(qual, WAIT_OBJECT_0) << "the helper did not get ready";
}

std::wstring Segurador::Argumentos(const std::wstring& preso, const Evento& pronto,
                                   const Evento& fim) {
    std::wstring argumentos =
        std::to_wstring(::GetCurrentProcessId()) + L" " + pronto.Nome() + L" " + fim.Nome();
    if (!preso.empty())
        argumentos += L" \"" + preso + L"\"";
    return argumentos;
}

void Segurador::Encerrar() {
    ::SetEvent(fim_.Valor());
    if (processo_.Alca() != nullptr) {
        EXPECT_EQ(::WaitForSingleObject(processo_.Alca(), kPrazoDoAuxiliar), WAIT_OBJECT_0);
    }
}

} // namespace plataforma::win::teste
