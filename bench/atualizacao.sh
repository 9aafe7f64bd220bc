#!/usr/bin/env bash
# Times the whole first update as a user meets it: the real launcher (MorvenaLauncherAtualizacao,
# built with this script's servers baked in) started as a fresh process in an X server of its own,
# on an empty program folder holding only it and the two companion stand-ins, until the process
# ends; against the plain tools doing the same rows in one shell: `curl` for each .se, python3's
# zlib inflating it to its place, `unzip -o -j` for the archives.
# Two modes: "calmo", the disk idle, and "ocupado", with another process writing and syncing
# 200 MB chunks to the same file system throughout the timed runs. For each mode: the median
# wall time of each side, their ratio and the peak memory of each; and checks that every program
# folder ends up holding exactly the published product.
# Every file is published signed; where minisign made the build's key pair, a launcher built with
# its public key (MorvenaLauncherAtualizacaoAssinado) is timed too, on a line of its own.
# Each launcher run appends to its MorvenaLauncher.log; the script splits the launcher's time by
# those lines (see `repartir`).
# Usage: bench/atualizacao.sh [build-dir, default build/release] [product size in MB, default 200]
# REPETICOES=n (default 3) runs each side n times per mode, interleaved.
# MODOS="calmo ocupado" (the default) chooses the modes.
# PERFIL=1 then also runs the launcher once per mode under `perf record -g` and once under
# `strace -f -c -w`, and prints the top of each.
set -euo pipefail

for comando in nginx mariadbd mariadb curl unzip python3 Xvfb xdpyinfo dbus-daemon; do
    command -v "$comando" >/dev/null || { echo "falta o $comando: scripts/install-deps" >&2; exit 1; }
done
if [[ ${PERFIL:-0} == 1 ]]; then
    for comando in perf strace; do
        command -v "$comando" >/dev/null || { echo "falta o $comando: apt-get install linux-perf strace" >&2; exit 1; }
    done
fi
nome=atualizacao mb_padrao=200
# shellcheck source=bench/comum.sh
source "$(dirname "$0")/comum.sh"
modos=${MODOS:-calmo ocupado}
for modo in $modos; do
    [[ $modo == calmo || $modo == ocupado ]] || { echo "modo desconhecido: $modo (calmo, ocupado)" >&2; exit 2; }
done
launcher=$(exigir_alvo MorvenaLauncherAtualizacao)
companheiro="$build/companheiro"
[[ -x $companheiro ]] || { echo "falta $companheiro: cmake --build $build --target companheiro" >&2; exit 1; }
publicador="$build/MorvenaPublish"
[[ -x $publicador ]] || { echo "falta $publicador: cmake --build $build --target MorvenaPublish" >&2; exit 1; }
# The ports and password baked into the launchers, and the signed one's secret key if any.
chave=''
# shellcheck source=/dev/null
source "$build/bench/servidores.env"
porta_banco=${porta_banco:?} porta_web=${porta_web:?} senha=${senha:?}
lados=(nosso)
assinado="$build/bench/MorvenaLauncherAtualizacaoAssinado"
if [[ -n $chave && -x $assinado ]] && command -v minisign >/dev/null; then
    lados+=(assinado)
else
    echo "sem minisign ou sem MorvenaLauncherAtualizacaoAssinado: só o lançador sem chave" >&2
fi

banco="$trabalho/banco"
web="$trabalho/web"
pid_carga=''
parar_carga() {
    if [[ -n $pid_carga ]]; then
        kill "$pid_carga" 2>/dev/null || true
        wait "$pid_carga" 2>/dev/null || true
        pid_carga=''
    fi
    rm -f "$trabalho/carga.bin"
}
parar_servidores() {
    parar_carga
    parar_tela
    "$raiz/scripts/nginx-teste" stop "$web" || true
    "$raiz/scripts/mariadb-teste" stop "$banco" || true
}
trap 'exit 130' INT TERM HUP

echo "gerando um produto de ${mb} MB em $trabalho/fontes ..." >&2
arquivos=$(python3 "$raiz/bench/atualizacao_gerar.py" fontes "$mb")

