#!/usr/bin/env python3
"""Writes the fuzz target's seed files into corpus/ beside this script.

Each seed is an applied-versions table encoded straight from docs/arquivo_aplicadas.md, apart
from the C++ writer, so the seeds also check that the document and the reader agree: the fuzz
target aborts on a seed that parses but does not write back to the same bytes. Run it again
whenever the format changes.
"""
import pathlib
import struct

INTEIRO, TEXTO = 1, 2
CINCO = [("id", INTEIRO, 0), ("arquivo", TEXTO, 100), ("versao", TEXTO, 600),
         ("path", TEXTO, 600), ("diretorio", TEXTO, 600)]


def texto(valor, prefixo):
    dados = valor.encode("utf-8")
    return struct.pack(prefixo, len(dados)) + dados


def valor(tipo, v):
    if v is None:
        return b"\x00"
    if tipo == INTEIRO:
        return b"\x01" + struct.pack("<q", v)
    return b"\x02" + texto(v, "<I")


def tabela(campos, linhas):
    saida = b"MVNAPLIC" + struct.pack("<HI", 1, len(campos))
    for nome, tipo, tamanho in campos:
        saida += texto(nome, "<H") + struct.pack("<Bi", tipo, tamanho)
    saida += struct.pack("<I", len(linhas))
    for linha in linhas:
        registro = b"".join(valor(c[1], v) for c, v in zip(campos, linha))
        saida += struct.pack("<I", len(registro)) + registro
    return saida


SEMENTES = {
    "cinco_campos": tabela(CINCO, [
        (1, "MorvenaClient", "2.4.1", "MorvenaClient.exe", "Aplicacao"),
        (2, "Relatório Ção", None, "Relatório Ção.zip", "Aplicacao"),
        (None, "", "1.0", None, "SchemasNFe"),
    ]),
    "colunas_extras": tabela(CINCO + [("tamanho", INTEIRO, 0), ("observacao", TEXTO, 200)], [
        (7, "nfe", "3", "nfe.zip", "SchemasNFe", -(2**63), "\ufeffação"),
    ]),
    "sem_linhas": tabela(CINCO, []),
    "sem_campos": tabela([], [(), ()]),
}

if __name__ == "__main__":
    pasta = pathlib.Path(__file__).resolve().parent / "corpus"
    pasta.mkdir(exist_ok=True)
    for nome, dados in SEMENTES.items():
        (pasta / f"{nome}.bin").write_bytes(dados)
