/*
 * Implements the platform file operations with POSIX calls that inspect or act on the last path
 * component without following a symbolic link, so a link planted at a path is removed or refused
 * instead of traversed. TipoSemSeguir classifies what stands at a path and drives the bounded
 * retry loop of GarantirPastaReal. EsvaziarPasta and Afastar delete only files, links and empty
 * folders. TravaExclusiva and ArquivoAcrescimo each keep a Descritor in a private Estado, opened
 * in the constructor; their other methods act on that descriptor.
 */
#include "platform/arquivos.h"

#include "platform/posix_linux_p.h"

#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace plataforma {

using posix::Descritor;
using posix::LancarErro;
using posix::LancarFalha;
using posix::Nativo;
using posix::PastaAberta;

namespace {

// Another process may keep changing what stands at a path between two looks; past this many
// rounds that is an attack or a fault, not a race worth winning.
constexpr int kRodadas = 8;

// Sockets, pipes and devices all fall to Outra.
TipoEntrada TipoDoModo(mode_t modo) {
    if (S_ISREG(modo))
        return TipoEntrada::Arquivo;
    if (S_ISDIR(modo))
        return TipoEntrada::Pasta;
    if (S_ISLNK(modo))
        return TipoEntrada::Link;
    return TipoEntrada::Outra;
}

// False both when lstat fails and when the entry is no link, so a missing path reads as no link.
bool EhLink(const QByteArray& caminho) {
    struct stat info {};
    return ::lstat(caminho.constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool EhPontoOuPontoPonto(const char* nome) {
    return std::strcmp(nome, ".") == 0 || std::strcmp(nome, "..") == 0;
}

// Takes ownership of fd: it closes fd itself when fdopendir fails, and otherwise fd belongs to the
// stream. Entries are unlinked relative to the opened folder's descriptor, so renaming the path
// meanwhile cannot redirect them. Subfolders and entries whose fstatat fails stay, and unlink
// failures are ignored.
void EsvaziarAberta(int fd) {
    const PastaAberta pasta(::fdopendir(fd));
    if (!pasta) {
        ::close(fd);
        return;
    }
    const int dentro = ::dirfd(pasta.get());
    // Only entries already returned are removed, which readdir tolerates.
    while (const dirent* entrada = ::readdir(pasta.get())) {
        // AT_SYMLINK_NOFOLLOW makes a link to a folder show as a link, so it is unlinked rather
        // than skipped.
        struct stat info {};
        if (EhPontoOuPontoPonto(entrada->d_name) ||
            ::fstatat(dentro, entrada->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            S_ISDIR(info.st_mode))
            continue;
        ::unlinkat(dentro, entrada->d_name, 0);
    }
}

// errno is copied first, since building the message runs code that may change it.
[[noreturn]] void FalhaAoAfastar(const QString& origem, const QString& destino) {
    const int erro = errno;
    LancarErro(erro, QStringLiteral("Falha ao afastar \"%1\" para \"%2\"").arg(origem, destino));
}

// O_NOFOLLOW makes open fail with ELOOP when the last component is a link, which the
// TravaExclusiva constructor uses to detect one.
int AbrirTrava(const QByteArray& caminho) {
    return ::open(caminho.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
}

} // namespace

// Any other lstat failure throws, for instance EACCES on a parent folder.
TipoEntrada TipoSemSeguir(const QString& caminho) {
    struct stat info {};
    if (::lstat(Nativo(caminho).constData(), &info) == 0)
        return TipoDoModo(info.st_mode);
    // A file where a folder of the path should be also means nothing can stand there.
    if (errno == ENOENT || errno == ENOTDIR)
        return TipoEntrada::Nenhuma;
    LancarFalha(QStringLiteral("examinar"), caminho);
}

// Each round reclassifies the path and acts on it. A folder ends the loop, a link is unlinked and
// looked at again, and nothing leads to mkdir, whose EEXIST means something appeared meanwhile. A
// file or other entry throws at once, and only kRodadas changes in a row reach the last throw.
void GarantirPastaReal(const QString& caminho) {
    const QByteArray nativo = Nativo(caminho);
    for (int rodada = 0; rodada < kRodadas; ++rodada) {
        switch (TipoSemSeguir(caminho)) {
        case TipoEntrada::Pasta:
            return;
        case TipoEntrada::Link:
            // ENOENT means the link was already gone; the next round sees whatever stands there
            // now.
            if (::unlink(nativo.constData()) != 0 && errno != ENOENT)
                LancarFalha(QStringLiteral("remover o link"), caminho);
            break;
        case TipoEntrada::Nenhuma:
            if (::mkdir(nativo.constData(), 0777) == 0)
                return;
            if (errno != EEXIST)
                LancarFalha(QStringLiteral("criar a pasta"), caminho);
            break;
        case TipoEntrada::Arquivo:
        case TipoEntrada::Outra:
            LancarErro(ENOTDIR, QStringLiteral("Falha ao criar a pasta \"%1\": outra coisa "
                                               "que não é uma pasta tem esse nome")
                                    .arg(caminho));
        }
    }
    LancarErro(EEXIST, QStringLiteral("Falha ao criar a pasta \"%1\": o que está nesse lugar "
                                      "muda a todo momento")
                           .arg(caminho));
}

// True when the entry was removed or was already absent; false for a folder or any other failure,
// with errno left set.
bool RemoverSemSeguir(const QString& caminho) noexcept {
    // unlink never removes a folder (EISDIR) and never follows the last component.
    return ::unlink(Nativo(caminho).constData()) == 0 || errno == ENOENT;
}

// A link in place of the folder is unlinked instead of opened, so its target is never emptied. Any
// other failure is ignored.
void EsvaziarPasta(const QString& caminho) noexcept {
    const QByteArray nativo = Nativo(caminho);
    const int fd = posix::AbrirPastaSemSeguir(nativo);
    if (fd >= 0) {
        EsvaziarAberta(fd);
        return;
    }
    // The kernel reports a link here as ELOOP or ENOTDIR depending on the order of its checks.
    if (EhLink(nativo))
        ::unlink(nativo.constData());
}

void Afastar(const QString& origem, const QString& destino) {
    const QByteArray de = Nativo(origem);
    const QByteArray para = Nativo(destino);
    struct stat deInfo {};
    struct stat paraInfo {};
    // A missing origem must fail before anything at destino is removed.
    if (::lstat(de.constData(), &deInfo) != 0)
        FalhaAoAfastar(origem, destino);
    // The device and inode check skips the rmdir when destino is the very folder origem names,
    // where rename changes nothing; removing it would remove origem.
    const bool pastaDiferente =
        ::lstat(para.constData(), &paraInfo) == 0 && S_ISDIR(paraInfo.st_mode) &&
        (paraInfo.st_dev != deInfo.st_dev || paraInfo.st_ino != deInfo.st_ino);
    // rmdir refuses a folder with content, which is what keeps this from ever deleting any.
    if (pastaDiferente && ::rmdir(para.constData()) != 0 && errno != ENOENT)
        FalhaAoAfastar(origem, destino);
    if (::rename(de.constData(), para.constData()) != 0)
        FalhaAoAfastar(origem, destino);
}

// Both sizes are block counts times f_frsize, and free uses f_bavail, the blocks available to
// unprivileged processes. For example, 1000 blocks of 4096 bytes give 4096000 bytes.
EspacoVolume EspacoDoVolume(const QString& caminho) {
    struct statvfs volume {};
    if (::statvfs(Nativo(caminho).constData(), &volume) != 0)
        LancarFalha(QStringLiteral("consultar o espaço livre de"), caminho);
    return {static_cast<qint64>(volume.f_blocks * volume.f_frsize),
            static_cast<qint64>(volume.f_bavail * volume.f_frsize)};
}

struct TravaExclusiva::Estado {
    QString caminho;
    Descritor arquivo;
    // Set once flock succeeds, after which Tentar returns true without locking again.
    bool travada = false;
};

// A link at the path makes the first open fail with ELOOP; it is unlinked and the open retried
// once, so the lock is not taken on a link's target. The file is created with mode 0644 and never
// truncated.
TravaExclusiva::TravaExclusiva(const QString& caminho) : estado_(std::make_unique<Estado>()) {
    estado_->caminho = caminho;
    const QByteArray nativo = Nativo(caminho);
    int fd = AbrirTrava(nativo);
    if (fd < 0 && errno == ELOOP) {
        ::unlink(nativo.constData());
        fd = AbrirTrava(nativo);
    }
    if (fd < 0)
        LancarFalha(QStringLiteral("abrir a trava"), caminho);
    estado_->arquivo.Trocar(fd);
}

TravaExclusiva::~TravaExclusiva() = default;

// Never blocks. It returns false while the lock is held through another open file, retries on
// EINTR and throws on any other error.
bool TravaExclusiva::Tentar() {
    while (!estado_->travada) {
        if (::flock(estado_->arquivo.Valor(), LOCK_EX | LOCK_NB) == 0)
            estado_->travada = true;
        else if (errno == EWOULDBLOCK)
            return false;
        else if (errno != EINTR)
            LancarFalha(QStringLiteral("travar"), estado_->caminho);
    }
    return true;
}

struct ArquivoAcrescimo::Estado {
    QString caminho;
    Descritor arquivo;
};

// O_APPEND puts every write at the current end, and O_NOFOLLOW refuses a link. The descriptor goes
// into Estado before the checks, and anything but a regular file, such as a FIFO or device, is
// then refused.
ArquivoAcrescimo::ArquivoAcrescimo(const QString& caminho) : estado_(std::make_unique<Estado>()) {
    estado_->caminho = caminho;
    // Non-blocking, so that a pipe planted there cannot hold the open; it is refused below.
    const int fd =
        ::open(Nativo(caminho).constData(),
               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0)
        LancarFalha(QStringLiteral("abrir para acrescentar"), caminho);
    estado_->arquivo.Trocar(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        LancarFalha(QStringLiteral("examinar"), caminho);
    if (!S_ISREG(info.st_mode))
        LancarErro(EINVAL, QStringLiteral("\"%1\" não é um arquivo comum").arg(caminho));
}

ArquivoAcrescimo::~ArquivoAcrescimo() = default;

// Reads the size from the open descriptor, so it includes what other writers appended.
qint64 ArquivoAcrescimo::Tamanho() const {
    struct stat info {};
    if (::fstat(estado_->arquivo.Valor(), &info) != 0)
        LancarFalha(QStringLiteral("examinar"), estado_->caminho);
    return info.st_size;
}

// write may store fewer bytes than asked, so the loop advances past each partial write; for
// example, 10 bytes may go out as 6 and then 4. A zero return counts as a failure, so the loop
// cannot spin.
void ArquivoAcrescimo::Acrescentar(const char* dados, qint64 tamanho) {
    while (tamanho > 0) {
        const ssize_t escritos =
            ::write(estado_->arquivo.Valor(), dados, static_cast<size_t>(tamanho));
        if (escritos < 0 && errno == EINTR)
            continue;
        if (escritos <= 0)
            LancarFalha(QStringLiteral("acrescentar a"), estado_->caminho);
        dados += escritos;
        tamanho -= escritos;
    }
}

} // namespace plataforma
