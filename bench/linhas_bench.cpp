#include "bench/janela_sem_tela.h"
#include "update/arquivo_aplicadas_p.h"
#include "update/atualizacao.h"
#include "update/download.h"
#include "update/falhas_instalacao_p.h"
#include "update/verificacao_p.h"
#include "update/versoes_remotas_p.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

// The cost of many rows, for linhas.sh: a whole update run (AtualizarArquivos) over a large
// version table, or its steps timed one by one, to set against the database query alone.

namespace {

// Answers "&Atualizar", so that a run with a changed row fetches it, and counts the questions.
class JanelaQueAceita : public JanelaSemTela {
public:
    bool Perguntar(const QString&, char, const QList<TMyButtons>&) override {
        ++perguntas;
        return true;
    }
    int perguntas = 0;
};

double Segundos(QElapsedTimer& relogio) {
    const double segundos = static_cast<double>(relogio.nsecsElapsed()) / 1e9;
    relogio.restart();
    return segundos;
}

// Writes "update.se" as a run would after applying every remote row.
void Gravar(const ConfiguracaoBanco& banco, const QString& pasta) {
    JanelaQueAceita janela;
    if (!GravarAplicadas(pasta, AbrirVersoes(banco, janela)))
        throw std::runtime_error("update.se não foi gravado");
}

// Prints the seconds of the query, of loading what was applied, and of the check alone (its
// index included).
void Verificacao(const ConfiguracaoBanco& banco, const QString& pasta) {
    JanelaQueAceita janela;
    QElapsedTimer relogio;
    relogio.start();
    const TabelaVersoes remotas = AbrirVersoes(banco, janela);
    const double consulta = Segundos(relogio);
    const TabelaVersoes aplicadas = CarregarAplicadas(pasta);
    const FalhasInstalacao falhas = CarregarFalhas(pasta);
    const double carga = Segundos(relogio);
    const bool disponivel =
        VerificarAtualizacao(LinhasDaTabela(remotas), IndiceAplicadas(aplicadas), falhas, janela);
    const double verificacao = Segundos(relogio);
    if (disponivel || janela.perguntas != 0)
        throw std::runtime_error("a verificação achou uma mudança numa tabela igual");
    std::printf("%.4f %.4f %.4f\n", consulta, carga, verificacao);
}

// One whole run; prints the questions asked, whether it notified, and the applied rows after.
void Execucao(const ConfiguracaoBanco& banco, const QString& urlDownload, const QString& pasta) {
    JanelaQueAceita janela;
    bool notificou = false;
    ClienteHttp http(janela, urlDownload, pasta);
    AmbienteAtualizacao ambiente{
        janela, http, banco, pasta,
        [&notificou](const QString&, const QString&, const QString&) { notificou = true; }};
    AtualizarArquivos(ambiente);
    std::printf("perguntas=%d notificou=%d aplicadas=%lld\n", janela.perguntas, notificou ? 1 : 0,
                static_cast<long long>(CarregarAplicadas(pasta).linhas.size()));
}

QString ComBarra(const char* texto) {
    QString caminho = QString::fromLocal8Bit(texto);
    if (!caminho.endsWith(u'/'))
        caminho += u'/';
    return caminho;
}

} // namespace

int main(int argc, char** argv) {
    const bool gravar = argc == 5 && std::strcmp(argv[1], "gravar") == 0;
    const bool verificacao = argc == 5 && std::strcmp(argv[1], "verificacao") == 0;
    const bool execucao = argc == 6 && std::strcmp(argv[1], "execucao") == 0;
    if (!gravar && !verificacao && !execucao) {
        std::fprintf(stderr,
                     "uso: %s gravar|verificacao <pasta do programa> <porta do banco> <senha>\n"
                     "     %s execucao <pasta do programa> <porta do banco> <senha> <url>\n",
                     argv[0], argv[0]);
        return 2;
    }
    QCoreApplication aplicacao(argc, argv);
    bool portaValida = false;
    const int porta = QString::fromLocal8Bit(argv[3]).toInt(&portaValida);
    if (!portaValida) {
        std::fprintf(stderr, "porta inválida: %s\n", argv[3]);
        return 2;
    }
    const QString pasta = ComBarra(argv[2]);
    const ConfiguracaoBanco banco{QStringLiteral("127.0.0.1"),
                                  porta,
                                  QStringLiteral("tarvix1"),
                                  QStringLiteral("tarvix1"),
                                  QString::fromLocal8Bit(argv[4]),
                                  false,
                                  {}};
    try {
        if (gravar)
            Gravar(banco, pasta);
        else if (verificacao)
            Verificacao(banco, pasta);
        else
            Execucao(banco, ComBarra(argv[5]), pasta);
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "%s\n", erro.what());
        return 1;
    }
    return 0;
}
