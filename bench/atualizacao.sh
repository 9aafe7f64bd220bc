#!/usr/bin/env bash
# Times the whole first update run (bench_atualizacao: AtualizarArquivos against a local MariaDB
# and nginx) against the same rows fetched and installed by the plain tools in one shell:
# `curl` for each .se, python3's zlib inflating it to its place, `unzip -o -j` for the archives.
# Prints wall time and peak memory of each side, and checks that both program folders hold
# exactly the published product.
# Every file is published signed, and the run is timed twice: as a launcher without keys, and as
# one with the publisher's key, which fetches each signature and checks each file before
# installing it; the ratio of the two is what checking signatures costs.
# Usage: bench/atualizacao.sh [build-dir, default build/release] [product size in MB, default 200]
# REPETICOES=n (default 3) runs each side n times, interleaved, each on an empty program folder,
# and keeps the fastest.
set -euo pipefail

for comando in nginx mariadbd mariadb curl unzip python3 minisign; do
    command -v "$comando" >/dev/null || { echo "falta o $comando: scripts/install-deps" >&2; exit 1; }
done
nome=atualizacao mb_padrao=200
# shellcheck source=bench/comum.sh
source "$(dirname "$0")/comum.sh"
ours=$(exigir_alvo bench_atualizacao)
publicador="$build/MorvenaPublish"
[[ -x $publicador ]] || { echo "falta $publicador: cmake --build $build --target MorvenaPublish" >&2; exit 1; }

usar_servidores
# For a shell, GNU time's %M is the largest resident set of any one process of its tree (the
# kernel keeps the maximum over the waited-for children, not a sum), so both sides' peaks
# mean "the biggest process".

echo "gerando um produto de ${mb} MB em $trabalho/fontes ..." >&2
arquivos=$(python3 "$raiz/bench/atualizacao_gerar.py" fontes "$mb")

iniciar_servidores

echo "publicando com MorvenaPublish, assinado ..." >&2
minisign -G -f -W -p chave.pub -s chave.key >/dev/null
chave_publica=$(tail -n 1 chave.pub)
publicar --chave chave.key --diretorio Aplicacao fontes/aplicacao/* fontes/pastas/*
publicar --chave chave.key --diretorio SchemasNFe fontes/Esquemas

consultar() {
    mariadb --no-defaults -h 127.0.0.1 -P "$porta_banco" -u tarvix1 -p"$senha" -N -B -e "$1" tarvix1
}
linhas=$(consultar 'select count(*) from versao')
publicados=$(du -sm --apparent-size "$web/raiz/download" | cut -f1)
cat "$web"/raiz/download/*/*.se >/dev/null # both sides start from a warm page cache

