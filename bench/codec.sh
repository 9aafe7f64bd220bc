#!/usr/bin/env bash
# Times the .se codec (bench_codec) against python3's zlib doing the same streaming work on
# the same data, in one run: wall time and peak memory of each, and a check that every
# output inflates back to the original, crosswise too.
# Usage: bench/codec.sh [build-dir, default build/release] [size in MB, default 200]
# REPETICOES=n (default 3) runs each timing n times, interleaved, and keeps the fastest: other
# work on the machine only ever adds time.
set -euo pipefail

nome=codec mb_padrao=200
# shellcheck source=bench/comum.sh
source "$(dirname "$0")/comum.sh"
ours=$(exigir_alvo bench_codec)
# The interpreter itself, not a version manager's shim whose start-up would count as work.
python=("$(python3 -c 'import sys; print(sys.executable)')" "$raiz/bench/zlib_python.py")

echo "gerando ${mb} MB de dados em $trabalho ..." >&2
"${python[@]}" gerar original "$mb"
cat original >/dev/null # both sides start from a warm page cache

for ((i = 0; i < repeticoes; i++)); do
    medir nosso_compactar "$ours" compactar original nosso.se
    medir python_compactar "${python[@]}" compactar original python.z
    medir nosso_descompactar "$ours" descompactar nosso.se nosso.volta
    medir python_descompactar "${python[@]}" descompactar python.z python.volta
done

# Each side's own round trip, then each side reading the other's stream.
cmp original nosso.volta
cmp original python.volta
"${python[@]}" descompactar nosso.se cruzado
cmp original cruzado
"$ours" descompactar python.z cruzado
cmp original cruzado
echo "saídas conferidas: todas descompactam para o original" >&2

linha() {
    read -r s_nosso kb_nosso < <(melhor "nosso_$1.medida")
    read -r s_python kb_python < <(melhor "python_$1.medida")
    awk -v op="$1" -v a="$s_nosso" -v b="$s_python" -v ka="$kb_nosso" -v kb="$kb_python" \
        'BEGIN { printf "%-13s %8.2f %8.2f %7.2f %10.1f %10.1f\n",
                 op, a, b, (b > 0 ? a / b : 0), ka / 1024, kb / 1024 }'
}

tamanho() { stat -c %s "$1"; }
printf '%s MB (%s bytes), melhor de %s; nosso .se %s bytes, python %s bytes (%s)\n' "$mb" \
    "$(tamanho original)" "$repeticoes" "$(tamanho nosso.se)" "$(tamanho python.z)" \
    "$(cmp -s nosso.se python.z && echo idênticos || echo diferentes)"
echo "operação       nosso s python s   razão  pico MB n pico MB py"
linha compactar
linha descompactar
