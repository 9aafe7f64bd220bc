#include "platform/windows/arquivo_novo_win.h"

#include "platform/nome_de_trabalho_p.h"
#include "platform/windows/texto_win.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace plataforma::win {

namespace {

// Other writers on the volume are seen at the latest after this many bytes of ours.
constexpr long long kLeituraMaximaDoEspaco = 32LL * 1024 * 1024;
// A work name is random; meeting an existing one this many times in a row is no accident.
constexpr int kTentativasDeNome = 8;
// One WriteFile takes at most this much, well within a DWORD.
constexpr std::size_t kBlocoDeGravacao = std::size_t{1} << 30;
// From 1601-01-01, where FILETIME counts, to 1970-01-01, in milliseconds.
constexpr long long kDe1601A1970 = 11644473600000LL;

std::size_t InicioDoNome(const std::wstring& caminho) {
    const std::size_t separador = caminho.find_last_of(L"\\/");
    return separador == std::wstring::npos ? 0 : separador + 1;
}

// A name Windows keeps for a device opens the device, whatever the folder.
void RecusarDispositivo(const std::wstring& destino) {
    if (ReservadoParaDispositivo(destino))
        throw ErroRecusado(std::errc::invalid_argument, "criar", destino,
                           ": o Windows reserva o nome para um dispositivo");
}

std::uint64_t Sorteio() {
    std::uint64_t valor = 0;
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&valor), sizeof valor,
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        throw std::system_error(std::make_error_code(std::errc::io_error),
                                "Falha ao sortear o nome de um arquivo novo");
    return valor;
}

