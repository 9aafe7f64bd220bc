#pragma once

// A new file for a product file, written beside its target and renamed over it: the Windows core
// of plataforma::ArquivoNovo and of the batch that takes its work files over. Plain C++ and the
// Win32 API, no Qt.

#include "platform/windows/arquivo_aberto_win.h"
#include "platform/windows/substituicao_win.h"

#include <cstdint>
#include <optional>
#include <string>

namespace plataforma::win {

// Free space a volume keeps for the rest of the machine: the smaller of `maxima` bytes and
// `percentual` per cent of its size. The default keeps nothing.
struct ReservaDoVolume {
    long long maxima = 0;
    int percentual = 0;
};

// The work file ".<name>.novo-<hex>" beside `destino`, renamed over it by Confirmar(). Destroyed
// before the rename, it removes its work file; so does any failure, after which every call but
// the destructor throws. Used by one thread (Sincronizar() excepted, see there).
class ArquivoNovo {
public:
    enum class Descarga { Sincronizar, Dispensar };

    // Creates the work file. Throws std::errc::invalid_argument, before anything is written,
    // when Windows reserves the last component of `destino` for a device (CON, NUL.txt ...),
    // and the system's error when the work file cannot be created.
    explicit ArquivoNovo(std::wstring destino, const ReservaDoVolume& reserva = {},
                         Descarga descarga = Descarga::Sincronizar);
    ~ArquivoNovo();
    ArquivoNovo(const ArquivoNovo&) = delete;
    ArquivoNovo& operator=(const ArquivoNovo&) = delete;

    // Appends the whole of `dados`. Throws std::errc::no_space_on_device before the volume
    // would keep less than the reserve, or the system's error.
    void Gravar(const char* dados, std::size_t tamanho);

    // What the new file gets, applied to the work file by AplicarAtributos(). Read-only starts as
    // the regular file at `destino` has it (a link there counts as nothing); no date keeps the
    // time of the writing.
    bool SomenteLeitura() const { return somenteLeitura_; }
    void DefinirSomenteLeitura(bool sim) { somenteLeitura_ = sim; }
    void DefinirDataModificacao(std::optional<long long> msDesdeEpocaUnix) {
        data_ = msDesdeEpocaUnix;
    }

    // AplicarAtributos(), Descarregar(), Renomear(): what a batch does in three steps.
    void Confirmar(const OpcoesSubstituicao& opcoes = {});

    // Gives the work file its date and, last, its read-only attribute; nothing may be written
    // afterwards.
    void AplicarAtributos();
    // FlushFileBuffers unless dispensed: 0 or the system's error, the file left open. Safe to
    // call for different files from different threads at once.
    unsigned long Sincronizar() noexcept;
    // Closes the work file without flushing: 0 or the system's error (the handle is gone
    // either way).
    unsigned long Fechar() noexcept { return arquivo_.Fechar(); }
    // Sincronizar() and Fechar(); throws the system's error, the work file then removed.
    void Descarregar();
    // Substituir() of the closed work file over `destino`.
    void Renomear(const OpcoesSubstituicao& opcoes = {});
    // Closes and removes the work file; the object is spent afterwards.
    void Descartar() noexcept;

    bool Aberto() const { return arquivo_.Aberto(); }
    // Whether Sincronizar() waits on the disk, the flush not dispensed.
    bool Sincroniza() const { return sincronizar_; }
    const std::wstring& Destino() const { return destino_; }
    long long Gravados() const { return gravados_; }

    // Throws std::errc::bad_file_descriptor, naming `destino`, unless the work file is still
    // open for writing.
    void ExigirAberto() const;

private:
    void Criar();
    void LerEspaco();
    void ManterReserva(std::size_t tamanho);
    void GravarTudo(const char* dados, std::size_t tamanho);

    std::wstring destino_;
    std::wstring pasta_;    // `destino`'s folder, with its last separator
    std::wstring trabalho_; // empty once renamed or removed
    ArquivoAberto arquivo_;
    bool sincronizar_ = true;
    bool somenteLeitura_ = false;
    std::optional<long long> data_;
    long long reserva_ = 0;        // bytes the volume keeps free
    long long folga_ = 0;          // free bytes above the reserve at the last reading
    long long desdeLeitura_ = 0;   // bytes written since that reading
    long long proximaLeitura_ = 0; // desdeLeitura_ past which the space is read again
    long long gravados_ = 0;
};

} // namespace plataforma::win
