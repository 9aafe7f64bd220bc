# shellcheck shell=bash disable=SC2034,SC2154,SC2317
# Shared by the benchmark scripts (sourced, not run): the build folder, a work folder that is
# removed at the end, timing with GNU time and the best of the repetitions.
# Before sourcing, a script sets `nome` (its work folder is <build>/bench-<nome>).
# Arguments of the script: [build-dir, default build/release] [size in MB, default $mb_padrao].

raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:-$raiz/build/release}")
mb=${2:-$mb_padrao}
repeticoes=${REPETICOES:-3}
# The launcher and curl follow the machine's proxy; every server of the benchmarks is local.
export no_proxy="127.0.0.1,localhost${no_proxy:+,$no_proxy}"

# exigir_alvo <target>: the path of a bench executable of the build, or a hint how to make it.
exigir_alvo() {
    local executavel="$build/bench/$1"
    [[ -x $executavel ]] || { echo "falta $executavel: cmake --build $build --target $1" >&2; exit 1; }
    echo "$executavel"
}

# The shell's own `time` keyword cannot report peak memory.
/usr/bin/time -f '' true 2>/dev/null || { echo "falta o GNU time: apt-get install time" >&2; exit 1; }

trabalho="$build/bench-$nome"
rm -rf "$trabalho"
mkdir -p "$trabalho"
# A script that starts servers defines parar_servidores before the work begins.
ao_sair() {
    if declare -F parar_servidores >/dev/null; then parar_servidores; fi
    rm -rf "$trabalho"
}
trap ao_sair EXIT
cd "$trabalho" || exit 1

# medir <name> <command...>: adds a line "seconds peak-KiB" to <name>.medida
medir() {
    local rotulo=$1
    shift
    /usr/bin/time -a -f '%e %M' -o "$rotulo.medida" "$@"
}

# The fastest run and the highest peak of one side: "seconds peak-KiB".
melhor() { sort -n "$1" | awk 'NR == 1 { s = $1 } $2 > kb { kb = $2 } END { print s, kb }'; }

# usar_servidores: the script's MariaDB ($banco) and nginx ($web) live in its work folder and
# are stopped at the end, also when the run is interrupted.
usar_servidores() {
    banco="$trabalho/banco"
    web="$trabalho/web"
    parar_servidores() {
        "$raiz/scripts/nginx-teste" stop "$web" || true
        "$raiz/scripts/mariadb-teste" stop "$banco" || true
    }
    trap 'exit 130' INT TERM HUP
}

# iniciar_servidores: starts them on free ports; sets $porta_banco, $senha (the launcher's
# account) and $url, the download base.
iniciar_servidores() {
    "$raiz/scripts/mariadb-teste" start "$banco" >/dev/null
    porta_banco=$(cat "$banco/porta")
    senha=$(cat "$banco/senha")
    local porta_web
    porta_web=$("$raiz/scripts/porta-livre")
    "$raiz/scripts/nginx-teste" start "$web" "$porta_web"
    url="http://127.0.0.1:$porta_web/download/"
}

# publicar <MorvenaPublish options and files...>: publishes to the script's servers with
# $publicador, $web, $porta_banco and the publisher's account of $banco (the launcher's may
# only read); a failure shows the end of publicacao.log.
publicar() {
    "$publicador" --raiz "$web/raiz" --host 127.0.0.1 --porta "$porta_banco" \
        --banco tarvix1 --usuario publicador --senha "$(cat "$banco/senha-publicador")" \
        "$@" >>publicacao.log 2>&1 || {
        tail -n 5 publicacao.log >&2
        exit 1
    }
}

# iniciar_tela: an X server on a display number of this run's own, without a window manager, and
# a session bus with no notification server (a notification is refused at once); sets display and
# barramento for the launcher's environment. parar_tela ends both.
pid_xvfb='' pid_barramento=''
iniciar_tela() {
    display=":$((300 + $$ % 3000))"
    Xvfb "$display" -noreset -screen 0 1280x800x24 -nolisten tcp 2>/dev/null &
    pid_xvfb=$!
    for ((i = 0; i < 100; i++)); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
    xdpyinfo -display "$display" >/dev/null 2>&1 || { echo "o Xvfb não aceitou clientes em $display" >&2; exit 1; }
    { read -r barramento; read -r pid_barramento; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
}
parar_tela() {
    if [[ -n $pid_xvfb ]]; then kill "$pid_xvfb" 2>/dev/null || true; fi
    if [[ -n $pid_barramento ]]; then kill "$pid_barramento" 2>/dev/null || true; fi
}
