#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The record registro_descargas.cpp writes: the flushes and renames a program made, in order.
namespace teste {

// The variable that names the record's file.
inline constexpr char kVariavelRegistroDescargas[] = "MORVENA_REGISTRO_DESCARGAS";

struct ChamadaDescarga {
    QString nome;    // "fdatasync", "fsync", "sync_file_range", "syncfs", "rename", ...
    QString caminho; // the file or folder; for a rename, the old path
    QString novo;    // for a rename, the new path

    bool Renomeacao() const { return nome.startsWith(QStringLiteral("rename")); }
    // A call that waits until the file's data (fsync: and its metadata) are on the disk.
    bool Descarga() const {
        return nome == QStringLiteral("fdatasync") || nome == QStringLiteral("fsync");
    }
};

// The calls in `arquivo`, in the order they returned; none when it does not exist.
QList<ChamadaDescarga> LerRegistroDescargas(const QString& arquivo);

// The renames into `pasta`'s files (a path starting with `pasta` + '/') whose old path was not
// flushed before them, as "old -> new"; empty when every one was.
QStringList RenomeadasSemDescarga(const QList<ChamadaDescarga>& chamadas, const QString& pasta);

} // namespace teste
