#!/usr/bin/env python3
"""A scriptable HTTP/1.1 server for the download tests, on a free loopback port.

Arguments, all optional: --tls <certificate> <key> serves HTTPS with that certificate (a
client that refuses it sends no request); --porta <n> listens on port n instead; when that
port cannot be taken it prints {"porta": 0, "erro": <the system's message>} and ends.

Talks to the test through stdin/stdout, one JSON object per line. On start it prints
{"porta": N}. Commands:
  {"cmd": "rota", "caminho": "/download/a.se", "resposta": {...}}  -> {"ok": true}
  {"cmd": "rota", "caminho": ..., "respostas": [{...}, {...}]}  -> {"ok": true}: the answers
      are served in order, one per request, the last one for every request after it
  {"cmd": "registro"} -> {"conexoes": n, "pedidos": [{"conexao": i, "bruto": base64}, ...],
      "bytes_corpo": the body bytes sent so far, of every answer (chunk framing not counted)}
  {"cmd": "liberar"} -> {"ok": true}: every answer held by "segurar" goes on
It ends when stdin closes.

A "resposta" (every field optional):
  antes_status  "fechar": close the connection without a byte of answer
  preambulo     raw text sent before the status line (an interim "100 Continue" answer)
  status        the status line, default "HTTP/1.1 200 OK"
  cabecalhos    header lines, sent as given
  gotejar_cabecalhos_ms  after those, one more header line every this many ms, 50 of them,
                before the empty line that ends the head
  corpo         the body, base64
  arquivo       the body is this file's content instead (a body too large for a JSON line)
  faixas        true: a request with "Range: bytes=N-" and either no If-Range or one equal to
                the value of the ETag or Last-Modified line among "cabecalhos" gets
                "206 Partial Content" with "Content-Range: bytes N-<last>/<total>" and the body
                from byte N on (the fields below then apply to that part); N at or past the
                end gets "416 Range Not Satisfiable" with "Content-Range: bytes */<total>"
  comprimento   "anunciado" (Content-Length of the body, default), "chunked", "nenhum" (the
                body runs until the close) or a number announced whatever the body is
  partes        the body sent in this many pieces (chunks when chunked)
  sem_fim       true: the body is "corpo" repeated for as long as the client reads it
  taxa_bps      the body goes out at this many bytes per second, on a schedule that catches
                up after the server was held back
  segurar       send this many body bytes, then hold the rest until the test's "liberar"
  cortar        send only this many bytes of this answer's body, then end as "fim" says
  fim           "fechar" (default), "reset" (once the client has acknowledged every byte, so
                none is lost to it, the close sends a RST: SO_LINGER 0) or "manter" (keep
                the connection and serve the next request on it)
"""
import base64
import fcntl
import itertools
import json
import mmap
import os
import re
import socket
import socketserver
import ssl
import struct
import sys
import termios
import threading
import time

rotas = {}
pedidos = []
trava = threading.Lock()
conexoes = 0
bytes_corpo = 0
servidas = {}  # per path, how many answers of its sequence were served
liberado = threading.Event()

tls = None  # the server's TLS context, when it serves HTTPS

NAO_HA = {"status": "HTTP/1.1 404 Not Found", "corpo": base64.b64encode(b"sem rota").decode()}


def ler_pedido(sock):
    dados = b""
    while b"\r\n\r\n" not in dados:
        parte = sock.recv(65536)
        if not parte:
            return None
        dados += parte
    return dados[: dados.index(b"\r\n\r\n") + 4]


