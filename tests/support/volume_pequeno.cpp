/*
 * Mounts a size-limited tmpfs on a QTemporaryDir folder and reports its size and free space
 * through statvfs, returning -1 when statvfs fails. VigiaEspaco starts a sampling thread on a
 * volume, which must outlive it. Impedimento probes once whether mounting works in this process.
 */
#include "tests/support/volume_pequeno.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace teste {

VolumePequeno::VolumePequeno(qint64 bytes) {
    const QByteArray ponto = QFile::encodeName(ponto_.path());
    // For 65536 bytes the options read "size=65536,mode=0755".
    const QByteArray opcoes = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (!ponto_.isValid() ||
        ::mount("tmpfs", ponto.constData(), "tmpfs", MS_NOSUID | MS_NODEV, opcoes.constData()) != 0)
        throw std::runtime_error("mount tmpfs " + ponto.toStdString() + ": " +
                                 std::strerror(errno));
}

// The unmount runs in the body, before ponto_'s destructor removes the folder, because members are
// destroyed after the body.
VolumePequeno::~VolumePequeno() {
    // Detached, so that a process still holding a file there cannot keep the mount alive.
    ::umount2(QFile::encodeName(ponto_.path()).constData(), MNT_DETACH);
}

qint64 VolumePequeno::Total() const {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(ponto_.path()).constData(), &info) != 0)
        return -1;
    return static_cast<qint64>(info.f_blocks) * static_cast<qint64>(info.f_frsize);
}

qint64 VolumePequeno::Livre() const {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(ponto_.path()).constData(), &info) != 0)
        return -1;
    // f_bavail counts the blocks an unprivileged writer may use; 16 blocks of 4096 bytes make
    // 65536.
    return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
}

VigiaEspaco::VigiaEspaco(const VolumePequeno& volume)
    : minimo_(volume.Livre()), amostrador_([this, &volume](std::stop_token parar) {
          while (!parar.stop_requested()) {
              const qint64 livre = volume.Livre();
              if (livre < minimo_)
                  minimo_ = livre;
              std::this_thread::yield();
          }
      }) {}

QStringList VolumePequeno::Conteudo() const {
    return QDir(ponto_.path())
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

QString VolumePequeno::Impedimento() {
    // A function-local static is initialised only once, even with concurrent callers. The probe
    // volume unmounts as soon as it leaves scope.
    static const QString impedimento = [] {
        if (::geteuid() != 0)
            return QStringLiteral("a small volume needs root to mount");
        try {
            const VolumePequeno sonda(4096);
            return QString();
        } catch (const std::runtime_error& e) {
            return QString::fromUtf8(e.what());
        }
    }();
    return impedimento;
}

} // namespace teste
