#include "platform/windows/substituicao_win.h"

#include "platform/nome_de_trabalho_p.h"
#include "platform/windows/arquivo_aberto_win.h"
#include "platform/windows/texto_win.h"

#include <windows.h>

#include <algorithm>
#include <thread>

namespace plataforma::win {

namespace {

constexpr DWORD kMover = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// The errors Windows gives for a target that something uses: a running program or a loaded
// library (access denied), a file held open without sharing, a locked range.
bool EmUso(DWORD erro) {
    return erro == ERROR_ACCESS_DENIED || erro == ERROR_SHARING_VIOLATION ||
           erro == ERROR_LOCK_VIOLATION;
}

DWORD Mover(const std::wstring& de, const std::wstring& para, DWORD opcoes = kMover) {
    return ::MoveFileExW(de.c_str(), para.c_str(), opcoes) ? 0 : ::GetLastError();
}

// The attributes of the entry itself: GetFileAttributesW reports a reparse point's own.
DWORD Atributos(const std::wstring& caminho) {
    return ::GetFileAttributesW(caminho.c_str());
}

bool PastaReal(DWORD atributos) {
    return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY) &&
           !(atributos & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool SomenteLeitura(DWORD atributos) {
    return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_READONLY);
}

// One try of the whole: 0 once `novo` stands at `destino`, or the in-use error that a later try
// may not meet. Throws for any other error.
DWORD Tentar(const std::wstring& novo, const std::wstring& destino) {
    DWORD erro = Mover(novo, destino);
    if (erro == 0)
        return 0;
    const DWORD atributos = Atributos(destino);
    // A folder is never set aside to make room for a file.
    if (!EmUso(erro) || PastaReal(atributos))
        throw ErroDoSistema(erro, "substituir", destino);
    if (SomenteLeitura(atributos) && LimparSomenteLeitura(destino)) {
        erro = Mover(novo, destino);
        if (erro == 0)
            return 0;
        if (!EmUso(erro))
            throw ErroDoSistema(erro, "substituir", destino);
    }
    // Windows lets a running program or a loaded library be renamed, never overwritten.
    const std::wstring afastado = trabalho::NomeAfastado<wchar_t>(destino);
    erro = Mover(destino, afastado);
    if (erro != 0) {
        if (EmUso(erro))
            return erro;
        throw ErroDoSistema(erro, "substituir", destino);
    }
    erro = Mover(novo, destino);
    if (erro != 0) {
        // Without REPLACE_EXISTING: whatever appeared at `destino` meanwhile is not clobbered.
        Mover(afastado, destino, MOVEFILE_WRITE_THROUGH);
        throw ErroDoSistema(erro, "substituir", destino);
    }
    return 0;
}

} // namespace

void Substituir(const std::wstring& novo, const std::wstring& destino,
                const OpcoesSubstituicao& opcoes) {
    const auto limite = std::chrono::steady_clock::now() + opcoes.espera;
    for (;;) {
        const DWORD erro = Tentar(novo, destino);
        if (erro == 0)
            return;
        if (opcoes.aoFalharTentativa)
            opcoes.aoFalharTentativa(erro);
        const auto agora = std::chrono::steady_clock::now();
        if (agora >= limite)
            throw ErroDoSistema(erro, "substituir", destino);
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kPassoDaEspera, limite - agora));
    }
}

bool LimparSomenteLeitura(const std::wstring& caminho) noexcept {
    // Through a handle opened on the entry itself: SetFileAttributesW would reach the target of
    // a link.
    const ArquivoAberto arquivo(::CreateFileW(
        caminho.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    FILE_BASIC_INFO info{};
    if (!arquivo.Aberto() ||
        !::GetFileInformationByHandleEx(arquivo.Valor(), FileBasicInfo, &info, sizeof info))
        return false;
    if (!(info.FileAttributes & FILE_ATTRIBUTE_READONLY))
        return true;
    info.FileAttributes &= ~DWORD{FILE_ATTRIBUTE_READONLY};
    // Zero leaves the times as they are; no attribute left at all is spelled NORMAL.
    info.CreationTime.QuadPart = info.LastAccessTime.QuadPart = 0;
    info.LastWriteTime.QuadPart = info.ChangeTime.QuadPart = 0;
    if (info.FileAttributes == 0)
        info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(arquivo.Valor(), FileBasicInfo, &info, sizeof info);
}

} // namespace plataforma::win
