#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

// Plain zlib, apart from the code under test: the reference the codec tests compare with.
namespace teste {

// One-shot deflate with the given framing: 15 zlib, 31 gzip, -15 raw deflate.
QByteArray ComprimirComZlib(const QByteArray& dados, int nivel, int bitsJanela,
                            int nivelMemoria = 8);

// zlib's uncompress(); fails the test unless `fluxo` inflates to exactly `tamanho` bytes.
QByteArray DescomprimirComZlib(const QByteArray& fluxo, qsizetype tamanho);

// The text zlib itself gives when it rejects `fluxo` (msg, else its code's text).
QString MensagemDoZlib(const QByteArray& fluxo);

// The error `acao` throws as `Erro`; nothing (and a failed test) when it does not throw.
// Errors of another type escape, which fails the test with their message.
template <class Erro, class Acao> std::optional<Erro> Capturar(Acao&& acao) {
    try {
        acao();
    } catch (const Erro& erro) {
        return erro;
    }
    ADD_FAILURE() << "nenhum erro foi lançado";
    return std::nullopt;
}

// A fresh temporary folder per test.
class PastaTemporaria : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pasta_.isValid()) << pasta_.errorString().toStdString(); }
    QString Caminho(const QString& nome) const { return pasta_.filePath(nome); }
    // Names in the folder: shows leftover work files.
    QStringList Conteudo() const {
        return QDir(pasta_.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

private:
    QTemporaryDir pasta_;
};

} // namespace teste
