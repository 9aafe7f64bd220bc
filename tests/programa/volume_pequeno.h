#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace teste {

// A small tmpfs volume mounted on a temporary folder for the life of this object, so that a
// test can fill a disk without touching the machine's own. Mounting needs root (the tests run
// as root on the test machines); the constructor throws std::runtime_error when it fails.
class VolumePequeno {
public:
    explicit VolumePequeno(qint64 bytes);
    ~VolumePequeno();
    VolumePequeno(const VolumePequeno&) = delete;
    VolumePequeno& operator=(const VolumePequeno&) = delete;

    QString Caminho() const { return ponto_.path(); }
    qint64 Livre() const;

    // Whether this process may mount at all.
    static bool Possivel();

private:
    QTemporaryDir ponto_;
};

} // namespace teste
