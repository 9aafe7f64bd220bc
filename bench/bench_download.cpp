/*
 * Downloads one file with ClienteHttp into the program folder, then prints the bytes and window
 * pumps on stderr. It exits 2 on a wrong argument count and 1 when anything throws.
 */
#include "bench/janela_sem_tela.h"
#include "update/download.h"

#include <QString>

#include <cstdio>
#include <exception>
#include <optional>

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
    // The bytes printed are the last progress value the client set on the headless window.
    std::fprintf(stderr, "%lld bytes, %lld bombeamentos\n", janela.ValorProgresso(),
                 janela.bombeamentos);
    return 0;
}
