#include "publish/publicacao_lote.h"

#include "base/erros.h"
#include "codec/codec_se.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

LoteDeArquivos::~LoteDeArquivos() {
    for (const Preparado& preparado : preparados_)
        QFile::remove(preparado.temporario);
}

void LoteDeArquivos::Compactar(const QString& origem, const QString& destino) {
    const QString pasta = QFileInfo(destino).absolutePath();
    if (!QDir().mkpath(pasta))
        throw Erro(QStringLiteral("Falha ao criar a pasta \"%1\"").arg(pasta));
    // Every name the launcher downloads ends in ".se": the staged file can never be one.
    const QString temporario =
        pasta + QStringLiteral("/.") + QFileInfo(destino).fileName() + QStringLiteral(".novo");
    preparados_.append({temporario, destino});
    CompactarArquivo(origem, temporario);
}

void LoteDeArquivos::PorNoLugar() {
    while (!preparados_.isEmpty()) {
        const Preparado& preparado = preparados_.first();
        // rename(2), unlike QFile::rename, replaces an existing destination in one step.
        if (std::rename(QFile::encodeName(preparado.temporario).constData(),
                        QFile::encodeName(preparado.destino).constData()) != 0)
            throw Erro(QStringLiteral("Falha ao pôr \"%1\" no lugar: %2")
                           .arg(preparado.destino, QString::fromLocal8Bit(std::strerror(errno))));
        preparados_.removeFirst();
    }
}
