#include "update/instalacao_p.h"
#include "update/zip_extracao_p.h"

#include "tests/support/arquivos.h"
#include "tests/support/construtor_zip.h"
#include "tests/support/programa_teste.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

// The window is pumped while a large file is written, not only between files: each pump here
// looks at the program folder and sees the file further along.

namespace {

constexpr qsizetype kMiB = 1024 * 1024;

// The recording fake, which also looks at the program folder at each pump.
class JanelaQueOlha : public teste::JanelaFalsa {
public:
    std::function<void()> aoBombear;

    void Bombear() override {
        JanelaFalsa::Bombear();
        if (aoBombear)
            aoBombear();
    }
};

class BombeioDuranteAGravacao : public teste::ProgramaTemporario {
protected:
    // At each pump before `alvo` stands in the program folder: how much the folder's files
    // (the work file of `alvo`) hold.
    void OlharAte(const QString& alvo) {
        janela_.aoBombear = [this, alvo] {
            if (QFileInfo::exists(programa + alvo))
                return;
            qint64 total = 0;
            for (const QFileInfo& info :
                 QDir(programa).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
                total += info.size();
            vistos_ << total;
        };
    }

    // How many pumps saw the file grow since the pump before.
    qsizetype PumpsQueViramCrescer() const {
        qsizetype crescentes = 0;
        for (qsizetype i = 1; i < vistos_.size(); ++i)
            crescentes += vistos_[i] > vistos_[i - 1] ? 1 : 0;
        return crescentes;
    }

    JanelaQueOlha janela_;
    QList<qint64> vistos_;
};

TEST_F(BombeioDuranteAGravacao, ArquivoGrandeEhDescompactadoComAJanelaBombeadaOTempoTodo) {
    const QByteArray grande = teste::DadosDeExemplo(8 * kMiB, 9);
    Baixado("Grande", grande);
    OlharAte("Grande.bin");

    EXPECT_TRUE(
        InstalarArquivo(teste::Nomes("Grande", "Grande.bin", "Aplicacao"), programa, janela_));

    EXPECT_GE(PumpsQueViramCrescer(), 3) << vistos_.size() << " pumps before the file stood";
    EXPECT_TRUE(teste::LerArquivo(programa + "Grande.bin") == grande);
}

// An entry that compresses well reads little compressed data, so its progress events stand
// still while many MiB are written.
TEST_F(BombeioDuranteAGravacao, EntradaBemCompactadaEhGravadaComAJanelaBombeada) {
    const QByteArray zeros(8 * kMiB, '\0');
    teste::EscreverArquivo(raiz + "/Pacote.zip", teste::CriarZip({{"zeros.bin", zeros}}));
    OlharAte("zeros.bin");

    EXPECT_EQ(ExtrairArquivoZip(raiz + "/Pacote.zip", programa, janela_), FimExtracao::Completa);

    EXPECT_GE(PumpsQueViramCrescer(), 3) << vistos_.size() << " pumps before the file stood";
    EXPECT_TRUE(teste::LerArquivo(programa + "zeros.bin") == zeros);
}

} // namespace
