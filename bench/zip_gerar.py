"""Writes the benchmark archive: many files of mixed sizes and compressibility, in folders, each
with a bare name of its own so that flat extraction keeps every one.
Usage: zip_gerar.py <archive> <size in MB of the archive>"""
import random
import sys
import zipfile

destino, mb = sys.argv[1], int(sys.argv[2])
alvo = mb * 1024 * 1024
aleatorio = random.Random(7)
texto = b"".join(b"linha %d do relatorio financeiro; saldo %d,%02d\n" % (i, i * 37, i % 100)
                 for i in range(20000))
with zipfile.ZipFile(destino, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as arquivo:
    n = 0
    while True:
        # Mostly small files, a few large ones, as in a program folder.
        tamanho = int(aleatorio.choice([1, 2, 4, 8, 16, 32, 64, 128, 256, 1024]) * 1024
                      * aleatorio.uniform(0.5, 1.5))
        inicio = aleatorio.randrange(len(texto) - 1)
        partes = []
        while sum(map(len, partes)) < tamanho:
            partes.append(texto[inicio:inicio + 4096] if aleatorio.random() < 0.5
                          else aleatorio.randbytes(4096))
        conteudo = b"".join(partes)[:tamanho]
        # A few stored entries too: both methods take part.
        metodo = zipfile.ZIP_STORED if n % 10 == 0 else zipfile.ZIP_DEFLATED
        arquivo.writestr(f"pasta_{n % 37}/sub/arquivo_{n}.bin", conteudo, compress_type=metodo)
        n += 1
        if arquivo.fp.tell() >= alvo:
            break
print(n, file=sys.stderr)
