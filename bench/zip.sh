#!/usr/bin/env bash
# Times ExtrairArquivoZip (bench_zip) against `unzip -o -j` unpacking the same archive into an
# empty folder, in one run: wall time and peak memory of each, and a check that both folders
# hold the same files.
# Usage: bench/zip.sh [build-dir, default build/release] [archive size in MB, default 300]
# REPETICOES=n (default 3) runs each timing n times, interleaved, and keeps the fastest.
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$raiz/build/release}")
mb=${2:-300}
ours="$build/bench/bench_zip"
repeticoes=${REPETICOES:-3}

[[ -x $ours ]] || { echo "falta $ours: cmake --build $build --target bench_zip" >&2; exit 1; }
command -v unzip >/dev/null || { echo "falta o unzip: apt-get install unzip" >&2; exit 1; }
/usr/bin/time -f '' true 2>/dev/null || { echo "falta o GNU time: apt-get install time" >&2; exit 1; }

trabalho="$build/bench-zip"
rm -rf "$trabalho"
mkdir -p "$trabalho"
trap 'rm -rf "$trabalho"' EXIT
cd "$trabalho"

# medir <name> <command...>: adds a line "seconds peak-KiB" to <name>.medida
medir() {
    local nome=$1
    shift
    /usr/bin/time -a -f '%e %M' -o "$nome.medida" "$@"
}

echo "gerando um arquivo compactado de ${mb} MB em $trabalho ..." >&2
python3 "$raiz/bench/zip_gerar.py" pacote.zip "$mb"
cat pacote.zip >/dev/null # both sides start from a warm page cache

for ((i = 0; i < repeticoes; i++)); do
    rm -rf nosso unzip && mkdir nosso unzip
    medir nosso "$ours" pacote.zip nosso
    medir unzip unzip -q -o -j pacote.zip -d unzip
done

diff -r nosso unzip
echo "saídas conferidas: $(ls nosso | wc -l) arquivos iguais nas duas pastas" >&2

# The fastest run and the highest peak of each side.
melhor() { sort -n "$1" | awk 'NR == 1 { s = $1 } $2 > kb { kb = $2 } END { print s, kb }'; }
read -r s_nosso kb_nosso < <(melhor nosso.medida)
read -r s_unzip kb_unzip < <(melhor unzip.medida)

printf '%s bytes, %s entradas, %s MB descompactados; melhor de %s\n' "$(stat -c %s pacote.zip)" \
    "$(ls nosso | wc -l)" "$(du -sm --apparent-size nosso | cut -f1)" "$repeticoes"
echo "               nosso s  unzip s   razão  pico MB n pico MB uz"
awk -v a="$s_nosso" -v b="$s_unzip" -v ka="$kb_nosso" -v kb="$kb_unzip" \
    'BEGIN { printf "%-13s %8.2f %8.2f %7.2f %10.1f %10.1f\n",
             "extrair", a, b, (b > 0 ? a / b : 0), ka / 1024, kb / 1024 }'
