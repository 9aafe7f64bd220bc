"""Writes the version tables of bench/linhas.sh: <N> rows named as a publisher names its files,
some with letters outside ASCII, the same on every run.
  tabela <N> iguais    SQL for the table as applied: every row at versao 1.
  tabela <N> mudanca   row 0 at versao 2; every odd row at versao 2 too, but remembered as given
                       up (see falhas); the other even rows as applied.
  tabela <N> primeira  as mudanca, but the other even rows carry a '?' in arquivo, so they can
                       never install: on a first run only row 0 is fetched.
  falhas <N>           "update.falhas" giving up the odd rows at versao 2.
  arquivo <i>          the arquivo of row i.
Usage: linhas_gerar.py tabela <N> <cenario> | falhas <N> | arquivo <i>"""
import json
import sys

PREFIXOS = ("Fin", "Relató", "Bol", "NFe", "Ação")
LOTE = 1000
# FalhasInstalacao::kMaxBytes: a larger file is ignored by the launcher.
MAX_FALHAS = 1024 * 1024


def arquivo(i):
    return "%s%05d" % (PREFIXOS[i % len(PREFIXOS)], i)


def linha(i, cenario):
    nome = arquivo(i)
    versao = "1"
    if cenario != "iguais" and (i == 0 or i % 2 == 1):
        versao = "2"
    if cenario == "primeira" and i > 0 and i % 2 == 0:
        nome += "?"
    return nome, versao, arquivo(i) + ".dll", "Aplicacao"


def texto_sql(valor):
    return "'" + valor.replace("\\", "\\\\").replace("'", "''") + "'"


def tabela(n, cenario):
    print("drop table if exists versao;")
    print("create table versao (id int auto_increment primary key, arquivo varchar(100), "
          "versao varchar(600), path varchar(600), diretorio varchar(600)) "
          "character set utf8mb4;")
    for inicio in range(0, n, LOTE):
        valores = ",".join("(" + ",".join(map(texto_sql, linha(i, cenario))) + ")"
                           for i in range(inicio, min(n, inicio + LOTE)))
        print("insert into versao (arquivo, versao, path, diretorio) values %s;" % valores)


def falhas(n):
    entradas = [{"arquivo": arquivo(i), "path": arquivo(i) + ".dll", "diretorio": "Aplicacao",
                 "versao": "2", "vezes": 3} for i in range(1, n, 2)]
    dados = json.dumps({"formato": 1, "falhas": entradas}, ensure_ascii=False,
                       separators=(",", ":")).encode()
    if len(dados) > MAX_FALHAS:
        sys.exit("update.falhas passaria de %d bytes: use menos linhas" % MAX_FALHAS)
    sys.stdout.buffer.write(dados)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "tabela":
        tabela(int(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "falhas":
        falhas(int(sys.argv[2]))
    elif len(sys.argv) == 3 and sys.argv[1] == "arquivo":
        print(arquivo(int(sys.argv[2])))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
