/*
 * Stages the files of one publication beside their final names and renames them into place in the
 * order staged. The .se files are compressed by the codec into hidden ".<name>.novo" files, and
 * other files go through base::GravadorAtomico. Each entry leaves the front of the vector only
 * after it is in place, so after a failure the vector holds exactly the entries not yet placed,
 * which the destructor removes.
 */
#include "publish/publicacao_lote.h"

#include "base/erros.h"
#include "codec/codec_se.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Only .se staging files are removed here by path; entries holding a gravador are left to its own
// destruction along with the vector.
LoteDeArquivos::~LoteDeArquivos() {
    for (const Preparado& preparado : preparados_)
        if (!preparado.gravador)
            QFile::remove(preparado.temporario);
}

QString LoteDeArquivos::Compactar(const QString& origem, const QString& destino) {
    const QString pasta = QFileInfo(destino).absolutePath();
    if (!QDir().mkpath(pasta))
        throw Erro(QStringLiteral("Falha ao criar a pasta \"%1\"").arg(pasta));
    // Every name the launcher downloads ends in ".se": the staged file can never be one.
    const QString temporario =
        pasta + QStringLiteral("/.") + QFileInfo(destino).fileName() + QStringLiteral(".novo");
    // Recorded before compressing, so a staging file left half-written by a throw is still removed
    // by the destructor.
    preparados_.push_back({temporario, destino, nullptr});
    CompactarArquivo(origem, temporario);
    return temporario;
}

void LoteDeArquivos::Gravar(const QString& destino, const QByteArray& conteudo) {
    auto gravador = std::make_unique<base::GravadorAtomico>(destino);
    gravador->Gravar(conteudo);
    // Written but not confirmed; it takes its final name only in PorNoLugar.
    preparados_.push_back({QString(), destino, std::move(gravador)});
}

void LoteDeArquivos::PorNoLugar() {
    while (!preparados_.empty()) {
        Preparado& preparado = preparados_.front();
        if (preparado.gravador)
            preparado.gravador->Confirmar();
        // rename(2), unlike QFile::rename, replaces an existing destination in one step.
        else if (std::rename(QFile::encodeName(preparado.temporario).constData(),
                             QFile::encodeName(preparado.destino).constData()) != 0)
            throw Erro(QStringLiteral("Falha ao pôr \"%1\" no lugar: %2")
                           .arg(preparado.destino, QString::fromLocal8Bit(std::strerror(errno))));
        // Removed only after it is in place, so a throw leaves the failed entry and those after it
        // for the destructor.
        preparados_.erase(preparados_.begin());
    }
}
