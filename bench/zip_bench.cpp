#include "update/janela_atualizacao.h"
#include "update/zip_extracao.h"

#include <QString>

#include <cstdio>

namespace {

// A window nobody sees: counts the pumps and prints any message, so zip.sh can tell a run that
// stopped from one that finished.
class JanelaMuda : public JanelaAtualizacao {
public:
    qint64 bombeios = 0;
    bool avisou = false;

    void DefinirTextoDownload(const QString&) override {}
    void DefinirTextoStatus(const QString&) override {}
    void DefinirMaximoProgresso(qint64) override {}
    qint64 MaximoProgresso() const override { return 0; }
    void DefinirValorProgresso(qint64) override {}
    qint64 ValorProgresso() const override { return 0; }
    void DefinirProgressoVisivel(bool) override {}
    void Bombear() override { ++bombeios; }
    void AvisarProblema(const QString& texto) override {
        avisou = true;
        std::fprintf(stderr, "%s\n", qPrintable(texto));
    }
    std::optional<QString> PedirSenha(const QString&) override { return std::nullopt; }
    void DefinirCursorOcupado(bool) override {}
    bool Perguntar(const QString&, char, const QList<TMyButtons>&) override { return false; }
};

} // namespace

// Unpacks one archive with ExtrairArquivoZip, so that zip.sh can time it against unzip.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "uso: %s <arquivo.zip> <pasta>\n", argv[0]);
        return 2;
    }
    JanelaMuda janela;
    const FimExtracao fim =
        ExtrairArquivoZip(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), janela);
    std::fprintf(stderr, "%lld bombeios\n", static_cast<long long>(janela.bombeios));
    return fim == FimExtracao::Completa && !janela.avisou ? 0 : 1;
}
