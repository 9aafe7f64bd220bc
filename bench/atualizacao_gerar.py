"""Writes the benchmark product: about <MB> megabytes of files as a publisher ships them, the
same bytes on every run. Under <folder>:
  aplicacao/  program files published one by one (a few large executables and libraries, many
              small libraries, reports and settings);
  pastas/     folders each published as one zip archive of many files, in subfolders;
  Esquemas/   the schemas folder, published under SchemasNFe.
Every bare name under aplicacao/ and pastas/ is distinct, since the launcher unpacks all of
them flat into the program folder.
Usage: atualizacao_gerar.py <folder> <MB>"""
import os
import random
import sys

sorteio = random.Random(20260612)


def palavras(n):
    vocabulario = ("saldo cliente fornecedor nota fiscal emissao pedido estoque produto "
                   "valor total imposto aliquota desconto parcela vencimento pagamento "
                   "recebimento conta banco agencia lancamento historico centro custo "
                   "filial empresa usuario relatorio periodo inicial final codigo").split()
    return [sorteio.choice(vocabulario) for _ in range(n)]


def reservatorio_texto(tamanho):
    """Report and script text: words, numbers and dates in lines, about 3:1 under deflate."""
    linhas = []
    total = 0
    while total < tamanho:
        linha = "%s %d,%02d %02d/%02d/20%02d %s\n" % (
            " ".join(palavras(sorteio.randint(3, 9))), sorteio.randint(0, 99999),
            sorteio.randint(0, 99), sorteio.randint(1, 28), sorteio.randint(1, 12),
            sorteio.randint(10, 26), sorteio.choice(("", "OK", "PENDENTE", "CANCELADO")))
        linhas.append(linha)
        total += len(linha)
    return "".join(linhas).encode()


def reservatorio_codigo(tamanho):
    """Machine code as compilers leave it: a few hundred instruction shapes with varying
    operands, string tables and padding; about 2:1 under deflate."""
    formas = [sorteio.randbytes(sorteio.randint(2, 7)) for _ in range(300)]
    partes = []
    total = 0
    while total < tamanho:
        escolha = sorteio.random()
        if escolha < 0.80:
            pedaco = b"".join(sorteio.choice(formas) + sorteio.randbytes(sorteio.randint(0, 2))
                              for _ in range(64))
        elif escolha < 0.90:
            pedaco = " ".join(palavras(40)).title().replace(" ", "\0").encode() + b"\0"
        elif escolha < 0.95:
            pedaco = bytes(sorteio.choice((16, 64, 512)))
        else:
            pedaco = sorteio.randbytes(1024)
        partes.append(pedaco)
        total += len(pedaco)
    return b"".join(partes)


def reservatorio_xml(tamanho):
    """Schemas: deeply repetitive markup, about 10:1 under deflate."""
    partes = ['<?xml version="1.0" encoding="UTF-8"?>\n'
              '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" '
              'elementFormDefault="qualified">\n']
    total = len(partes[0])
    while total < tamanho:
        nome = "".join(p.title() for p in palavras(2))
        tipo = sorteio.choice(("TString", "TDec_1302", "TData", "TCodUfIBGE", "TCnpj"))
        elemento = ('  <xs:element name="%s" minOccurs="%d">\n'
                    '    <xs:annotation><xs:documentation>%s</xs:documentation></xs:annotation>\n'
                    '    <xs:simpleType><xs:restriction base="%s">'
                    '<xs:maxLength value="%d"/></xs:restriction></xs:simpleType>\n'
                    '  </xs:element>\n') % (nome, sorteio.randint(0, 1), " ".join(palavras(6)),
                                            tipo, sorteio.choice((2, 14, 60, 255)))
        partes.append(elemento)
        total += len(elemento)
    return "".join(partes).encode()


