#pragma once

#include "tests/support/arquivos.h"
#include "tests/support/pasta_temporaria.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// What the file operations' tests share: a folder to work in, a folder "outside" it where
// planted links point, and a snapshot of what must stay untouched there.
namespace teste {

class ComFora : public PastaTemporaria {
public:
    // Public for the tables' setup functions.
    QString Fora(const QString& nome) const { return fora_.filePath(nome); }

protected:
    void SetUp() override {
        PastaTemporaria::SetUp();
        ASSERT_TRUE(fora_.isValid()) << fora_.errorString().toStdString();
    }

private:
    QTemporaryDir fora_;
};

inline void CriarLink(const QString& alvo, const QString& link) {
    ASSERT_EQ(::symlink(QFile::encodeName(alvo).constData(), QFile::encodeName(link).constData()),
              0)
        << link.toStdString();
}

// The target a link names; empty when `caminho` is not a link.
inline QString AlvoDoLink(const QString& caminho) {
    char alvo[4096];
    const ssize_t tamanho = ::readlink(QFile::encodeName(caminho).constData(), alvo, sizeof alvo);
    return tamanho < 0 ? QString() : QFile::decodeName(QByteArray(alvo, tamanho));
}

inline struct stat InfoSemSeguir(const QString& caminho) {
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(caminho).constData(), &info), 0) << caminho.toStdString();
    return info;
}

inline mode_t Modo(const QString& caminho) {
    return InfoSemSeguir(caminho).st_mode & 07777;
}

// A file's content, permission bits and modification time.
struct Retrato {
    QByteArray conteudo;
    mode_t modo = 0;
    qint64 segundos = 0;
    long nanos = 0;

    bool operator==(const Retrato&) const = default;
};

inline void PrintTo(const Retrato& retrato, std::ostream* saida) {
    *saida << '"' << retrato.conteudo.left(40).toStdString() << "\" modo " << std::oct
           << retrato.modo << std::dec << " mtime " << retrato.segundos << '.' << retrato.nanos;
}

inline Retrato RetratoDe(const QString& arquivo) {
    const struct stat info = InfoSemSeguir(arquivo);
    return {LerArquivo(arquivo), info.st_mode & 07777, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// A file outside with permissions and a date no new file would get by chance.
inline Retrato PlantarArquivoDeFora(const QString& arquivo) {
    EscreverArquivo(arquivo, "conteúdo de fora que ninguém pode mudar");
    EXPECT_EQ(::chmod(QFile::encodeName(arquivo).constData(), 0604), 0);
    const timespec tempos[2] = {{981'173'106, 0}, {981'173'106, 123'000'000}};
    EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(arquivo).constData(), tempos, 0), 0);
    return RetratoDe(arquivo);
}

} // namespace teste
