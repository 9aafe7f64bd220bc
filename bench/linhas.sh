#!/usr/bin/env bash
# Times the update over a large version table (bench_linhas, against a local MariaDB and nginx)
# against the `mariadb` client reading the same table ("select * from versao"), in one run:
#   iguais     a later run with every row unchanged: no question, nothing fetched; and, in the
#              launcher's own process, the query, the loading of what was applied and the check
#              alone;
#   mudanca    a later run where row 0 changed and every odd row changed but is remembered as
#              given up ("update.falhas"): one question, one download, "update.se" rewritten
#              with the given-up rows as they were applied;
#   primeira   a first run over the same rows, the other even ones named so that they can
#              never install: one download, the rest never offered.
# The goal: the later run over unchanged rows within 1 s plus five times the query.
# Usage: bench/linhas.sh [build-dir, default build/release] [rows, default 20000]
# REPETICOES=n (default 3) runs each timing n times, interleaved, and keeps the fastest.
set -euo pipefail

for comando in nginx mariadbd mariadb python3; do
    command -v "$comando" >/dev/null || { echo "falta o $comando: scripts/install-deps" >&2; exit 1; }
done
nome=linhas mb_padrao=20000
# shellcheck source=bench/comum.sh
source "$(dirname "$0")/comum.sh"
linhas=$mb # the second argument counts rows here, not megabytes
ours=$(exigir_alvo bench_linhas)

usar_servidores

iniciar_servidores

gerar() { python3 "$raiz/bench/linhas_gerar.py" "$@"; }
# The publisher's account writes the tables; the launcher's may only read them.
cliente=(mariadb --no-defaults -h 127.0.0.1 -P "$porta_banco" -u publicador
    -p"$(cat "$banco/senha-publicador")" tarvix1)
tabela() {
    echo "tabela $1 de $linhas linhas ..." >&2
    gerar tabela "$linhas" "$1" | "${cliente[@]}"
}
# Row 0's file on the server: the one row the runs with a change fetch.
primeiro=$(gerar arquivo 0)
mkdir -p "$web/raiz/download/Aplicacao"
python3 -c 'import sys, zlib; open(sys.argv[1], "wb").write(zlib.compress(b"nova\n" * 1000))' \
    "$web/raiz/download/Aplicacao/$primeiro.se"

mkdir pasta
tabela iguais
"$ours" gravar pasta "$porta_banco" "$senha"
cp pasta/update.se iguais.se
gerar falhas "$linhas" >falhas.json

# execucao <name> <expected line>: one timed run, whose outcome must be the expected one.
execucao() {
    medir "$1" "$ours" execucao pasta "$porta_banco" "$senha" "$url" >"$1.saida"
    [[ $(cat "$1.saida") == "$2" ]] || {
        echo "$1: esperado \"$2\", veio \"$(cat "$1.saida")\"" >&2
        exit 1
    }
}

for ((i = 0; i < repeticoes; i++)); do
    echo "iguais, rodada $((i + 1)) de $repeticoes ..." >&2
    medir consulta "${cliente[@]}" -N -B -e 'select * from versao' >/dev/null
    execucao iguais "perguntas=0 notificou=0 aplicadas=$linhas"
    "$ours" verificacao pasta "$porta_banco" "$senha" >>passos.medida
done

tabela mudanca
for ((i = 0; i < repeticoes; i++)); do
    echo "mudanca, rodada $((i + 1)) de $repeticoes ..." >&2
    cp iguais.se pasta/update.se
    cp falhas.json pasta/update.falhas
    execucao mudanca "perguntas=1 notificou=1 aplicadas=$linhas"
done
cmp -s falhas.json pasta/update.falhas && { echo "update.falhas não foi regravado" >&2; exit 1; }

tabela primeira
for ((i = 0; i < repeticoes; i++)); do
    echo "primeira, rodada $((i + 1)) de $repeticoes ..." >&2
    rm -f pasta/update.se
    cp falhas.json pasta/update.falhas
    execucao primeira "perguntas=0 notificou=1 aplicadas=1"
done

read -r s_consulta _ < <(melhor consulta.medida)
# The fastest of each step of the launcher's own timing.
read -r p_consulta p_carga p_verificacao < <(awk 'NR == 1 || $1 < a { a = $1 }
    NR == 1 || $2 < b { b = $2 } NR == 1 || $3 < c { c = $3 } END { print a, b, c }' passos.medida)

printf '%s linhas, melhor de %s\n' "$linhas" "$repeticoes"
echo "                                   s   × consulta"
linha() {
    awk -v rotulo="$1" -v s="$2" -v c="$s_consulta" \
        'BEGIN { printf "%-30s %7.3f %9.1f\n", rotulo, s, (c > 0 ? s / c : 0) }'
}
linha "consulta (mariadb)" "$s_consulta"
for cenario in iguais mudanca primeira; do
    read -r s _ < <(melhor "$cenario.medida")
    linha "execução $cenario" "$s"
done
echo "no processo do lançador:"
linha "  consulta (AbrirVersoes)" "$p_consulta"
linha "  update.se e update.falhas" "$p_carga"
linha "  verificação" "$p_verificacao"
read -r s_iguais _ < <(melhor iguais.medida)
awk -v s="$s_iguais" -v c="$s_consulta" 'BEGIN { meta = 1 + 5 * c
    printf "meta: execução iguais até 1 s + 5 × consulta = %.3f s: %s\n", meta,
           (s <= meta ? "cumprida" : "NÃO cumprida") }'
