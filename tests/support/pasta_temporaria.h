#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace teste {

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
