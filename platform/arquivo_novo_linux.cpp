#include "platform/arquivos.h"

#include "platform/arquivo_novo_linux_p.h"
#include "platform/nome_de_trabalho_p.h"
#include "platform/posix_linux_p.h"

#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace plataforma {

using posix::Descritor;
using posix::LancarErro;
using posix::LancarFalha;
using posix::Nativo;

namespace {

// Other writers on the volume are seen at the latest after this many bytes of ours.
constexpr qint64 kLeituraMaximaDoEspaco = qint64{32} * 1024 * 1024;
// A work name is random; meeting an existing one this many times in a row is no accident.
constexpr int kTentativasDeNome = 8;
constexpr mode_t kBitsDePermissao = 0777;

QByteArray NomeDeTrabalho(const QByteArray& destino) {
    const qsizetype barra = destino.lastIndexOf('/');
    const quint64 sorteio = QRandomGenerator::system()->generate64();
    const QByteArray nome = destino.mid(barra + 1);
    return destino.left(barra + 1) +
           QByteArray::fromStdString(trabalho::NomeDeTrabalho(
               std::string_view(nome.constData(), static_cast<std::size_t>(nome.size())), sorteio));
}

// Qt tells the owner apart from "the current user"; on a file this process creates they are
// the same person, so both flags mean the owner's bits.
QFileDevice::Permissions PermissoesDoModo(mode_t modo) {
    const int dono = static_cast<int>((modo >> 6) & 7);
    const int grupo = static_cast<int>((modo >> 3) & 7);
    const int outros = static_cast<int>(modo & 7);
    return QFileDevice::Permissions::fromInt((dono << 12) | (dono << 8) | (grupo << 4) | outros);
}

mode_t ModoDasPermissoes(QFileDevice::Permissions permissoes) {
    const int bits = permissoes.toInt();
    const int dono = ((bits >> 12) | (bits >> 8)) & 7;
    return static_cast<mode_t>((dono << 6) | (((bits >> 4) & 7) << 3) | (bits & 7));
}

timespec Instante(const QDateTime& data) {
    const qint64 ms = data.toMSecsSinceEpoch();
    const qint64 segundos = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return {static_cast<time_t>(segundos), static_cast<long>((ms - segundos * 1000) * 1000000)};
}

} // namespace

void ArquivoNovo::Estado::Criar() {
    for (int tentativa = 0; tentativa < kTentativasDeNome; ++tentativa) {
        const QByteArray nome = NomeDeTrabalho(destinoNativo);
        // O_EXCL with O_CREAT refuses anything standing there, a planted link included.
        const int fd =
            ::open(nome.constData(), O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_WRONLY, 0666);
        if (fd >= 0) {
            arquivo.Trocar(fd);
            trabalho = nome;
            return;
        }
        if (errno != EEXIST)
            break;
    }
    LancarFalha(QStringLiteral("criar"), destino);
}

// lstat: the permissions of a link's target are no business of the new file, and set-id bits
// never pass to a file an administrator's process writes.
void ArquivoNovo::Estado::LerModoInicial() {
    struct stat info {};
    if (::lstat(destinoNativo.constData(), &info) == 0 && S_ISREG(info.st_mode)) {
        modo = info.st_mode & kBitsDePermissao;
        return;
    }
    if (::fstat(arquivo.Valor(), &info) != 0)
        LancarFalha(QStringLiteral("criar"), destino);
    modo = info.st_mode & kBitsDePermissao;
}

void ArquivoNovo::Estado::LerEspaco() {
    struct statvfs volume {};
    if (::fstatvfs(arquivo.Valor(), &volume) != 0)
        LancarFalha(QStringLiteral("consultar o espaço livre para"), destino);
    folga = static_cast<qint64>(volume.f_bavail * volume.f_frsize) - reserva;
    desdeLeitura = 0;
    // Half the headroom: our own writes alone can never cross the reserve between two
    // readings, and near it the readings come often enough for others' writes to show.
    proximaLeitura = std::clamp(folga / 2, qint64{0}, kLeituraMaximaDoEspaco);
}