# The product as it must end up installed: the files one by one and every archive's files flat
# in the program folder, the schemas in SchemasNFe. Hard links, so it costs no space.
mkdir -p esperado/SchemasNFe
cp -l fontes/aplicacao/* esperado/
find fontes/pastas -type f -exec cp -l {} esperado/ \;
cp -l fontes/Esquemas/* esperado/SchemasNFe/

# The tools' side, run by one `bash -c` so that one time measures it all: read the rows as the
# launcher does, then per row what the launcher does (update/download.h, update/instalacao_p.h), by hand.
ferramentas() {
    set -euo pipefail
    local pasta=$1 porta=$2 senha=$3 url=$4 python=$5 inflar=$6
    local linhas arquivo path diretorio base extensao destino
    cd "$pasta"
    mkdir -p Temp
    linhas=$(mariadb --no-defaults -h 127.0.0.1 -P "$porta" -u tarvix1 -p"$senha" -N -B \
        -e 'select concat_ws("/", arquivo, coalesce(path, ""), diretorio) from versao' tarvix1)
    # A '/' between the fields: no published name holds one, and unlike a tab an empty path
    # does not vanish into the separators.
    while IFS=/ read -r arquivo path diretorio; do
        # The published names are bare, so the last dot is the launcher's NomeBase cut.
        base=${arquivo%.*}
        extensao=
        if [[ $path == *.* ]]; then extensao=.${path##*.}; fi
        destino=.
        if [[ $diretorio != Aplicacao ]]; then
            destino=$diretorio
            mkdir -p "$destino"
        fi
        curl -sS -f -o "Temp/$base.se" "$url$diretorio/$base.se"
        "$python" -S -c "$inflar" "Temp/$base.se" "$destino/$arquivo$extensao"
        if [[ $extensao == .zip ]]; then
            unzip -o -j -q "$destino/$arquivo$extensao" -d "$destino"
            rm "$destino/$arquivo$extensao"
        fi
    done <<<"$linhas"
}
# The same streaming as bench/zlib_python.py: 128 KiB reads, at most 128 KiB out per call.
inflar='import sys, zlib
inflador = zlib.decompressobj(15)
with open(sys.argv[1], "rb") as entrada, open(sys.argv[2], "wb") as saida:
    while not inflador.eof:
        bloco = inflador.unconsumed_tail or entrada.read(131072)
        produzido = inflador.decompress(bloco, 131072)
        if not bloco and not produzido:
            sys.exit(sys.argv[1] + ": fluxo zlib truncado")
        saida.write(produzido)'
script_ferramentas="$(declare -f ferramentas); ferramentas \"\$@\""
# The interpreter itself, run with -S: a version manager's python3 is a shell script, and the
# site packages' start-up hooks cost more than the zlib work of a small row, neither of which
# is what the baseline is for.
python=$(python3 -c 'import sys; print(sys.executable)')

for ((i = 0; i < repeticoes; i++)); do
    rm -rf nosso assinado ferramentas && mkdir nosso assinado ferramentas
    echo "rodada $((i + 1)) de $repeticoes ..." >&2
    # Every installed file of ours is synced before it replaces the old one; with the previous
    # run's writes still dirty that sync would also pay for them.
    sync
    medir nosso "$ours" "$trabalho/nosso/" "$porta_banco" "$senha" "$url"
    sync
    medir assinado "$ours" "$trabalho/assinado/" "$porta_banco" "$senha" "$url" "$chave_publica"
    sync
    medir ferramentas bash -c "$script_ferramentas" ferramentas "$trabalho/ferramentas" \
        "$porta_banco" "$senha" "$url" "$python" "$inflar"
done

[[ -f nosso/update.se && ! -e nosso/update.cds ]] || { echo "update.se não foi gravado" >&2; exit 1; }
diff -r --exclude=update.se --exclude=Temp esperado nosso
diff -r --exclude=update.se --exclude=Temp esperado assinado
diff -r --exclude=Temp esperado ferramentas
echo "saídas conferidas: as três pastas do programa iguais ao produto publicado" >&2

# The fastest run and the highest peak of each side.
read -r s_nosso kb_nosso < <(melhor nosso.medida)
read -r s_ferr kb_ferr < <(melhor ferramentas.medida)
read -r s_assin kb_assin < <(melhor assinado.medida)

printf '%s MB instalados em %s arquivos, %s linhas, %s MB publicados; melhor de %s\n' \
    "$(du -sm --apparent-size --exclude=Temp --exclude=update.se nosso | cut -f1)" "$arquivos" \
    "$linhas" "$publicados" "$repeticoes"
echo "               nosso s  ferram. s   razão  pico MB n  pico MB f"
awk -v a="$s_nosso" -v b="$s_ferr" -v ka="$kb_nosso" -v kb="$kb_ferr" \
    'BEGIN { printf "atualização   %8.2f %9.2f %7.2f %10.1f %10.1f\n",
             a, b, (b > 0 ? a / b : 0), ka / 1024, kb / 1024 }'
awk -v a="$s_assin" -v b="$s_ferr" -v ka="$kb_assin" -v kb="$kb_ferr" \
    'BEGIN { printf "assinada      %8.2f %9.2f %7.2f %10.1f %10.1f\n",
             a, b, (b > 0 ? a / b : 0), ka / 1024, kb / 1024 }'
awk -v a="$s_assin" -v b="$s_nosso" \
    'BEGIN { printf "assinada / sem assinatura: %.2f\n", (b > 0 ? a / b : 0) }'
