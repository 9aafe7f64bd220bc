#pragma once

#include <QList>
#include <QString>

// The .se files of one publication, written beside their final names first and put in place
// together once every one of them is whole, so a failure halfway leaves the download folder
// as it was. Owns the staged files: those not put in place are removed by the destructor.
// Throws the codec's errors and Erro (base/erros.h).
class LoteDeArquivos {
public:
    LoteDeArquivos() = default;
    ~LoteDeArquivos();
    LoteDeArquivos(const LoteDeArquivos&) = delete;
    LoteDeArquivos& operator=(const LoteDeArquivos&) = delete;

    // Deflates `origem` into a staging file beside `destino`, creating its folder.
    void Compactar(const QString& origem, const QString& destino);

    // Renames every staged file over its destination; each rename replaces atomically.
    void PorNoLugar();

private:
    struct Preparado {
        QString temporario;
        QString destino;
    };
    QList<Preparado> preparados_;
};
