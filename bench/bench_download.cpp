#include "update/download.h"
#include "update/janela_atualizacao.h"

#include <QString>

#include <cstdio>
#include <exception>
#include <optional>

namespace {

// No screen to paint: the events still run their formatting, as in the program.
class JanelaSemTela : public JanelaAtualizacao {
public:
    void DefinirTextoDownload(const QString& texto) override { textos += texto.size(); }
    void DefinirTextoStatus(const QString& texto) override { textos += texto.size(); }
    void DefinirMaximoProgresso(qint64 maximo) override { maximo_ = maximo; }
    qint64 MaximoProgresso() const override { return maximo_; }
    void DefinirValorProgresso(qint64 valor) override { valor_ = valor; }
    qint64 ValorProgresso() const override { return valor_; }
    void DefinirProgressoVisivel(bool) override {}
    void Bombear() override { ++bombeamentos; }
    void DefinirCursorOcupado(bool) override {}
    bool Perguntar(const QString&, char, const QList<TMyButtons>&) override { return false; }
    void AvisarProblema(const QString&) override {}
    std::optional<QString> PedirSenha(const QString&) override { return std::nullopt; }

    qint64 textos = 0;
    qint64 bombeamentos = 0;

private:
    qint64 maximo_ = 100;
    qint64 valor_ = 0;
};

} // namespace

// One BaixarArquivo into <pasta>/Temp/<nome>, so that download.sh can time it and measure
// its memory against curl.
int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "uso: %s <url base> <sufixo> <pasta do programa/> <nome local>\n",
                     argv[0]);
        return 2;
    }
    JanelaSemTela janela;
    try {
        ClienteHttp cliente(janela, QString::fromLocal8Bit(argv[1]),
                            QString::fromLocal8Bit(argv[3]));
        cliente.BaixarArquivo(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[4]));
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "%s\n", erro.what());
        return 1;
    }
    std::fprintf(stderr, "%lld bytes, %lld bombeamentos\n", janela.ValorProgresso(),
                 janela.bombeamentos);
    return 0;
}
