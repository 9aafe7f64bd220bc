#!/usr/bin/env bash
# Times BaixarArquivo (bench_download, default limits) fetching one file from the scriptable
# test server over a link that resets every 50 MB (each answer sends 50 MB of what it was
# asked for, then a RST), against the same file from the same server with no reset, in one
# run. Reports the body bytes the server sent for each against the file's size (resuming keeps
# the cut one close to 1.0) and the times, and checks both copies equal the original.
# Usage: bench/retomada.sh [build-dir, default build/release] [size in MB, default 200]
# REPETICOES=n (default 3) runs each timing n times, interleaved, and keeps the fastest.
set -euo pipefail

nome=retomada mb_padrao=200
# shellcheck source=bench/comum.sh
source "$(dirname "$0")/comum.sh"
ours=$(exigir_alvo bench_download)
corte=$((50 * 1024 * 1024))
mkdir -p programa/Temp

echo "gerando ${mb} MB em $trabalho ..." >&2
head -c "$((mb * 1024 * 1024))" /dev/urandom >arquivo.se
cat arquivo.se >/dev/null # both sides start from a warm page cache
tamanho=$(stat -c %s arquivo.se)

# The server talks through two FIFOs held open on fixed descriptors: a coprocess's would not
# reach the command substitutions below.
mkfifo servidor.entrada servidor.saida
python3 "$raiz/tests/support/servidor_http.py" <servidor.entrada >servidor.saida &
servidor=$!
exec 3>servidor.entrada 4<servidor.saida
parar_servidores() { exec 3>&- 4<&-; wait "$servidor" 2>/dev/null || true; }
# comando <json>: one command to the server, its answer on stdout.
comando() {
    echo "$1" >&3
    local linha
    read -r linha <&4
    echo "$linha"
}
read -r inicio <&4
porta=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["porta"])' "$inicio")
enviados() { comando '{"cmd": "registro"}' | python3 -c 'import json,sys; print(json.load(sys.stdin)["bytes_corpo"])'; }

resposta="\"arquivo\": \"$trabalho/arquivo.se\", \"faixas\": true, \"cabecalhos\": [\"ETag: \\\"b1\\\"\"]"
comando "{\"cmd\": \"rota\", \"caminho\": \"/download/inteiro.se\", \"resposta\": {$resposta}}" >/dev/null
comando "{\"cmd\": \"rota\", \"caminho\": \"/download/cortado.se\", \"resposta\": {$resposta, \"cortar\": $corte, \"fim\": \"reset\"}}" >/dev/null

url="http://127.0.0.1:$porta/download/"
: >bytes.inteiro
: >bytes.cortado
for ((i = 0; i < repeticoes; i++)); do
    antes=$(enviados)
    medir inteiro "$ours" "$url" inteiro.se "$trabalho/programa/" inteiro.se 2>>inteiro.log
    depois=$(enviados)
    echo $((depois - antes)) >>bytes.inteiro
    medir cortado "$ours" "$url" cortado.se "$trabalho/programa/" cortado.se 2>>cortado.log
    echo $(($(enviados) - depois)) >>bytes.cortado
done
cmp arquivo.se programa/Temp/inteiro.se
cmp arquivo.se programa/Temp/cortado.se
echo "cópias conferidas: as duas iguais ao original" >&2
grep -h "tentativas" cortado.log | tail -n 1 >&2
# The retry waits, which the cut side's time includes: their mean per run.
esperas=$(grep -o 'nova tentativa em [0-9]* ms' cortado.log | awk -v n="$repeticoes" '{ ms += $4 } END { printf "%.2f", ms / 1000 / n }')

read -r s_inteiro _ < <(melhor inteiro.medida)
read -r s_cortado _ < <(melhor cortado.medida)
b_inteiro=$(sort -n bytes.inteiro | tail -n 1)
b_cortado=$(sort -n bytes.cortado | tail -n 1)
printf '%s MB (%s bytes), um reset a cada 50 MB, melhor de %s\n' "$mb" "$tamanho" "$repeticoes"
echo "              s  bytes enviados  enviados/tamanho  razão do tempo"
awk -v si="$s_inteiro" -v sc="$s_cortado" -v bi="$b_inteiro" -v bc="$b_cortado" -v t="$tamanho" \
    'BEGIN { printf "sem corte %6.2f %15d %17.4f %15.2f\n", si, bi, bi / t, 1
             printf "com corte %6.2f %15d %17.4f %15.2f\n", sc, bc, bc / t, (si > 0 ? sc / si : 0) }'
echo "esperas antes das novas tentativas: ${esperas} s por download, em média"
