#!/usr/bin/env python3
"""The reference side of codec.sh: python3's zlib doing the codec's work the same streaming
way (128 KiB reads, at most 128 KiB of output per inflate call), and the test data."""
import os
import random
import sys
import zlib

BLOCO = 128 * 1024


def compactar(origem, destino):
    compressor = zlib.compressobj(9, zlib.DEFLATED, 15, 8)
    with open(origem, "rb") as entrada, open(destino, "wb") as saida:
        while bloco := entrada.read(BLOCO):
            saida.write(compressor.compress(bloco))
        saida.write(compressor.flush())


def descompactar(origem, destino):
    inflador = zlib.decompressobj(15)
    with open(origem, "rb") as entrada, open(destino, "wb") as saida:
        while not inflador.eof:
            bloco = inflador.unconsumed_tail or entrada.read(BLOCO)
            produzido = inflador.decompress(bloco, BLOCO)
            if not bloco and not produzido:
                sys.exit(f"{origem}: o arquivo termina antes do fim do fluxo zlib")
            saida.write(produzido)


def arquivos_de(pasta):
    """Regular files under `pasta` in a fixed order, so the data is the same on every run."""
    for raiz, pastas, arquivos in os.walk(pasta):
        pastas.sort()
        for nome in sorted(arquivos):
            caminho = os.path.join(raiz, nome)
            if os.path.isfile(caminho) and not os.path.islink(caminho):
                yield caminho


def gerar(destino, tamanho):
    """Program files and libraries as shipped, cut at 4 MiB each, with random runs between
    some of them: what published updates hold. Repeats the folder if it is too small."""
    sorteio = random.Random(20240601)
    restante = tamanho
    with open(destino, "wb") as saida:
        while restante > 0:
            for caminho in arquivos_de("/usr/lib"):
                try:
                    with open(caminho, "rb") as arquivo:
                        pedaco = arquivo.read(min(restante, 4 * 1024 * 1024))
                except OSError:
                    continue
                if sorteio.random() < 0.1:
                    pedaco += sorteio.randbytes(sorteio.randint(1, 256 * 1024))
                pedaco = pedaco[:restante]
                saida.write(pedaco)
                restante -= len(pedaco)
                if restante == 0:
                    return


if __name__ == "__main__":
    acoes = {"compactar": compactar, "descompactar": descompactar,
             "gerar": lambda destino, mb: gerar(destino, int(mb) * 1024 * 1024)}
    if len(sys.argv) != 4 or sys.argv[1] not in acoes:
        sys.exit(f"uso: {sys.argv[0]} compactar|descompactar <origem> <destino> | gerar <destino> <MB>")
    acoes[sys.argv[1]](sys.argv[2], sys.argv[3])