"$raiz/scripts/mariadb-teste" start "$banco" "$porta_banco" "$senha" >/dev/null
"$raiz/scripts/nginx-teste" start "$web" "$porta_web"
url="http://127.0.0.1:$porta_web/download/"
assinar=()
if [[ -n $chave ]]; then assinar=(--chave "$chave"); fi
echo "publicando com MorvenaPublish${chave:+, assinado} ..." >&2
publicar "${assinar[@]}" --diretorio Aplicacao fontes/aplicacao/* fontes/pastas/*
publicar "${assinar[@]}" --diretorio SchemasNFe fontes/Esquemas
linhas=$(mariadb --no-defaults -h 127.0.0.1 -P "$porta_banco" -u tarvix1 -p"$senha" -N -B \
    -e 'select count(*) from versao' tarvix1)
publicados=$(du -sm --apparent-size "$web/raiz/download" | cut -f1)
cat "$web"/raiz/download/*/* >/dev/null # every run starts from a warm page cache

# The product as it must end up installed: the files one by one and every archive's files flat
# in the program folder, the schemas in SchemasNFe. Hard links, so it costs no space.
mkdir -p esperado/SchemasNFe
cp -l fontes/aplicacao/* esperado/
find fontes/pastas -type f -exec cp -l {} esperado/ \;
cp -l fontes/Esquemas/* esperado/SchemasNFe/

iniciar_tela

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

# The busy disk: 200 MB written and synced to the work folder's file system, over and over, by
# one process that runs until stopped.
iniciar_carga() {
    "$python" -S -c 'import os, sys
bloco = b"\xa5" * (1 << 20)
while True:
    with open(sys.argv[1], "wb") as saida:
        for _ in range(200):
            saida.write(bloco)
        saida.flush()
        os.fsync(saida.fileno())' "$trabalho/carga.bin" &
    pid_carga=$!
}

# preparar <folder> <launcher>: an empty program folder holding the launcher and the companion
# stand-ins, which log their start and exit at once.
preparar() {
    rm -rf "$1" && mkdir "$1"
    cp "$2" "$1/MorvenaLauncher"
    cp "$companheiro" "$1/MorvenaServer.exe"
    cp "$companheiro" "$1/MorvenaClient.exe"
}

# executavel <side>: the launcher a side runs.
executavel() { if [[ $1 == assinado ]]; then echo "$assinado"; else echo "$launcher"; fi; }

# conferir <folder>: the program folder holds exactly the published product, besides the
# launcher's own files.
conferir() {
    [[ -f $1/update.se && ! -e $1/update.cds ]] || { echo "update.se não foi gravado em $1" >&2; exit 1; }
    diff -r --exclude=update.se --exclude=update.lock --exclude=update.falhas --exclude=Temp \
        --exclude='MorvenaLauncher*' --exclude='Morvena*.exe' --exclude=companheiros.log esperado "$1"
}

# Every launch runs in the X server, from the program folder's own copy of the launcher; its
# timing ends when the launcher's process ends, not its companions'.
ambiente=(env "DISPLAY=$display" "DBUS_SESSION_BUS_ADDRESS=$barramento" QT_QPA_PLATFORM=xcb)

# medir_cpu <name> <command...>: as medir, with the CPU seconds (user, system) as two more columns.
medir_cpu() {
    local rotulo=$1
    shift
    /usr/bin/time -a -f '%e %M %U %S' -o "$rotulo.medida" "$@"
}

rodar_modo() {
    local modo=$1 lado pasta
    for ((i = 0; i < repeticoes; i++)); do
        echo "$modo: rodada $((i + 1)) de $repeticoes ..." >&2
        for lado in "${lados[@]}"; do
            pasta="$trabalho/$modo-$lado"
            preparar "$pasta" "$(executavel "$lado")"
            # Quiet means nothing pending on the disk, as on a desktop where writeback has long
            # caught up; the busy mode leaves whatever the other writer has pending.
            if [[ $modo == calmo ]]; then sync; fi
            medir_cpu "$modo-$lado" "${ambiente[@]}" "$pasta/MorvenaLauncher" >"$modo-$lado.$i.saida" 2>&1
            conferir "$pasta"
            cp "$pasta/MorvenaLauncher.log" "$modo-$lado.$i.log"
            # The stand-ins are started detached: counted after the folder's check, which leaves
            # them time to write their line; a count below 2 is reported, not failed.
            { wc -l <"$pasta/companheiros.log" || echo 0; } 2>/dev/null >>"$modo-$lado.companheiros"
        done
        rm -rf "$trabalho/$modo-ferramentas" && mkdir "$trabalho/$modo-ferramentas"
        if [[ $modo == calmo ]]; then sync; fi
        medir_cpu "$modo-ferramentas" bash -c "$script_ferramentas" ferramentas \
            "$trabalho/$modo-ferramentas" "$porta_banco" "$senha" "$url" "$python" "$inflar"
        diff -r --exclude=Temp esperado "$trabalho/$modo-ferramentas"
    done
}

# perfilar <mode>: the unsigned launcher once under perf, once under strace.
perfilar() {
    local modo=$1 pasta="$trabalho/perfil"
    preparar "$pasta" "$launcher"
    if [[ $modo == calmo ]]; then sync; fi
    "${ambiente[@]}" perf record -q -g -o "$modo.perf" -- "$pasta/MorvenaLauncher" >/dev/null 2>&1
    conferir "$pasta"
    echo "== perfil, $modo: perf report --no-children --sort dso,sym (as 25 primeiras linhas)"
    perf report -i "$modo.perf" --no-children --sort dso,sym --stdio -g none 2>/dev/null |
        grep -v -e '^#' -e '^$' >"$modo.relatorio"
    head -n 25 "$modo.relatorio"
    echo "== perfil, $modo: por biblioteca (perf report --no-children --sort dso)"
    perf report -i "$modo.perf" --no-children --sort dso --stdio -g none 2>/dev/null |
        grep -v -e '^#' -e '^$' >"$modo.bibliotecas"
    head -n 12 "$modo.bibliotecas"
    preparar "$pasta" "$launcher"
    if [[ $modo == calmo ]]; then sync; fi
    "${ambiente[@]}" strace -f -c -w -o "$modo.strace" "$pasta/MorvenaLauncher" >/dev/null 2>&1
    conferir "$pasta"
    echo "== chamadas ao sistema, $modo: strace -f -c -w (tempo de relógio dentro de cada chamada)"
    head -n 17 "$modo.strace"
    echo "   ..."
    grep -E ' (fdatasync|fsync|rename|renameat2|sync_file_range|poll|ppoll|futex|write|pwrite64|read|openat)$' "$modo.strace" || true
}

for modo in $modos; do
    if [[ $modo == ocupado ]]; then iniciar_carga; fi
    rodar_modo "$modo"
    if [[ ${PERFIL:-0} == 1 ]]; then perfilar "$modo" >"$modo.perfil"; fi
    parar_carga
done
echo "saídas conferidas: cada pasta do programa igual ao produto publicado" >&2

# The median time, the highest peak and the CPU seconds of the median run (of the two middle
# ones, their mean) of one side: "seconds peak-KiB cpu-seconds".
mediana_medida() {
    awk '{ print $1, $2, $3 + $4 }' "$1" | sort -n | awk '{ s[NR] = $1; c[NR] = $3; if ($2 > kb) kb = $2 }
        END { print (NR % 2 ? s[(NR + 1) / 2] : (s[NR / 2] + s[NR / 2 + 1]) / 2), kb,
                    (NR % 2 ? c[(NR + 1) / 2] : (c[NR / 2] + c[NR / 2 + 1]) / 2) }'
}

# repartir <logs...>: the median over runs of where the launcher's time went, in ms, from the
# timestamps of its log: from its first line to the database's answer; from there to the first
# download (the check, the window); the downloads (their own ms, on their own thread, under the
# installations); the installations (each from the later of its download's line and the previous
# installation's line to its own: inflating, unpacking, the flushes); the time the installing
# thread waited for a download; from the last installation to the last line (update.se,
# notification, companions).
repartir() {
    local log
    for log in "$@"; do
        awk '
        function ms(linha,   t, h) {
            split(linha, t, /[ :]/)
            return ((t[2] * 60 + t[3]) * 60 + t[4]) * 1000
        }
        { t = ms($0) }
        NR == 1 { inicio = t }
        / morvena\.banco banco .* linhas lidas em / { banco = t }
        / morvena\.download download .*: status / {
            for (i = 1; i <= NF; i++) if ($i == "ms,") d = $(i - 1)
            baixar += d
            if (!primeiro) primeiro = ultima = t - d
            baixado[baixados++] = t
        }
        / morvena\.instalacao (instalado|extraído): / {
            comeco = baixado[instalados++]
            if (ultima > comeco) comeco = ultima
            instalar += t - comeco
            ultima = t
        }
        / fim: [0-9]+ ms ao todo/ { fim = t; total = $(NF - 3) }
        END {
            laco = ultima - primeiro - instalar
            printf "%d %d %d %d %d %d %d\n", total, banco - inicio, primeiro - banco, baixar,
                   instalar, laco, fim - ultima
        }' "$log"
    done | awk '{ for (c = 1; c <= NF; c++) v[c, NR] = $c; n = NR; k = NF }
        END {
            for (c = 1; c <= k; c++) {
                m = 0
                for (i = 1; i <= n; i++) w[i] = v[c, i]
                for (i = 2; i <= n; i++) for (j = i; j > 1 && w[j - 1] > w[j]; j--) {
                    x = w[j]; w[j] = w[j - 1]; w[j - 1] = x
                }
                printf "%s%d", (c > 1 ? " " : ""), (n % 2 ? w[(n + 1) / 2] : (w[n / 2] + w[n / 2 + 1]) / 2)
            }
            print ""
        }'
}

printf '%s MB instalados em %s arquivos, %s linhas, %s MB publicados; mediana de %s rodadas alternadas\n' \
    "$(du -sm --apparent-size esperado | cut -f1)" "$arquivos" "$linhas" "$publicados" "$repeticoes"
# CPU: user and system seconds of the whole side (for the tools, of every process they ran).
echo "                       nosso s  ferram. s   razão  pico MB n  pico MB f  CPU s n  CPU s f"
for modo in $modos; do
    read -r s_ferr kb_ferr cpu_ferr < <(mediana_medida "$modo-ferramentas.medida")
    for lado in "${lados[@]}"; do
        read -r s kb cpu < <(mediana_medida "$modo-$lado.medida")
        awk -v r="$modo $lado" -v a="$s" -v b="$s_ferr" -v ka="$kb" -v kb="$kb_ferr" \
            -v ca="$cpu" -v cb="$cpu_ferr" \
            'BEGIN { printf "%-20s %8.2f %10.2f %7.2f %10.1f %10.1f %8.2f %8.2f\n",
                     r, a, b, (b > 0 ? a / b : 0), ka / 1024, kb / 1024, ca, cb }'
    done
done
for modo in $modos; do
    if [[ ${#lados[@]} == 2 ]]; then
        read -r s_n _ < <(mediana_medida "$modo-nosso.medida")
        read -r s_a _ < <(mediana_medida "$modo-assinado.medida")
        awk -v m="$modo" -v a="$s_a" -v b="$s_n" \
            'BEGIN { printf "%s: assinado / sem chave: %.2f\n", m, (b > 0 ? a / b : 0) }'
    fi
done
echo "onde vai o tempo do lançador sem chave, pelo MorvenaLauncher.log (ms, mediana por coluna):"
echo "modo      processo  registro  até banco  até 1º download  downloads  instalações  esperando download  fim"
for modo in $modos; do
    read -r s _ < <(mediana_medida "$modo-nosso.medida")
    read -r total ate_banco ate_download baixar instalar laco final < <(repartir "$modo"-nosso.*.log)
    # The process's own wall time against the log's total: start-up before the first line and
    # the exit after the last.
    awk -v m="$modo" -v s="$s" -v t="$total" -v b="$ate_banco" -v a="$ate_download" -v d="$baixar" \
        -v i="$instalar" -v l="$laco" -v f="$final" \
        'BEGIN { printf "%-8s %9d %9d %10d %16d %10d %12d %19d %4d\n",
                 m, s * 1000, t, b, a, d, i, l, f }'
    echo "$modo: companheiros iniciados por rodada: $(sort -u "$modo-nosso.companheiros" | paste -sd/)"
done
if [[ ${PERFIL:-0} == 1 ]]; then
    for modo in $modos; do cat "$modo.perfil"; done
fi
