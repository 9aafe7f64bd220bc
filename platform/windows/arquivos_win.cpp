#include "platform/windows/arquivos_win.h"

#include "platform/windows/texto_win.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

namespace plataforma::win {
namespace {

// Another process may keep changing what stands at a path between two looks; past this many
// rounds that is an attack or a fault, not a race worth winning.
constexpr int kRodadas = 8;
// WriteFile takes a DWORD.
constexpr long long kPedacoMaximo = 1LL << 30;
constexpr DWORD kCompartilharTudo = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool NadaNoLugar(DWORD erro) {
    return erro == ERROR_FILE_NOT_FOUND || erro == ERROR_PATH_NOT_FOUND;
}

bool EhSeparador(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// With a trailing separator the system looks through a link standing at the last component.
std::wstring SemBarraFinal(std::wstring caminho) {
    while (caminho.size() > 1 && EhSeparador(caminho.back()) && caminho[caminho.size() - 2] != L':')
        caminho.pop_back();
    return caminho;
}

std::wstring PastaDe(const std::wstring& caminho) {
    const std::size_t separador = caminho.find_last_of(L"\\/");
    if (separador == std::wstring::npos)
        return L".";
    // A volume's root keeps its separator: "C:" alone is the current folder on C:.
    const bool raiz = separador == 0 || caminho[separador - 1] == L':';
    return caminho.substr(0, raiz ? separador + 1 : separador);
}

std::system_error Mudando(std::string_view acao, std::wstring_view caminho) {
    return ErroRecusado(std::errc::file_exists, acao, caminho,
                        ": o que está nesse lugar muda a todo momento");
}

std::system_error NaoEhArquivoComum(std::wstring_view caminho) {
    return std::system_error(std::make_error_code(std::errc::invalid_argument),
                             EntreAspas(caminho) + " não é um arquivo comum");
}

ArquivoAberto Abrir(const std::wstring& caminho, DWORD acesso, DWORD compartilhar, DWORD disposicao,
                    DWORD opcoes) {
    const HANDLE alca =
        ::CreateFileW(caminho.c_str(), acesso, compartilhar, nullptr, disposicao, opcoes, nullptr);
    return ArquivoAberto(alca);
}

// The entry at `caminho` itself, a link included, opened to be examined and, with `acesso`,
// more; a folder too.
ArquivoAberto AbrirSemSeguir(const std::wstring& caminho, DWORD acesso,
                             DWORD compartilhar = kCompartilharTudo) {
    return Abrir(caminho, acesso | FILE_READ_ATTRIBUTES, compartilhar, OPEN_EXISTING,
                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
}

// What the handle holds, which is what the path named when it was opened, whatever was put
// there since.
TipoEntrada TipoDaAlca(HANDLE alca, const std::wstring& caminho) {
    if (::GetFileType(alca) != FILE_TYPE_DISK)
        return TipoEntrada::Outra;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(alca, &info))
        throw ErroDoUltimo("examinar", caminho);
    return TipoPelosAtributos(info.dwFileAttributes);
}

DWORD TirarSomenteLeitura(HANDLE alca, DWORD atributos) {
    if (!(atributos & FILE_ATTRIBUTE_READONLY))
        return ERROR_SUCCESS;
    FILE_BASIC_INFO basico{}; // zero times stay as they are
    const DWORD mantidos =
        atributos & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    basico.FileAttributes = mantidos != 0 ? mantidos : FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(alca, FileBasicInfo, &basico, sizeof basico)
               ? ERROR_SUCCESS
               : ::GetLastError();
}

// Deletes what `alca` holds once it is closed; a read-only attribute, which would refuse that,
// is cleared first.
DWORD ApagarPelaAlca(HANDLE alca, DWORD atributos) {
    if (const DWORD erro = TirarSomenteLeitura(alca, atributos); erro != ERROR_SUCCESS)
        return erro;
    FILE_DISPOSITION_INFO apagar{TRUE};
    return ::SetFileInformationByHandle(alca, FileDispositionInfo, &apagar, sizeof apagar)
               ? ERROR_SUCCESS
               : ::GetLastError();
}

// Windows refuses to rename over a read-only file. Best effort: the rename tells what failed.
void PermitirSubstituir(const std::wstring& caminho) {
    const ArquivoAberto alca = AbrirSemSeguir(caminho, FILE_WRITE_ATTRIBUTES);
    BY_HANDLE_FILE_INFORMATION info{};
    if (alca.Aberto() && ::GetFileType(alca.Valor()) == FILE_TYPE_DISK &&
        ::GetFileInformationByHandle(alca.Valor(), &info) &&
        TipoPelosAtributos(info.dwFileAttributes) == TipoEntrada::Arquivo)
        TirarSomenteLeitura(alca.Valor(), info.dwFileAttributes);
}

struct Remocao {
    bool removida = false;      // nothing stands there now
    DWORD erro = ERROR_SUCCESS; // why, when the removal itself failed
};

// Removes the entry at `caminho` when the very handle that removes it holds a link (or, unless
// `soLink`, a regular file), so that nothing put there after a look is removed instead.
Remocao RemoverSeFor(const std::wstring& caminho, bool soLink) {
    const ArquivoAberto alca = AbrirSemSeguir(caminho, DELETE | FILE_WRITE_ATTRIBUTES);
    if (!alca.Aberto()) {
        const DWORD erro = ::GetLastError();
        return NadaNoLugar(erro) ? Remocao{true} : Remocao{false, erro};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(alca.Valor()) != FILE_TYPE_DISK)
        return {};
    if (!::GetFileInformationByHandle(alca.Valor(), &info))
        return {false, ::GetLastError()};
    const TipoEntrada tipo = TipoPelosAtributos(info.dwFileAttributes);
    if (tipo != TipoEntrada::Link && (soLink || tipo != TipoEntrada::Arquivo))
        return {};
    const DWORD erro = ApagarPelaAlca(alca.Valor(), info.dwFileAttributes);
    return {erro == ERROR_SUCCESS, erro};
}

// False when what stands there turned out not to be a link.
bool RemoverLink(const std::wstring& caminho, std::string_view acao) {
    const Remocao remocao = RemoverSeFor(caminho, true);
    if (remocao.erro != ERROR_SUCCESS)
        throw ErroDoSistema(remocao.erro, acao, caminho);
    return remocao.removida;
}

void RecusarNomeDeDispositivo(const std::wstring& caminho) {
    if (ReservadoParaDispositivo(caminho))
        throw ErroRecusado(std::errc::invalid_argument, "criar a pasta", caminho,
                           ": o Windows reserva esse nome para um dispositivo");
}

void RemoverConteudo(const std::wstring& pasta) {
    WIN32_FIND_DATAW dados{};
    const HANDLE busca = ::FindFirstFileExW((pasta + L"\\*").c_str(), FindExInfoBasic, &dados,
                                            FindExSearchNameMatch, nullptr, 0);
    if (busca == INVALID_HANDLE_VALUE)
        return;
    const Busca dona(busca);
    do {
        const std::wstring_view nome = dados.cFileName;
        if (nome != L"." && nome != L".." &&
            TipoPelosAtributos(dados.dwFileAttributes) != TipoEntrada::Pasta)
            RemoverSeFor(pasta + L'\\' + std::wstring(nome), false);
    } while (::FindNextFileW(busca, &dados));
}

bool Identificar(const std::wstring& caminho, BY_HANDLE_FILE_INFORMATION& info) {
    const ArquivoAberto alca = AbrirSemSeguir(caminho, 0);
    return alca.Aberto() && ::GetFileInformationByHandle(alca.Valor(), &info);
}

// Whether two paths name one entry (they may differ in case only).
bool MesmaEntrada(const std::wstring& a, const std::wstring& b) {
    BY_HANDLE_FILE_INFORMATION infoA{};
    BY_HANDLE_FILE_INFORMATION infoB{};
    return Identificar(a, infoA) && Identificar(b, infoB) &&
           infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
           infoA.nFileIndexHigh == infoB.nFileIndexHigh &&
           infoA.nFileIndexLow == infoB.nFileIndexLow;
}

std::system_error ErroAoAfastar(DWORD codigo, const std::wstring& origem,
                                const std::wstring& destino) {
    return std::system_error(static_cast<int>(codigo), std::system_category(),
                             "Falha ao afastar " + EntreAspas(origem) + " para " +
                                 EntreAspas(destino));
}

// Empty when what stands at the path changed under it: the open is tried again.
ArquivoAberto AbrirTrava(const std::wstring& caminho) {
    if (TipoSemSeguir(caminho) == TipoEntrada::Link &&
        !RemoverLink(caminho, "substituir o link da trava"))
        return {};
    ArquivoAberto alca = Abrir(caminho, GENERIC_READ | GENERIC_WRITE, kCompartilharTudo,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (!alca.Aberto()) {
        const DWORD erro = ::GetLastError();
        if (TipoSemSeguir(caminho) == TipoEntrada::Link)
            return {};
        throw ErroDoSistema(erro, "abrir a trava", caminho);
    }
    switch (TipoDaAlca(alca.Valor(), caminho)) {
    case TipoEntrada::Arquivo:
        return alca;
    case TipoEntrada::Link:
        return {};
    default:
        throw NaoEhArquivoComum(caminho);
    }
}

} // namespace

TipoEntrada TipoPelosAtributos(unsigned long atributos) {
    if (atributos & FILE_ATTRIBUTE_REPARSE_POINT)
        return TipoEntrada::Link;
    if (atributos & FILE_ATTRIBUTE_DIRECTORY)
        return TipoEntrada::Pasta;
    if (atributos & FILE_ATTRIBUTE_DEVICE)
        return TipoEntrada::Outra;
    return TipoEntrada::Arquivo;
}

TipoEntrada TipoSemSeguir(const std::wstring& caminho) {
    const std::wstring nativo = SemBarraFinal(caminho);
    const DWORD atributos = ::GetFileAttributesW(nativo.c_str());
    if (atributos != INVALID_FILE_ATTRIBUTES)
        return TipoPelosAtributos(atributos);
    const DWORD erro = ::GetLastError();
    if (NadaNoLugar(erro))
        return TipoEntrada::Nenhuma;
    throw ErroDoSistema(erro, "examinar", nativo);
}

void GarantirPastaReal(const std::wstring& caminho) {
    const std::wstring nativo = SemBarraFinal(caminho);
    RecusarNomeDeDispositivo(nativo);
    for (int rodada = 0; rodada < kRodadas; ++rodada) {
        switch (TipoSemSeguir(nativo)) {
        case TipoEntrada::Pasta:
            return;
        case TipoEntrada::Link:
            RemoverLink(nativo, "remover o link");
            break;
        case TipoEntrada::Nenhuma:
            if (::CreateDirectoryW(nativo.c_str(), nullptr))
                return;
            if (const DWORD erro = ::GetLastError(); erro != ERROR_ALREADY_EXISTS)
                throw ErroDoSistema(erro, "criar a pasta", nativo);
            break;
        case TipoEntrada::Arquivo:
        case TipoEntrada::Outra:
            throw ErroRecusado(std::errc::not_a_directory, "criar a pasta", nativo,
                               ": outra coisa que não é uma pasta tem esse nome");
        }
    }
    throw Mudando("criar a pasta", nativo);
}

bool RemoverSemSeguir(const std::wstring& caminho) noexcept {
    try {
        return RemoverSeFor(SemBarraFinal(caminho), false).removida;
    } catch (...) {
        return false;
    }
}

void EsvaziarPasta(const std::wstring& caminho) noexcept {
    try {
        const std::wstring nativo = SemBarraFinal(caminho);
        // The path is looked at before any handle: a system that follows links despite
        // FILE_FLAG_OPEN_REPARSE_POINT would otherwise hand over the link's target.
        const TipoEntrada tipo = TipoSemSeguir(nativo);
        if (tipo == TipoEntrada::Link)
            RemoverSeFor(nativo, true);
        if (tipo != TipoEntrada::Pasta)
            return;
        // Held without sharing deletion, the folder cannot be renamed away and a link put in
        // its place while its entries are removed by name.
        const ArquivoAberto pasta =
            AbrirSemSeguir(nativo, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (pasta.Aberto() && TipoDaAlca(pasta.Valor(), nativo) == TipoEntrada::Pasta)
            RemoverConteudo(nativo);
    } catch (...) {
        // What stays goes with the next run.
    }
}

void Afastar(const std::wstring& origem, const std::wstring& destino) {
    const std::wstring de = SemBarraFinal(origem);
    const std::wstring para = SemBarraFinal(destino);
    // A missing origem must fail before anything at destino is removed.
    const DWORD atributos = ::GetFileAttributesW(de.c_str());
    if (atributos == INVALID_FILE_ATTRIBUTES)
        throw ErroAoAfastar(::GetLastError(), de, para);
    switch (TipoSemSeguir(para)) {
    case TipoEntrada::Pasta:
        if (TipoPelosAtributos(atributos) == TipoEntrada::Pasta && MesmaEntrada(de, para))
            break;
        // RemoveDirectoryW refuses a folder with content, which keeps this from deleting any.
        if (!::RemoveDirectoryW(para.c_str())) {
            if (const DWORD erro = ::GetLastError(); !NadaNoLugar(erro))
                throw ErroAoAfastar(erro, de, para);
        }
        break;
    case TipoEntrada::Link:
        // A rename does not replace a link to a folder.
        if (const Remocao remocao = RemoverSeFor(para, true); remocao.erro != ERROR_SUCCESS)
            throw ErroAoAfastar(remocao.erro, de, para);
        break;
    case TipoEntrada::Arquivo:
        PermitirSubstituir(para);
        break;
    default:
        break;
    }
    if (!::MoveFileExW(de.c_str(), para.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw ErroAoAfastar(::GetLastError(), de, para);
}

EspacoVolume EspacoDoVolume(const std::wstring& caminho) {
    const std::wstring nativo = SemBarraFinal(caminho);
    ULARGE_INTEGER livre{};
    ULARGE_INTEGER total{};
    bool ok = ::GetDiskFreeSpaceExW(nativo.c_str(), &livre, &total, nullptr);
    // The system asks for a folder; a file lies on its folder's volume.
    if (!ok && ::GetLastError() == ERROR_DIRECTORY)
        ok = ::GetDiskFreeSpaceExW(PastaDe(nativo).c_str(), &livre, &total, nullptr);
    if (!ok)
        throw ErroDoUltimo("consultar o espaço livre de", nativo);
    return {static_cast<long long>(total.QuadPart), static_cast<long long>(livre.QuadPart)};
}

ArquivoAcrescimo::ArquivoAcrescimo(const std::wstring& caminho) : caminho_(SemBarraFinal(caminho)) {
    // Without FILE_WRITE_DATA the system puts every write at the file's end, whatever other
    // handles wrote meanwhile.
    arquivo_ = Abrir(caminho_, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, kCompartilharTudo,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (!arquivo_.Aberto())
        throw ErroDoUltimo("abrir para acrescentar", caminho_);
    if (TipoDaAlca(arquivo_.Valor(), caminho_) != TipoEntrada::Arquivo)
        throw NaoEhArquivoComum(caminho_);
}

long long ArquivoAcrescimo::Tamanho() const {
    LARGE_INTEGER tamanho{};
    if (!::GetFileSizeEx(arquivo_.Valor(), &tamanho))
        throw ErroDoUltimo("examinar", caminho_);
    return tamanho.QuadPart;
}

void ArquivoAcrescimo::Acrescentar(const char* dados, long long tamanho) {
    while (tamanho > 0) {
        const auto pedaco = static_cast<DWORD>(std::min(tamanho, kPedacoMaximo));
        DWORD escritos = 0;
        if (!::WriteFile(arquivo_.Valor(), dados, pedaco, &escritos, nullptr))
            throw ErroDoUltimo("acrescentar a", caminho_);
        if (escritos == 0)
            throw ErroDoSistema(ERROR_WRITE_FAULT, "acrescentar a", caminho_);
        dados += escritos;
        tamanho -= escritos;
    }
}

TravaExclusiva::TravaExclusiva(const std::wstring& caminho) : caminho_(SemBarraFinal(caminho)) {
    for (int rodada = 0; rodada < kRodadas && !arquivo_.Aberto(); ++rodada)
        arquivo_ = AbrirTrava(caminho_);
    if (!arquivo_.Aberto())
        throw Mudando("abrir a trava", caminho_);
}

TravaExclusiva::~TravaExclusiva() {
    // Closing releases it too, but only once the system gets to it: another process trying
    // right after must find it free.
    if (travada_) {
        OVERLAPPED inicio{};
        ::UnlockFileEx(arquivo_.Valor(), 0, 1, 0, &inicio);
    }
}

bool TravaExclusiva::Tentar() {
    if (travada_)
        return true;
    OVERLAPPED inicio{};
    if (::LockFileEx(arquivo_.Valor(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &inicio))
        return travada_ = true;
    const DWORD erro = ::GetLastError();
    if (erro == ERROR_LOCK_VIOLATION || erro == ERROR_IO_PENDING)
        return false;
    throw ErroDoSistema(erro, "travar", caminho_);
}

} // namespace plataforma::win
