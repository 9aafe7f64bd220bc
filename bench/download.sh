#!/usr/bin/env bash
# Times BaixarArquivo (bench_download) against `curl -o` fetching the same file from the same
# local nginx, in one run: wall time and peak memory of each, and a check that both copies
# equal the original.
# Usage: bench/download.sh [build-dir, default build/release] [size in MB, default 500]
# REPETICOES=n (default 3) runs each timing n times, interleaved, and keeps the fastest.
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$raiz/build/release}")
mb=${2:-500}
ours="$build/bench/bench_download"
repeticoes=${REPETICOES:-3}

[[ -x $ours ]] || { echo "falta $ours: cmake --build $build --target bench_download" >&2; exit 1; }
command -v nginx >/dev/null || { echo "falta o nginx: apt-get install nginx-light" >&2; exit 1; }
/usr/bin/time -f '' true 2>/dev/null || { echo "falta o GNU time: apt-get install time" >&2; exit 1; }

trabalho="$build/bench-download"
rm -rf "$trabalho"
mkdir -p "$trabalho/www/download" "$trabalho/programa/Temp" "$trabalho/nginx"
cd "$trabalho"

nginx_pid=
parar_nginx() {
    if [[ -n $nginx_pid ]]; then
        kill "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
    fi
    rm -rf "$trabalho"
}
trap parar_nginx EXIT

porta=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >nginx/nginx.conf <<CONF
daemon off;
worker_processes 1;
user root;
pid $trabalho/nginx/nginx.pid;
error_log $trabalho/nginx/error.log;
events { worker_connections 64; }
http {
    access_log off;
    sendfile on;
    client_body_temp_path $trabalho/nginx/body;
    proxy_temp_path $trabalho/nginx/proxy;
    fastcgi_temp_path $trabalho/nginx/fastcgi;
    uwsgi_temp_path $trabalho/nginx/uwsgi;
    scgi_temp_path $trabalho/nginx/scgi;
    server {
        listen 127.0.0.1:$porta;
        root $trabalho/www;
    }
}
CONF

echo "gerando ${mb} MB em $trabalho ..." >&2
head -c "$((mb * 1024 * 1024))" /dev/urandom >www/download/arquivo.se
cat www/download/arquivo.se >/dev/null # both sides start from a warm page cache
# In the foreground, as our own child: stopped by its process id at the end.
nginx -p "$trabalho/nginx" -c "$trabalho/nginx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$porta/" && break; sleep 0.1; done

url="http://127.0.0.1:$porta/download/arquivo.se"
medir() {
    local nome=$1
    shift
    /usr/bin/time -a -f '%e %M' -o "$nome.medida" "$@"
}
for ((i = 0; i < repeticoes; i++)); do
    medir nosso "$ours" "http://127.0.0.1:$porta/download/" arquivo.se "$trabalho/programa/" arquivo.se
    medir curl curl -sS -o curl.se "$url"
done
cmp www/download/arquivo.se programa/Temp/arquivo.se
cmp www/download/arquivo.se curl.se
echo "cópias conferidas: as duas iguais ao original" >&2

# The fastest run and the highest peak of each side.
melhor() { sort -n "$1" | awk 'NR == 1 { s = $1 } $2 > kb { kb = $2 } END { print s, kb }'; }
read -r s_nosso kb_nosso < <(melhor nosso.medida)
read -r s_curl kb_curl < <(melhor curl.medida)
printf '%s MB, melhor de %s\n' "$mb" "$repeticoes"
echo "               nosso s   curl s   razão  pico MB n  pico MB c   MB/s n   MB/s c"
awk -v a="$s_nosso" -v b="$s_curl" -v ka="$kb_nosso" -v kb="$kb_curl" -v mb="$mb" \
    'BEGIN { printf "BaixarArquivo %8.2f %8.2f %7.2f %10.1f %10.1f %8.0f %8.0f\n",
             a, b, (b > 0 ? a / b : 0), ka / 1024, kb / 1024,
             (a > 0 ? mb / a : 0), (b > 0 ? mb / b : 0) }'