void ArquivoNovo::Estado::ManterReserva(qint64 tamanho) {
    if (reserva <= 0)
        return;
    if (desdeLeitura + tamanho > proximaLeitura)
        LerEspaco();
    if (desdeLeitura + tamanho <= folga)
        return;
    const QLocale local(QLocale::Portuguese, QLocale::Brazil);
    LancarErro(ENOSPC, QStringLiteral("Falha ao gravar \"%1\": o volume precisa manter %2 (%3 "
                                      "bytes) livres")
                           .arg(destino, local.formattedDataSize(reserva, 1))
                           .arg(reserva));
}

void ArquivoNovo::Estado::GravarTudo(const char* dados, qint64 tamanho) {
    while (tamanho > 0) {
        const ssize_t escritos = ::write(arquivo.Valor(), dados, static_cast<size_t>(tamanho));
        if (escritos < 0 && errno == EINTR)
            continue;
        if (escritos < 0)
            LancarFalha(QStringLiteral("gravar"), destino);
        // A regular file takes nothing only when the volume is full.
        if (escritos == 0)
            LancarErro(ENOSPC, QStringLiteral("Falha ao gravar \"%1\"").arg(destino));
        dados += escritos;
        tamanho -= escritos;
        desdeLeitura += escritos;
        gravados += escritos;
    }
}

// The permissions and the date go on the work file: set on `destino` they would reach the
// target of a link planted there.
void ArquivoNovo::Estado::AplicarAtributos() {
    if (::fchmod(arquivo.Valor(), modo) != 0)
        LancarFalha(QStringLiteral("ajustar as permissões de"), destino);
    if (data) {
        const timespec tempos[2] = {{0, UTIME_OMIT}, *data};
        if (::futimens(arquivo.Valor(), tempos) != 0)
            LancarFalha(QStringLiteral("ajustar a data de"), destino);
    }
}

void ArquivoNovo::Estado::Concluir() {
    AplicarAtributos();
    if ((sincronizar && ::fdatasync(arquivo.Valor()) != 0) || arquivo.Fechar() != 0)
        LancarFalha(QStringLiteral("gravar"), destino);
    // rename replaces a link standing at `destino` as a link.
    if (::rename(trabalho.constData(), destinoNativo.constData()) != 0)
        LancarFalha(QStringLiteral("substituir"), destino);
    trabalho.clear();
}

void ArquivoNovo::Estado::ExigirAberto() const {
    if (!arquivo.Aberto())
        LancarErro(EBADF, QStringLiteral("Falha ao gravar \"%1\": o arquivo novo já foi "
                                         "confirmado ou descartado")
                              .arg(destino));
}

ArquivoNovo::ArquivoNovo(const QString& destino, const ReservaDisco& reserva, Descarga descarga)
    : destino_(destino), estado_(std::make_unique<Estado>()) {
    Estado& estado = *estado_;
    estado.destino = destino;
    estado.sincronizar = descarga == Descarga::Sincronizar;
    estado.destinoNativo = Nativo(destino);
    estado.Criar();
    estado.LerModoInicial();
    if (reserva.maxima > 0 && reserva.percentual > 0) {
        struct statvfs volume {};
        if (::fstatvfs(estado.arquivo.Valor(), &volume) != 0)
            LancarFalha(QStringLiteral("consultar o espaço livre para"), destino);
        estado.reserva = reserva.EmBytes(static_cast<qint64>(volume.f_blocks * volume.f_frsize));
    }
}

ArquivoNovo::~ArquivoNovo() = default;

void ArquivoNovo::Gravar(const char* dados, qint64 tamanho) {
    estado_->ExigirAberto();
    if (tamanho <= 0)
        return;
    try {
        estado_->ManterReserva(tamanho);
        estado_->GravarTudo(dados, tamanho);
    } catch (...) {
        estado_->Descartar();
        throw;
    }
}

QFileDevice::Permissions ArquivoNovo::Permissoes() const {
    return PermissoesDoModo(estado_->modo);
}

void ArquivoNovo::DefinirPermissoes(QFileDevice::Permissions permissoes) {
    estado_->modo = ModoDasPermissoes(permissoes);
}

void ArquivoNovo::DefinirDataModificacao(const QDateTime& data) {
    estado_->data = data.isValid() ? std::optional(Instante(data)) : std::nullopt;
}

void ArquivoNovo::Confirmar() {
    estado_->ExigirAberto();
    try {
        estado_->Concluir();
    } catch (...) {
        estado_->Descartar();
        throw;
    }
}

} // namespace plataforma