// A regular file only: a link's target's attributes are no business of the new file.
bool DestinoSomenteLeitura(const std::wstring& destino) {
    const DWORD atributos = ::GetFileAttributesW(destino.c_str());
    return atributos != INVALID_FILE_ATTRIBUTES &&
           !(atributos & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
           (atributos & FILE_ATTRIBUTE_READONLY);
}

std::string TamanhoLegivel(long long bytes) {
    static const char* const unidades[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double valor = static_cast<double>(bytes);
    std::size_t unidade = 0;
    while (valor >= 1024 && unidade + 1 < std::size(unidades)) {
        valor /= 1024;
        ++unidade;
    }
    char texto[32];
    std::snprintf(texto, sizeof texto, unidade == 0 ? "%.0f %s" : "%.1f %s", valor,
                  unidades[unidade]);
    std::string resultado(texto);
    std::replace(resultado.begin(), resultado.end(), '.', ',');
    return resultado;
}

FILETIME Instante(long long msDesdeEpocaUnix) {
    constexpr long long kMaximo = (0x7FFFFFFFFFFFFFFFLL / 10000) - kDe1601A1970;
    const long long ms = std::clamp(msDesdeEpocaUnix, -kDe1601A1970, kMaximo);
    const auto intervalos = static_cast<unsigned long long>(ms + kDe1601A1970) * 10000ULL;
    return {static_cast<DWORD>(intervalos & 0xFFFFFFFFULL), static_cast<DWORD>(intervalos >> 32)};
}

} // namespace

ArquivoNovo::ArquivoNovo(std::wstring destino, const ReservaDoVolume& reserva, Descarga descarga)
    : destino_(std::move(destino)), pasta_(destino_.substr(0, InicioDoNome(destino_))),
      sincronizar_(descarga == Descarga::Sincronizar) {
    RecusarDispositivo(destino_);
    somenteLeitura_ = DestinoSomenteLeitura(destino_);
    Criar();
    if (reserva.maxima <= 0 || reserva.percentual <= 0)
        return;
    ULARGE_INTEGER total{};
    if (!::GetDiskFreeSpaceExW(pasta_.c_str(), nullptr, &total, nullptr)) {
        const DWORD erro = ::GetLastError();
        Descartar();
        throw ErroDoSistema(erro, "consultar o espaço livre para", destino_);
    }
    reserva_ =
        std::min(reserva.maxima, static_cast<long long>(total.QuadPart) / 100 * reserva.percentual);
}

ArquivoNovo::~ArquivoNovo() {
    Descartar();
}

void ArquivoNovo::Criar() {
    const std::wstring nome = destino_.substr(pasta_.size());
    DWORD erro = 0;
    for (int tentativa = 0; tentativa < kTentativasDeNome; ++tentativa) {
        const std::wstring caminho = pasta_ + trabalho::NomeDeTrabalho<wchar_t>(nome, Sorteio());
        // CREATE_NEW refuses anything standing there, a planted link included.
        HANDLE arquivo =
            ::CreateFileW(caminho.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (arquivo != INVALID_HANDLE_VALUE) {
            arquivo_ = ArquivoAberto(arquivo);
            trabalho_ = caminho;
            return;
        }
        erro = ::GetLastError();
        if (erro != ERROR_FILE_EXISTS && erro != ERROR_ALREADY_EXISTS)
            break;
    }
    throw ErroDoSistema(erro, "criar", destino_);
}

void ArquivoNovo::ExigirAberto() const {
    if (!arquivo_.Aberto())
        throw ErroRecusado(std::errc::bad_file_descriptor, "gravar", destino_,
                           ": o arquivo novo já foi confirmado ou descartado");
}

void ArquivoNovo::LerEspaco() {
    ULARGE_INTEGER disponivel{};
    if (!::GetDiskFreeSpaceExW(pasta_.c_str(), &disponivel, nullptr, nullptr))
        throw ErroDoUltimo("consultar o espaço livre para", destino_);
    folga_ = static_cast<long long>(disponivel.QuadPart) - reserva_;
    desdeLeitura_ = 0;
    // Half the headroom: our own writes alone can never cross the reserve between two
    // readings, and near it the readings come often enough for others' writes to show.
    proximaLeitura_ = std::clamp(folga_ / 2, 0LL, kLeituraMaximaDoEspaco);
}

void ArquivoNovo::ManterReserva(std::size_t tamanho) {
    if (reserva_ <= 0)
        return;
    const auto bytes = static_cast<long long>(tamanho);
    if (desdeLeitura_ + bytes > proximaLeitura_)
        LerEspaco();
    if (desdeLeitura_ + bytes <= folga_)
        return;
    throw ErroRecusado(std::errc::no_space_on_device, "gravar", destino_,
                       ": o volume precisa manter " + TamanhoLegivel(reserva_) + " (" +
                           std::to_string(reserva_) + " bytes) livres");
}

void ArquivoNovo::GravarTudo(const char* dados, std::size_t tamanho) {
    while (tamanho > 0) {
        DWORD escritos = 0;
        const auto bloco = static_cast<DWORD>(std::min(tamanho, kBlocoDeGravacao));
        if (!::WriteFile(arquivo_.Valor(), dados, bloco, &escritos, nullptr))
            throw ErroDoUltimo("gravar", destino_);
        // A file takes nothing only when the volume is full.
        if (escritos == 0)
            throw ErroDoSistema(ERROR_DISK_FULL, "gravar", destino_);
        dados += escritos;
        tamanho -= escritos;
        desdeLeitura_ += escritos;
        gravados_ += escritos;
    }
}

void ArquivoNovo::Gravar(const char* dados, std::size_t tamanho) {
    ExigirAberto();
    if (tamanho == 0)
        return;
    try {
        ManterReserva(tamanho);
        GravarTudo(dados, tamanho);
    } catch (...) {
        Descartar();
        throw;
    }
}

// On the work file's handle: by `destino`'s name they would reach the target of a link there.
void ArquivoNovo::AplicarAtributos() {
    ExigirAberto();
    try {
        if (data_) {
            const FILETIME quando = Instante(*data_);
            if (!::SetFileTime(arquivo_.Valor(), nullptr, nullptr, &quando))
                throw ErroDoUltimo("ajustar a data de", destino_);
        }
        FILE_BASIC_INFO info{};
        if (!::GetFileInformationByHandleEx(arquivo_.Valor(), FileBasicInfo, &info, sizeof info))
            throw ErroDoUltimo("ajustar as permissões de", destino_);
        const DWORD antes = info.FileAttributes;
        info.FileAttributes = somenteLeitura_ ? (antes | FILE_ATTRIBUTE_READONLY)
                                              : (antes & ~DWORD{FILE_ATTRIBUTE_READONLY});
        if (info.FileAttributes == 0)
            info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        // Zero leaves each time as it is, the date set above included.
        info.CreationTime.QuadPart = info.LastAccessTime.QuadPart = 0;
        info.LastWriteTime.QuadPart = info.ChangeTime.QuadPart = 0;
        if (info.FileAttributes != antes &&
            !::SetFileInformationByHandle(arquivo_.Valor(), FileBasicInfo, &info, sizeof info))
            throw ErroDoUltimo("ajustar as permissões de", destino_);
    } catch (...) {
        Descartar();
        throw;
    }
}

unsigned long ArquivoNovo::Sincronizar() noexcept {
    if (!sincronizar_ || ::FlushFileBuffers(arquivo_.Valor()))
        return 0;
    return ::GetLastError();
}

void ArquivoNovo::Descarregar() {
    ExigirAberto();
    DWORD erro = Sincronizar();
    // A delayed write error can show only when the handle closes.
    const DWORD aoFechar = Fechar();
    if (erro == 0)
        erro = aoFechar;
    if (erro != 0) {
        Descartar();
        throw ErroDoSistema(erro, "gravar", destino_);
    }
}

void ArquivoNovo::Renomear(const OpcoesSubstituicao& opcoes) {
    if (trabalho_.empty() || arquivo_.Aberto())
        throw ErroRecusado(std::errc::bad_file_descriptor, "substituir", destino_,
                           ": o arquivo novo não foi descarregado ou já foi descartado");
    try {
        Substituir(trabalho_, destino_, opcoes);
    } catch (...) {
        Descartar();
        throw;
    }
    trabalho_.clear();
}

void ArquivoNovo::Confirmar(const OpcoesSubstituicao& opcoes) {
    AplicarAtributos();
    Descarregar();
    Renomear(opcoes);
}

void ArquivoNovo::Descartar() noexcept {
    arquivo_.Fechar();
    if (trabalho_.empty())
        return;
    // A work file already made read-only refuses deletion until the attribute is gone.
    if (!::DeleteFileW(trabalho_.c_str()) && ::GetLastError() == ERROR_ACCESS_DENIED &&
        LimparSomenteLeitura(trabalho_))
        ::DeleteFileW(trabalho_.c_str());
    trabalho_.clear();
}

} // namespace plataforma::win
