#!/usr/bin/env bash
# Times BaixarArquivo (bench_download) against `curl -o` fetching the same file from the same
# local nginx, in one run: wall time and peak memory of each, and a check that both copies
# equal the original.
# Usage: bench/download.sh [build-dir, default build/release] [size in MB, default 500]
# REPETICOES=n (default 3) runs each timing n times, interleaved, and keeps the fastest.
set -euo pipefail

command -v nginx >/dev/null || { echo "falta o nginx: apt-get install nginx-light" >&2; exit 1; }
nome=download mb_padrao=500
# shellcheck source=bench/comum.sh
source "$(dirname "$0")/comum.sh"
ours=$(exigir_alvo bench_download)
mkdir -p programa/Temp web/raiz/download
parar_servidores() { "$raiz/scripts/nginx-teste" stop "$trabalho/web"; }
porta=$("$raiz/scripts/porta-livre")

echo "gerando ${mb} MB em $trabalho ..." >&2
head -c "$((mb * 1024 * 1024))" /dev/urandom >web/raiz/download/arquivo.se
cat web/raiz/download/arquivo.se >/dev/null # both sides start from a warm page cache
"$raiz/scripts/nginx-teste" start "$trabalho/web" "$porta"

url="http://127.0.0.1:$porta/download/arquivo.se"
for ((i = 0; i < repeticoes; i++)); do
    medir nosso "$ours" "http://127.0.0.1:$porta/download/" arquivo.se "$trabalho/programa/" arquivo.se
    medir curl curl -sS -o curl.se "$url"
done
cmp web/raiz/download/arquivo.se programa/Temp/arquivo.se
cmp web/raiz/download/arquivo.se curl.se
echo "cópias conferidas: as duas iguais ao original" >&2

read -r s_nosso kb_nosso < <(melhor nosso.medida)
read -r s_curl kb_curl < <(melhor curl.medida)
printf '%s MB, melhor de %s\n' "$mb" "$repeticoes"
echo "               nosso s   curl s   razão  pico MB n  pico MB c   MB/s n   MB/s c"
awk -v a="$s_nosso" -v b="$s_curl" -v ka="$kb_nosso" -v kb="$kb_curl" -v mb="$mb" \
    'BEGIN { printf "BaixarArquivo %8.2f %8.2f %7.2f %10.1f %10.1f %8.0f %8.0f\n",
             a, b, (b > 0 ? a / b : 0), ka / 1024, kb / 1024,
             (a > 0 ? mb / a : 0), (b > 0 ? mb / b : 0) }'
