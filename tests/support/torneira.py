#!/usr/bin/env python3
"""A TCP proxy for the tests that can make a server drip ("torneira": a tap).

    torneira.py HOST:PORTA [--porta P] [--gotejar MS] [--apos N] [--vigiar-entrada]

Listens on 127.0.0.1:P (0, the default: a free port the system chooses) and forwards every
connection to HOST:PORTA, both ways. Once listening it prints "pronto <porta>" on a line of
its own on stdout.

What the client sends passes unchanged. What the server sends passes unchanged too, unless
--gotejar MS is given: then, on each connection, the first N bytes of the server's stream
(--apos N, 0 by default) pass unchanged and every later byte goes alone, MS milliseconds after
the one before it. N = 0 drips from the first byte (a database greeting, an HTTP status line);
a larger N lets a head through and drips what follows. No single wait of the client ever lasts
longer than MS, so only a limit on the whole exchange ends it.

When the server closes, what it sent is still delivered (dripping, if so) before the client's
side is closed; when the client closes, the server's side is closed and whatever was still to
drip is dropped. A server that cannot be reached closes the client's connection at once.
It runs until it is killed, or with --vigiar-entrada until its stdin ends (so that it never
outlives a test process that died).
"""

import argparse
import asyncio
import socket
import sys


def argumentos():
    analisador = argparse.ArgumentParser(description="Proxy TCP que pode fazer o servidor gotejar.")
    analisador.add_argument("alvo", help="HOST:PORTA do servidor")
    analisador.add_argument("--porta", type=int, default=0, help="porta local (0: uma livre)")
    analisador.add_argument("--gotejar", type=float, metavar="MS",
                            help="milissegundos entre bytes do servidor ao cliente")
    analisador.add_argument("--apos", type=int, default=0, metavar="N",
                            help="bytes do servidor que passam antes de gotejar")
    analisador.add_argument("--vigiar-entrada", action="store_true",
                            help="terminar quando a entrada padrão terminar")
    args = analisador.parse_args()
    host, _, porta = args.alvo.rpartition(":")
    if not host or not porta.isdigit():
        analisador.error("alvo deve ser HOST:PORTA")
    if args.apos < 0 or (args.gotejar is not None and args.gotejar < 0):
        analisador.error("--apos e --gotejar não podem ser negativos")
    args.host, args.porta_alvo = host, int(porta)
    return args


def sem_atraso(escritor):
    # Each dripped byte must leave at once, never held back to join the next.
    sock = escritor.get_extra_info("socket")
    if sock is not None:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)


async def subir(leitor, escritor):
    """Client to server, unchanged, until the client closes."""
    while dados := await leitor.read(65536):
        escritor.write(dados)
        await escritor.drain()


async def descer(leitor, escritor, gotejar, apos):
    """Server to client: the first `apos` bytes unchanged, then one byte at a time."""
    passados = 0
    while dados := await leitor.read(65536):
        if gotejar is not None:
            livres = max(0, apos - passados)
            cabeca, dados = dados[:livres], dados[livres:]
        else:
            cabeca, dados = dados, b""
        if cabeca:
            escritor.write(cabeca)
            await escritor.drain()
            passados += len(cabeca)
        for posicao in range(len(dados)):
            await asyncio.sleep(gotejar / 1000)
            escritor.write(dados[posicao:posicao + 1])
            await escritor.drain()
            passados += 1


async def fechar(escritor):
    escritor.close()
    try:
        await escritor.wait_closed()
    except OSError:
        pass


async def atender(args, cliente_leitor, cliente_escritor):
    try:
        servidor_leitor, servidor_escritor = await asyncio.open_connection(
            args.host, args.porta_alvo)
    except OSError:
        await fechar(cliente_escritor)
        return
    sem_atraso(cliente_escritor)
    subida = asyncio.create_task(subir(cliente_leitor, servidor_escritor))
    descida = asyncio.create_task(
        descer(servidor_leitor, cliente_escritor, args.gotejar, args.apos))
    # Whichever side ends first ends the connection: a finished descent has delivered all
    # the server sent; a finished ascent means the client is gone and nothing more is owed.
    await asyncio.wait({subida, descida}, return_when=asyncio.FIRST_COMPLETED)
    for tarefa in (subida, descida):
        tarefa.cancel()
    await asyncio.gather(subida, descida, return_exceptions=True)
    await fechar(servidor_escritor)
    await fechar(cliente_escritor)


async def esperar_fim_da_entrada():
    leitor = asyncio.StreamReader()
    await asyncio.get_running_loop().connect_read_pipe(
        lambda: asyncio.StreamReaderProtocol(leitor), sys.stdin)
    while await leitor.read(4096):
        pass


async def principal():
    args = argumentos()
    servidor = await asyncio.start_server(
        lambda leitor, escritor: atender(args, leitor, escritor), "127.0.0.1", args.porta)
    porta = servidor.sockets[0].getsockname()[1]
    print(f"pronto {porta}", flush=True)
    async with servidor:
        if args.vigiar_entrada:
            await esperar_fim_da_entrada()
        else:
            await servidor.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(principal())
    except KeyboardInterrupt:
        pass
