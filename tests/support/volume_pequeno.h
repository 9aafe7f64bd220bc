#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <atomic>
#include <thread>

namespace teste {

// A small tmpfs volume mounted on a temporary folder for the life of this object, so that a
// test can fill a disk without touching the machine's own, and measure free space that nothing
// else on the machine changes. Mounting needs root (the tests run as root on the test
// machines); the constructor throws std::runtime_error when it fails.
class VolumePequeno {
public:
    explicit VolumePequeno(qint64 bytes);
    ~VolumePequeno();
    VolumePequeno(const VolumePequeno&) = delete;
    VolumePequeno& operator=(const VolumePequeno&) = delete;

    QString Caminho() const { return ponto_.path(); }
    QString Caminho(const QString& nome) const { return ponto_.filePath(nome); }
    // Names on the volume: shows leftover work files.
    QStringList Conteudo() const;
    qint64 Total() const;
    qint64 Livre() const;

    // Why this process cannot mount a volume, with the system's message; empty when it can.
    // Root alone is not enough where a container withholds mounting, so a one-page volume is
    // tried, once per process.
    static QString Impedimento();
    static bool Possivel() { return Impedimento().isEmpty(); }

private:
    QTemporaryDir ponto_;
};

// The least free space a volume had while this object lived, sampled as often as a busy
// machine lets a thread run: a writer that eats into a reserve does so for as long as it
// writes, far longer than between two samples.
class VigiaEspaco {
public:
    explicit VigiaEspaco(const VolumePequeno& volume);
    qint64 Minimo() const { return minimo_; }

private:
    std::atomic<qint64> minimo_;
    std::jthread amostrador_;
};

} // namespace teste
