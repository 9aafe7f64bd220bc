#!/usr/bin/env python3
"""A scriptable HTTP/1.1 server for the download tests, on a free loopback port.

Arguments, all optional: --tls <certificate> <key> serves HTTPS with that certificate (a
client that refuses it sends no request); --porta <n> listens on port n instead; when that
port cannot be taken it prints {"porta": 0, "erro": <the system's message>} and ends.

Talks to the test through stdin/stdout, one JSON object per line. On start it prints
{"porta": N}. Commands:
  {"cmd": "rota", "caminho": "/download/a.se", "resposta": {...}}  -> {"ok": true}
  {"cmd": "registro"} -> {"conexoes": n, "pedidos": [{"conexao": i, "bruto": base64}, ...]}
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
  comprimento   "anunciado" (Content-Length of the body, default), "chunked", "nenhum" (the
                body runs until the close) or a number announced whatever the body is
  partes        the body sent in this many pieces (chunks when chunked)
  sem_fim       true: the body is "corpo" repeated for as long as the client reads it
  taxa_bps      the body goes out at this many bytes per second, on a schedule that catches
                up after the server was held back
  segurar       send this many body bytes, then hold the rest until the test's "liberar"
  cortar        send only this many body bytes, then end as "fim" says
  fim           "fechar" (default), "reset" (once the client has acknowledged every byte, so
                none is lost to it, the close sends a RST: SO_LINGER 0) or "manter" (keep
                the connection and serve the next request on it)
"""
import base64
import fcntl
import itertools
import json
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
    return [corpo[i : i + tamanho] for i in range(0, len(corpo), tamanho)] if corpo else []


def fatias_do_corpo(r, corpo):
    """The body's pieces as they are due: cut, repeated, held, paced."""
    if r.get("sem_fim"):
        bloco = (corpo or b"x") * max(1, 65536 // max(1, len(corpo)))
        fatias = itertools.repeat(bloco)
    else:
        cortar = r.get("cortar")
        fatias = iter(pedacos(corpo if cortar is None else corpo[:cortar], r.get("partes", 1)))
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
    chunked = r.get("comprimento") == "chunked"
    for fatia in fatias_do_corpo(r, corpo):
        sock.sendall(b"%x\r\n" % len(fatia) + fatia + b"\r\n" if chunked else fatia)
    if chunked and r.get("cortar") is None:
        sock.sendall(b"0\r\n\r\n")


def gotejar_cabecalhos(sock, pausa_ms):
    for i in range(50):
        time.sleep(pausa_ms / 1000.0)
        sock.sendall(b"X-Gota-%d: %d\r\n" % (i, i))


def esperar_entrega(sock):
    """Until the client's system has acknowledged every byte sent."""
    while struct.unpack("i", fcntl.ioctl(sock.fileno(), termios.TIOCOUTQ, b"\0" * 4))[0]:
        time.sleep(0.005)


def responder(sock, r):
    """Sends one answer; returns whether the connection stays open for another request."""
    if r.get("antes_status") == "fechar":
        return False
    corpo = base64.b64decode(r.get("corpo", ""))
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
                    r = rotas.get(caminho, NAO_HA)
                if not responder(sock, r):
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
                rotas[comando["caminho"]] = comando.get("resposta", {})
                resposta = {"ok": True}
            elif comando["cmd"] == "liberar":
                liberado.set()
                resposta = {"ok": True}
            elif comando["cmd"] == "registro":
                resposta = {"conexoes": conexoes, "pedidos": list(pedidos)}
            else:
                resposta = {"erro": "comando desconhecido: " + comando["cmd"]}
        print(json.dumps(resposta), flush=True)
    # No shutdown(): it waits out serve_forever's poll; the daemon threads end with us.


if __name__ == "__main__":
    main()
