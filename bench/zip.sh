#!/usr/bin/env bash
# Times ExtrairArquivoZip (bench_zip) against `unzip -o -j` unpacking the same archive into an
# empty folder, in one run: wall time and peak memory of each, and a check that both folders
# hold the same files.
# Usage: bench/zip.sh [build-dir, default build/release] [archive size in MB, default 300]
# REPETICOES=n (default 3) runs each timing n times, interleaved, and keeps the fastest.
set -euo pipefail

command -v unzip >/dev/null || { echo "falta o unzip: apt-get install unzip" >&2; exit 1; }
nome=zip mb_padrao=300
# shellcheck source=bench/comum.sh
source "$(dirname "$0")/comum.sh"
ours=$(exigir_alvo bench_zip)

echo "gerando um arquivo compactado de ${mb} MB em $trabalho ..." >&2
python3 "$raiz/bench/zip_gerar.py" pacote.zip "$mb"
cat pacote.zip >/dev/null # both sides start from a warm page cache

for ((i = 0; i < repeticoes; i++)); do
    rm -rf nosso unzip && mkdir nosso unzip
    medir nosso "$ours" pacote.zip nosso
    medir unzip unzip -q -o -j pacote.zip -d unzip
done

diff -r nosso unzip
echo "saídas conferidas: $(find nosso -type f | wc -l) arquivos iguais nas duas pastas" >&2

read -r s_nosso kb_nosso < <(melhor nosso.medida)
read -r s_unzip kb_unzip < <(melhor unzip.medida)

printf '%s bytes, %s entradas, %s MB descompactados; melhor de %s\n' "$(stat -c %s pacote.zip)" \
    "$(find nosso -type f | wc -l)" "$(du -sm --apparent-size nosso | cut -f1)" "$repeticoes"
echo "               nosso s  unzip s   razão  pico MB n pico MB uz"
awk -v a="$s_nosso" -v b="$s_unzip" -v ka="$kb_nosso" -v kb="$kb_unzip" \
    'BEGIN { printf "%-13s %8.2f %8.2f %7.2f %10.1f %10.1f\n",
             "extrair", a, b, (b > 0 ? a / b : 0), ka / 1024, kb / 1024 }'
