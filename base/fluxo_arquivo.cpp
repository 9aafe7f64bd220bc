/*
 * Reads files in 128 KiB chunks and writes files through the platform's ArquivoNovo, turning the
 * platform's std::system_error into ErroArquivo. GravadorAtomico opens on construction, takes
 * Gravar calls and commits in Confirmar; LoteGravacao gathers writers' files into a platform
 * batch, flushing it when full and at Concluir, with progress reported while each flush runs.
 */
#include "base/fluxo_arquivo.h"

#include "base/erros.h"

#include <cerrno>
#include <system_error>

namespace base {

namespace {

constexpr qsizetype TamanhoLeitura = 128 * 1024;

// A quota exceeded, where the platform defines EDQUOT, counts as a full disk like ENOSPC, so both
// map to ResourceError.
bool SemEspaco(const std::error_code& codigo) {
#ifdef EDQUOT
    if (codigo == std::error_code(EDQUOT, std::generic_category()))
        return true;
#endif
    return codigo == std::errc::no_space_on_device;
}

// The platform's system_error as an ErroArquivo, its message kept.
template <class Acao> void Traduzir(QFileDevice::FileError erro, Acao&& acao) {
    try {
        acao();
    } catch (const std::system_error& falha) {
        // Any other system error keeps the kind the caller passed, e.g. OpenError from the
        // writer's constructor.
        throw ErroArquivo(QString::fromUtf8(falha.what()),
                          SemEspaco(falha.code()) ? QFileDevice::ResourceError : erro);
    }
}

} // namespace

LeitorArquivo::LeitorArquivo(const QString& caminho)
    : arquivo_(caminho), buffer_(TamanhoLeitura, Qt::Uninitialized) {
    // Our buffer is already large; Qt's own would only add a copy.
    if (!arquivo_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw ErroArquivo(QStringLiteral("abrir"), caminho, arquivo_);
}

QByteArrayView LeitorArquivo::Ler() {
    // Returns a view into the reused buffer, valid only until the next Ler; an empty view means
    // end of file.
    const qint64 lidos = arquivo_.read(buffer_.data(), buffer_.size());
    if (lidos < 0)
        throw ErroArquivo(QStringLiteral("ler"), arquivo_.fileName(), arquivo_);
    return QByteArrayView(buffer_.constData(), lidos);
}

GravadorAtomico::GravadorAtomico(const QString& caminho, const plataforma::ReservaDisco& reserva,
                                 plataforma::ArquivoNovo::Descarga descarga)
    : sincronizar_(descarga == plataforma::ArquivoNovo::Descarga::Sincronizar) {
    Traduzir(QFileDevice::OpenError, [&] { arquivo_.emplace(caminho, reserva, descarga); });
}

void GravadorAtomico::Gravar(QByteArrayView dados) {
    Traduzir(QFileDevice::WriteError, [&] { arquivo_->Gravar(dados.data(), dados.size()); });
}

QFileDevice::Permissions GravadorAtomico::Permissoes() const {
    return arquivo_->Permissoes();
}

void GravadorAtomico::DefinirPermissoes(QFileDevice::Permissions permissoes) {
    arquivo_->DefinirPermissoes(permissoes);
}

void GravadorAtomico::DefinirDataModificacao(const QDateTime& data) {
    arquivo_->DefinirDataModificacao(data);
}

void GravadorAtomico::Confirmar(const Progresso& progresso) {
    // Without a flush there is nothing to wait for, and no thread to start.
    ExecutarComProgresso(
        [this] { Traduzir(QFileDevice::WriteError, [this] { arquivo_->Confirmar(); }); },
        sincronizar_ ? progresso : Progresso());
}

void LoteGravacao::Acrescentar(GravadorAtomico& gravador) {
    // A full batch is flushed before another writer is added, with progress reported while it
    // runs.
    if (lote_.Cheio())
        ExecutarComProgresso([this] { lote_.DescarregarAbertos(); }, progresso_);
    Traduzir(QFileDevice::WriteError, [&] { lote_.Acrescentar(*gravador.arquivo_); });
}

std::vector<plataforma::LoteDescarga::Falha> LoteGravacao::Concluir() {
    std::vector<plataforma::LoteDescarga::Falha> falhas;
    ExecutarComProgresso([&] { falhas = lote_.Concluir(); }, progresso_);
    return falhas;
}

} // namespace base
