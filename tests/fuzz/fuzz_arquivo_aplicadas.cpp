#include "update/arquivo_aplicadas_p.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Whatever the bytes, the reader either refuses them with ErroFormatoAplicadas or returns a
// table. Each table has exactly one encoding, so the writer must give back the very bytes that
// were read, and those must read back to an equal table; anything else means the reader accepts
// what the writer would never write, or the two disagree on a value.

namespace {

[[noreturn]] void Abortar(const char* motivo) {
    std::fprintf(stderr, "fuzz_arquivo_aplicadas: %s\n", motivo);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    // Read in place: the caller's buffer ends exactly at `tamanho`, so AddressSanitizer sees a
    // read one byte past it.
    const QByteArrayView entrada(dados, qsizetype(tamanho));
    TabelaVersoes tabela;
    try {
        tabela = LerTabela(entrada);
    } catch (const ErroFormatoAplicadas&) {
        return 0;
    }
    const QByteArray gravada = SerializarTabela(tabela);
    if (QByteArrayView(gravada) != entrada)
        Abortar("a tabela lida grava bytes diferentes dos lidos");
    const TabelaVersoes relida = LerTabela(gravada);
    if (relida.campos != tabela.campos || relida.linhas != tabela.linhas)
        Abortar("a tabela gravada lê diferente da original");
    return 0;
}
