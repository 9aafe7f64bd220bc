#!/usr/bin/env bash
# Times the real launcher (MorvenaLauncherBench) as a whole process in an X server of its own,
# doing a first update run of the benchmark product with its window shown, and with the window
# unmapped as soon as it appears, as a desktop does with a window on another virtual desktop or
# behind a locked screen. A hidden window must not slow the update: the goal is a ratio of at
# most 1.5. Prints the median wall time of each side, their ratio and the pump counts the
# launcher wrote, and checks that every run installed exactly the published product.
# Usage: bench/janela_oculta.sh [build-dir, default build/release] [product size in MB, default 50]
# REPETICOES=n (default 5) runs each side n times, interleaved, each on an empty program folder.
set -euo pipefail

for comando in nginx mariadbd mariadb Xvfb xdpyinfo xdotool dbus-daemon python3; do
    command -v "$comando" >/dev/null || { echo "falta o $comando: scripts/install-deps" >&2; exit 1; }
done
nome=janela-oculta mb_padrao=50
# shellcheck source=bench/comum.sh
source "$(dirname "$0")/comum.sh"
repeticoes=${REPETICOES:-5}
launcher=$(exigir_alvo MorvenaLauncherBench)
# The ports and the password baked into that launcher: porta_banco, porta_web, senha.
# shellcheck source=/dev/null
source "$build/bench/servidores.env"
porta_banco=${porta_banco:?} porta_web=${porta_web:?} senha=${senha:?}
publicador="$build/MorvenaPublish"
[[ -x $publicador ]] || { echo "falta $publicador: cmake --build $build --target MorvenaPublish" >&2; exit 1; }

banco="$trabalho/banco"
web="$trabalho/web"
parar_servidores() {
    parar_tela
    "$raiz/scripts/nginx-teste" stop "$web" || true
    "$raiz/scripts/mariadb-teste" stop "$banco" || true
}
trap 'exit 130' INT TERM HUP

echo "gerando um produto de ${mb} MB em $trabalho/fontes ..." >&2
arquivos=$(python3 "$raiz/bench/atualizacao_gerar.py" fontes "$mb")

"$raiz/scripts/mariadb-teste" start "$banco" "$porta_banco" "$senha" >/dev/null
"$raiz/scripts/nginx-teste" start "$web" "$porta_web"
echo "publicando com MorvenaPublish ..." >&2
publicar --diretorio Aplicacao fontes/aplicacao/* fontes/pastas/*
publicar --diretorio SchemasNFe fontes/Esquemas
cat "$web"/raiz/download/*/*.se >/dev/null # every run starts from a warm page cache

# The product as it must end up installed (see atualizacao.sh), as hard links.
mkdir -p esperado/SchemasNFe
cp -l fontes/aplicacao/* esperado/
find fontes/pastas -type f -exec cp -l {} esperado/ \;
cp -l fontes/Esquemas/* esperado/SchemasNFe/

iniciar_tela

# rodar <shown|hidden>: one whole launch on an empty program folder; adds its milliseconds to
# <side>.ms and leaves the launcher's pump counts in <side>.bombeio.
rodar() {
    local lado=$1 pasta="$trabalho/programa-$1" janela='' inicio fim pid
    rm -rf "$pasta" && mkdir "$pasta"
    cp "$launcher" "$pasta/MorvenaLauncher"
    for companheiro in MorvenaServer.exe MorvenaClient.exe; do
        printf '#!/bin/sh\nexit 0\n' >"$pasta/$companheiro"
        chmod +x "$pasta/$companheiro"
    done
    # Every installed file is synced before it replaces the old one; with the previous run's
    # writes still dirty that sync would also pay for them.
    sync
    inicio=$(date +%s%N)
    DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=$barramento QT_QPA_PLATFORM=xcb \
        "$pasta/MorvenaLauncher" &
    pid=$!
    if [[ $lado == oculta ]]; then
        # Looked for as often as the tools allow (xdotool's own --sync looks twice a second).
        until janela=$(DISPLAY=$display xdotool search --onlyvisible --name '^Bem-vindo$' 2>/dev/null); do
            kill -0 "$pid" 2>/dev/null || break
        done
        [[ -n $janela ]] && DISPLAY=$display xdotool windowunmap --sync "${janela%%$'\n'*}"
    fi
    wait "$pid"
    fim=$(date +%s%N)
    echo $(((fim - inicio) / 1000000)) >>"$lado.ms"
    [[ -n $janela || $lado == exposta ]] || { echo "a janela nunca apareceu" >&2; exit 1; }
    [[ -f $pasta/update.se ]] || { echo "update.se não foi gravado ($lado)" >&2; exit 1; }
    diff -r --exclude=update.se --exclude=update.lock --exclude=update.falhas \
        --exclude=bombeio.txt --exclude='MorvenaLauncher*' --exclude='Morvena*.exe' esperado "$pasta"
    cp "$pasta/bombeio.txt" "$lado.bombeio"
}

for ((i = 0; i < repeticoes; i++)); do
    echo "rodada $((i + 1)) de $repeticoes ..." >&2
    rodar exposta
    rodar oculta
done
echo "saídas conferidas: cada pasta do programa igual ao produto publicado" >&2

mediana() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) / 1000 }'; }
contagem() { awk -v nome="$2" '$1 == nome { print $2 }' "$1"; }

printf '%s MB publicados em %s arquivos; mediana de %s rodadas alternadas\n' \
    "$(du -sm --apparent-size "$web/raiz/download" | cut -f1)" "$arquivos" "$repeticoes"
echo "               exposta s  oculta s   razão  bombeios  ocultos  esperas"
awk -v a="$(mediana exposta.ms)" -v b="$(mediana oculta.ms)" \
    -v n="$(contagem oculta.bombeio bombeios)" -v o="$(contagem oculta.bombeio bombeiosOcultos)" \
    -v e="$(contagem oculta.bombeio esperasExposicao)" \
    'BEGIN { printf "atualização    %8.2f %9.2f %7.2f %9d %8d %8d\n", a, b, (a > 0 ? b / a : 0), n, o, e }'
