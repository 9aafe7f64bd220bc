#include "bench/janela_sem_tela.h"
#include "update/zip_extracao_p.h"

#include <QString>

#include <cstdio>

// Unpacks one archive with ExtrairArquivoZip, so that zip.sh can time it against unzip.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "uso: %s <arquivo.zip> <pasta>\n", argv[0]);
        return 2;
    }
    JanelaSemTela janela;
    const FimExtracao fim =
        ExtrairArquivoZip(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), janela);
    std::fprintf(stderr, "%lld bombeios\n", static_cast<long long>(janela.bombeamentos));
    return fim == FimExtracao::Completa && janela.avisos == 0 ? 0 : 1;
}
