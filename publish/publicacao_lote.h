#pragma once

#include "base/fluxo_arquivo.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// The files of one publication (.se files and their signatures), written beside their final
// names first and put in place together once every one of them is whole, so a failure halfway
// leaves the download folder as it was. Owns the staged files: those not put in place are
// removed by the destructor. Throws the codec's errors, ErroArquivo and Erro (base/erros.h).
class LoteDeArquivos {
public:
    LoteDeArquivos() = default;
    ~LoteDeArquivos();
    LoteDeArquivos(const LoteDeArquivos&) = delete;
    LoteDeArquivos& operator=(const LoteDeArquivos&) = delete;

    // Deflates `origem` into a staging file beside `destino`, creating its folder. Returns the
    // staging file, whole from here on.
    QString Compactar(const QString& origem, const QString& destino);

    // Stages `conteudo` as the file `destino`, in a folder that exists (base::GravadorAtomico).
    void Gravar(const QString& destino, const QByteArray& conteudo);

    // Puts every staged file in place, in the order staged; each replaces its destination
    // atomically.
    void PorNoLugar();

private:
    struct Preparado {
        QString temporario; // of a .se, renamed into place
        QString destino;
        std::unique_ptr<base::GravadorAtomico> gravador; // instead, a file confirmed into place
    };
    std::vector<Preparado> preparados_;
};