# Pools larger than deflate's 32 KiB window, so slices taken from them compress like the pool.
TEXTO = reservatorio_texto(4 << 20)
CODIGO = reservatorio_codigo(8 << 20)
XML = reservatorio_xml(2 << 20)


def conteudo(tipo, tamanho):
    if tipo == "aleatorio":  # images and already compressed data
        return sorteio.randbytes(tamanho)
    if tipo == "programa":  # code with resources inside: a tenth incompressible
        reservatorios = [CODIGO] * 9 + [None]
    else:
        reservatorios = [{"texto": TEXTO, "codigo": CODIGO, "xml": XML}[tipo]]
    partes = []
    restante = tamanho
    while restante > 0:
        n = min(restante, sorteio.randint(8 << 10, 64 << 10))
        fonte = sorteio.choice(reservatorios)
        if fonte is None:
            partes.append(sorteio.randbytes(n))
        else:
            inicio = sorteio.randrange(len(fonte) - n)
            partes.append(fonte[inicio:inicio + n])
        restante -= n
    return b"".join(partes)


def gravar(caminho, tipo, tamanho):
    os.makedirs(os.path.dirname(caminho), exist_ok=True)
    with open(caminho, "wb") as saida:
        saida.write(conteudo(tipo, max(1, int(tamanho))))


def main():
    if len(sys.argv) != 3:
        sys.exit(f"uso: {sys.argv[0]} <pasta> <MB>")
    pasta, alvo = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
    arquivos = 0

    # A third of the product in four large program files.
    for nome, fracao in (("Morvena.exe", 0.13), ("MorvenaCore.dll", 0.09),
                         ("MorvenaRelatorios.dll", 0.06), ("Integracao.Bancos.dll", 0.05)):
        gravar(os.path.join(pasta, "aplicacao", nome), "programa", alvo * fracao)
        arquivos += 1
    # A tenth in forty small ones of every kind.
    tipos_pequenos = (("dll", "programa"), ("bpl", "programa"), ("rpt", "texto"), ("ini", "texto"),
             ("xml", "xml"), ("png", "aleatorio"))
    pesos = [sorteio.uniform(0.2, 1.8) for _ in range(40)]
    for i, peso in enumerate(pesos):
        extensao, tipo = tipos_pequenos[i % len(tipos_pequenos)]
        gravar(os.path.join(pasta, "aplicacao", f"Modulo{i:02d}.{extensao}"), tipo,
               alvo * 0.10 * peso / sum(pesos))
        arquivos += 1
    # Half in eight folders of thirty to eighty files each, in subfolders.
    pastas = (("Relatorios", "texto", "fr3"), ("Imagens", "aleatorio", "jpg"),
              ("Ajuda", "texto", "htm"), ("Bibliotecas", "programa", "dll"),
              ("Modelos", "xml", "xml"), ("Scripts", "texto", "sql"),
              ("Plugins", "codigo", "bpl"), ("Fontes", "aleatorio", "ttf"))
    for nome, tipo, extensao in pastas:
        quantos = sorteio.randint(30, 80)
        pesos = [sorteio.choice((0.2, 0.5, 1, 1, 2, 4)) for _ in range(quantos)]
        for i, peso in enumerate(pesos):
            sub = f"grupo{i % 3}" if i % 4 else ""
            gravar(os.path.join(pasta, "pastas", nome, sub, f"{nome.lower()}_{i:03d}.{extensao}"),
                   tipo, alvo * 0.50 / len(pastas) * peso / sum(pesos))
            arquivos += 1
    # The rest in the schemas: many small, very compressible files.
    pesos = [sorteio.uniform(0.3, 1.7) for _ in range(150)]
    for i, peso in enumerate(pesos):
        gravar(os.path.join(pasta, "Esquemas", f"leiaute_{i:03d}_v4.00.xsd"), "xml",
               alvo * 0.07 * peso / sum(pesos))
        arquivos += 1
    print(arquivos)


if __name__ == "__main__":
    main()
