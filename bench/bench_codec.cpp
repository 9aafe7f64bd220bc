#include "codec/codec_se.h"

#include <QString>

#include <cstdio>
#include <exception>
#include <string_view>

// One codec operation on real files, so that codec.sh can time it and measure its memory.
int main(int argc, char** argv) {
    const std::string_view operacao = argc == 4 ? argv[1] : "";
    if (operacao != "compactar" && operacao != "descompactar") {
        std::fprintf(stderr, "uso: %s compactar|descompactar <origem> <destino>\n", argv[0]);
        return 2;
    }
    const QString origem = QString::fromLocal8Bit(argv[2]);
    const QString destino = QString::fromLocal8Bit(argv[3]);
    try {
        if (operacao == "compactar")
            CompactarArquivo(origem, destino);
        else
            DescompactarArquivo(origem, destino);
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "%s\n", erro.what());
        return 1;
    }
    return 0;
}