def pedacos(corpo, partes):
    partes = max(1, partes)
    tamanho = -(-len(corpo) // partes) if corpo else 0
    if not isinstance(corpo, bytes):
        tamanho = min(tamanho, 1 << 20)  # a file's body is read a block at a time
    return (corpo[i : i + tamanho] for i in range(0, len(corpo), tamanho)) if corpo else iter(())


def fatias_do_corpo(r, corpo):
    """The body's pieces as they are due: cut, repeated, held, paced."""
    if r.get("sem_fim"):
        bloco = (corpo or b"x") * max(1, 65536 // max(1, len(corpo)))
        fatias = itertools.repeat(bloco)
    else:
        cortar = r.get("cortar")
        if cortar is not None:
            corpo = corpo[:cortar] if isinstance(corpo, bytes) else Fatia(corpo, 0, cortar)
        fatias = iter(pedacos(corpo, r.get("partes", 1)))
    if "segurar" in r:
        fatias = segurando(fatias, r["segurar"])
    if "taxa_bps" in r:
        fatias = na_taxa(fatias, r["taxa_bps"])
    return fatias


def segurando(fatias, antes):
    for fatia in fatias:
        if 0 <= antes < len(fatia):
            if antes:
                yield fatia[:antes]
            liberado.wait()
            fatia, antes = fatia[antes:], -1
        elif antes >= 0:
            antes -= len(fatia)
        if fatia:
            yield fatia


def na_taxa(fatias, taxa):
    inicio = time.monotonic()
    enviados = 0
    for fatia in fatias:
        while fatia:
            devidos = int((time.monotonic() - inicio) * taxa) - enviados
            if devidos <= 0:
                time.sleep(0.02)
                continue
            yield fatia[:devidos]
            enviados += len(fatia[:devidos])
            fatia = fatia[devidos:]


def enviar_corpo(sock, r, corpo):
    global bytes_corpo
    chunked = r.get("comprimento") == "chunked"
    for fatia in fatias_do_corpo(r, corpo):
        # A large body goes out in blocks, each counted once the system took it.
        for i in range(0, len(fatia), 1 << 20):
            bloco = fatia[i : i + (1 << 20)]
            sock.sendall(b"%x\r\n" % len(bloco) + bloco + b"\r\n" if chunked else bloco)
            with trava:
                bytes_corpo += len(bloco)
    if chunked and r.get("cortar") is None:
        sock.sendall(b"0\r\n\r\n")


def corpo_da_resposta(r):
    if "arquivo" in r:
        with open(r["arquivo"], "rb") as f:
            if not os.fstat(f.fileno()).st_size:
                return b""
            return mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    return base64.b64decode(r.get("corpo", ""))


class Fatia:
    """Bytes `inicio` to `inicio + tamanho` of a mapped file, sliced without copying them all."""

    def __init__(self, mapa, inicio, tamanho=None):
        self.mapa, self.inicio = mapa, inicio
        resto = len(mapa) - inicio
        self.tamanho = max(0, resto if tamanho is None else min(resto, tamanho))

    def __len__(self):
        return self.tamanho

    def __getitem__(self, s):
        a, b, _ = s.indices(len(self))
        return self.mapa[self.inicio + a : self.inicio + b]


def cabecalho_pedido(bruto, nome):
    for linha in bruto.split(b"\r\n")[1:]:
        n, dois_pontos, v = linha.partition(b":")
        if dois_pontos and n.strip().lower() == nome.lower():
            return v.strip().decode("latin-1")
    return None


def validadores(cabecalhos):
    for c in cabecalhos:
        n, _, v = c.partition(":")
        if n.strip().lower() in ("etag", "last-modified"):
            yield v.strip()


def em_faixa(r, bruto, corpo):
    """The answer and body for the part asked, when the answer honours ranges and one was."""
    faixa = re.fullmatch(r"bytes=(\d+)-", cabecalho_pedido(bruto, b"range") or "")
    se = cabecalho_pedido(bruto, b"if-range")
    cabecalhos = r.get("cabecalhos", [])
    if not r.get("faixas") or not faixa or (se is not None and se not in validadores(cabecalhos)):
        return r, corpo
    inicio, total = int(faixa.group(1)), len(corpo)
    parcial = dict(r)
    if inicio >= total:
        parcial.update(status="HTTP/1.1 416 Range Not Satisfiable", cortar=None, fim="fechar",
                       cabecalhos=cabecalhos + ["Content-Range: bytes */%d" % total])
        return parcial, b""
    parcial.update(status="HTTP/1.1 206 Partial Content",
                   cabecalhos=cabecalhos + ["Content-Range: bytes %d-%d/%d" % (inicio, total - 1, total)])
    return parcial, corpo[inicio:] if isinstance(corpo, bytes) else Fatia(corpo, inicio)


def gotejar_cabecalhos(sock, pausa_ms):
    for i in range(50):
        time.sleep(pausa_ms / 1000.0)
        sock.sendall(b"X-Gota-%d: %d\r\n" % (i, i))


def esperar_entrega(sock):
    """Until the client's system has acknowledged every byte sent."""
    while struct.unpack("i", fcntl.ioctl(sock.fileno(), termios.TIOCOUTQ, b"\0" * 4))[0]:
        time.sleep(0.005)


def responder(sock, r, bruto):
    """Sends one answer; returns whether the connection stays open for another request."""
    if r.get("antes_status") == "fechar":
        return False
    r, corpo = em_faixa(r, bruto, corpo_da_resposta(r))
    cabecalhos = list(r.get("cabecalhos", []))
    comprimento = r.get("comprimento", "anunciado")
    if comprimento == "anunciado":
        cabecalhos.append("Content-Length: %d" % len(corpo))
    elif comprimento == "chunked":
        cabecalhos.append("Transfer-Encoding: chunked")
    elif isinstance(comprimento, int):
        cabecalhos.append("Content-Length: %d" % comprimento)
    cabeca = r.get("preambulo", "") + r.get("status", "HTTP/1.1 200 OK") + "\r\n"
    cabeca += "".join(c + "\r\n" for c in cabecalhos)
    if "gotejar_cabecalhos_ms" in r:
        sock.sendall(cabeca.encode("latin-1"))
        gotejar_cabecalhos(sock, r["gotejar_cabecalhos_ms"])
    sock.sendall((cabeca + "\r\n").encode("latin-1"))
    enviar_corpo(sock, r, corpo)
    fim = r.get("fim", "fechar")
    if fim == "reset":
        esperar_entrega(sock)
        # Closed here: the server's own clean-up would send a FIN before the RST.
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()
    return fim == "manter"


class Tratador(socketserver.BaseRequestHandler):
    def handle(self):
        global conexoes
        sock = self.request
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with trava:
            conexoes += 1
            minha = conexoes
        try:
            if tls is not None:
                sock = tls.wrap_socket(sock, server_side=True)
            while True:
                bruto = ler_pedido(sock)
                if bruto is None:
                    return
                with trava:
                    pedidos.append({"conexao": minha, "bruto": base64.b64encode(bruto).decode()})
                    caminho = bruto.split(b" ")[1].decode("latin-1") if b" " in bruto else ""
                    sequencia = rotas.get(caminho, [NAO_HA])
                    vez = servidas.get(caminho, 0)
                    servidas[caminho] = vez + 1
                    r = sequencia[min(vez, len(sequencia) - 1)]
                if not responder(sock, r, bruto):
                    return
        except OSError:
            pass  # the client gave up (a stall test, a refused header): nothing to answer


class Servidor(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    global tls
    argumentos = sys.argv[1:]
    porta = 0
    while argumentos:
        if argumentos[0] == "--tls":
            tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            tls.load_cert_chain(argumentos[1], argumentos[2])
            argumentos = argumentos[3:]
        elif argumentos[0] == "--porta":
            porta = int(argumentos[1])
            argumentos = argumentos[2:]
        else:
            sys.exit("argumento desconhecido: " + argumentos[0])
    try:
        servidor = Servidor(("127.0.0.1", porta), Tratador)
    except OSError as erro:
        print(json.dumps({"porta": 0, "erro": str(erro)}), flush=True)
        return
    threading.Thread(target=servidor.serve_forever, daemon=True).start()
    print(json.dumps({"porta": servidor.server_address[1]}), flush=True)
    for linha in sys.stdin:
        comando = json.loads(linha)
        with trava:
            if comando["cmd"] == "rota":
                rotas[comando["caminho"]] = comando.get("respostas") or [comando.get("resposta", {})]
                servidas.pop(comando["caminho"], None)
                resposta = {"ok": True}
            elif comando["cmd"] == "liberar":
                liberado.set()
                resposta = {"ok": True}
            elif comando["cmd"] == "registro":
                resposta = {"conexoes": conexoes, "pedidos": list(pedidos),
                            "bytes_corpo": bytes_corpo}
            else:
                resposta = {"erro": "comando desconhecido: " + comando["cmd"]}
        print(json.dumps(resposta), flush=True)
    # No shutdown(): it waits out serve_forever's poll; the daemon threads end with us.


if __name__ == "__main__":
    main()
