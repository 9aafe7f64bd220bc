#!/usr/bin/env python3
"""A scriptable HTTP/1.1 server for the download tests, on a free loopback port.

Talks to the test through stdin/stdout, one JSON object per line. On start it prints
{"porta": N}. Commands:
  {"cmd": "rota", "caminho": "/download/a.se", "resposta": {...}}  -> {"ok": true}
  {"cmd": "registro"} -> {"conexoes": n, "pedidos": [{"conexao": i, "bruto": base64}, ...]}
It ends when stdin closes.

A "resposta" (every field optional):
  antes_status  "fechar": close the connection without a byte of answer
  preambulo     raw text sent before the status line (an interim "100 Continue" answer)
  status        the status line, default "HTTP/1.1 200 OK"
  cabecalhos    header lines, sent as given
  corpo         the body, base64
  comprimento   "anunciado" (Content-Length of the body, default), "chunked", "nenhum" (the
                body runs until the close) or a number announced whatever the body is
  partes, pausa_ms  the body sent in this many pieces (chunks when chunked), with a pause
  cortar        send only this many body bytes, then end as "fim" says
  fim           "fechar" (default), "reset" (SO_LINGER 0, so the close sends a RST) or
                "manter" (keep the connection and serve the next request on it)
"""
import base64
import json
import socket
import socketserver
import struct
import sys
import threading
import time

rotas = {}
pedidos = []
trava = threading.Lock()
conexoes = 0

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


def enviar_corpo(sock, r, corpo):
    chunked = r.get("comprimento") == "chunked"
    cortar = r.get("cortar")
    enviado = corpo if cortar is None else corpo[:cortar]
    pausa = r.get("pausa_ms", 0) / 1000.0
    for i, pedaco in enumerate(pedacos(enviado, r.get("partes", 1))):
        if i and pausa:
            time.sleep(pausa)
        if chunked:
            pedaco = b"%x\r\n" % len(pedaco) + pedaco + b"\r\n"
        sock.sendall(pedaco)
    if chunked and cortar is None:
        sock.sendall(b"0\r\n\r\n")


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
    cabeca += "".join(c + "\r\n" for c in cabecalhos) + "\r\n"
    sock.sendall(cabeca.encode("latin-1"))
    enviar_corpo(sock, r, corpo)
    fim = r.get("fim", "fechar")
    if fim == "reset":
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
    servidor = Servidor(("127.0.0.1", 0), Tratador)
    threading.Thread(target=servidor.serve_forever, daemon=True).start()
    print(json.dumps({"porta": servidor.server_address[1]}), flush=True)
    for linha in sys.stdin:
        comando = json.loads(linha)
        with trava:
            if comando["cmd"] == "rota":
                rotas[comando["caminho"]] = comando.get("resposta", {})
                resposta = {"ok": True}
            elif comando["cmd"] == "registro":
                resposta = {"conexoes": conexoes, "pedidos": list(pedidos)}
            else:
                resposta = {"erro": "comando desconhecido: " + comando["cmd"]}
        print(json.dumps(resposta), flush=True)
    # No shutdown(): it waits out serve_forever's poll; the daemon threads end with us.


if __name__ == "__main__":
    main()
