#!/usr/bin/env bash
# scripts/verificar-camadas on a small tree of its own: each include that breaks a layer's rule
# is reported with its file and line and fails the check; what the rules allow passes.
# Usage: tests/scripts/verificar_camadas.sh <path of scripts/verificar-camadas>
set -euo pipefail

verificar=$(realpath "${1:?uso: $0 <scripts/verificar-camadas>}")
arvore=$(mktemp -d)
trap 'rm -rf "$arvore"' EXIT

# file|line as written|verdict: "falha" when the check must report that line.
casos=(
    # Qt Widgets, under every name it has, only in ui/ and app/.
    "update/atualizacao.cpp|#include <QWidget>|falha"
    "update/atualizacao.cpp|#include <qmessagebox.h>|falha"
    "update/atualizacao.cpp|#include <QtWidgets>|falha"
    "codec/codec.h|#include <QtWidgets/QLabel>|falha"
    "platform/plataforma_linux.cpp|#include <QApplication>|falha"
    "publish/main.cpp|  #  include \"QDialog\" // a comment|falha"
    "base/erros.h|#include <QSvgWidget>|falha"
    "ui/uMain.cpp|#include <QWidget>|ok"
    "ui/uMain.cpp|#include <QtWidgets/QProgressBar>|ok"
    "app/main.cpp|#include <QMessageBox>|ok"
    # QtCore, and QtGui's header of a name QtWidgets also installs, are not widgets.
    "update/atualizacao.cpp|#include <QString>|ok"
    "update/atualizacao.cpp|#include <qaction.h>|ok"
    "update/atualizacao.cpp|// #include <QWidget>|ok"
    # The C libraries only in update/; the others reach them through it.
    "update/banco_dados.cpp|#include <mysql.h>|ok"
    "update/banco_dados.cpp|#include <errmsg.h>|ok"
    "update/download.cpp|#include <curl/curl.h>|ok"
    "update/zip_arquivo_p.h|#include <zip.h>|ok"
    "publish/tabela.cpp|#include \"update/banco_dados.h\"|ok"
    "publish/pasta.cpp|#include \"update/zip_gravacao.h\"|ok"
    "publish/tabela.cpp|#include <mysql.h>|falha"
    "publish/pasta.cpp|#include <zip.h>|falha"
    "app/main.cpp|#include <mariadb/mysql.h>|falha"
    "platform/espera_socket_linux.cpp|#include <mysqld_error.h>|falha"
    "ui/uMain.cpp|#include <curl/curl.h>|falha"
    "codec/fluxo.cpp|#include <zipconf.h>|falha"
    "update/minisign.cpp|#include <sodium.h>|ok"
    "publish/assinatura.cpp|#include \"update/minisign.h\"|ok"
    "publish/assinatura.cpp|#include <sodium.h>|falha"
    "app/main.cpp|#include <sodium/crypto_sign.h>|falha"
    "base/erros.cpp|#include <sodium.h>|falha"
    "update/autoridades_tls.cpp|#include <openssl/x509.h>|ok"
    "publish/assinatura.cpp|#include <openssl/evp.h>|falha"
    "platform/espera_socket_linux.cpp|#include <sys/socket.h>|ok"
    # The Windows core cross-builds without Qt; its adapter beside it is Qt's side.
    "platform/windows/arquivos_win.cpp|#include <QString>|falha"
    "platform/windows/bandeja_win.h|#include <QtCore/QString>|falha"
    "platform/windows/arquivos_win.cpp|#include <windows.h>|ok"
    "platform/windows/arquivos_win.cpp|#include \"platform/nome_portavel.h\"|ok"
    "platform/arquivos_windows.cpp|#include <QString>|ok"
    # A layer includes its own headers and those of the layers below it, never one above;
    # ui/ reaches update/ only through the window's two headers.
    "update/instalacao.cpp|#include \"update/download_url_p.h\"|ok"
    "codec/codec_se.cpp|#include \"base/erros.h\"|ok"
    "app/main.cpp|#include \"ui/uMain.h\"|ok"
    "ui/uMain.cpp|#include \"update/janela_atualizacao.h\"|ok"
    "ui/uMain.cpp|#include \"update/atualizacao.h\"|falha"
    "codec/codec_se.cpp|#include \"update/download.h\"|falha"
    "platform/arquivos_linux.cpp|#include \"base/erros.h\"|falha"
    "update/instalacao.cpp|#include \"app/sequencia_inicial.h\"|falha"
    "app/main.cpp|#include \"codec/codec_se.h\"|falha"
    "app/main.cpp|#include \"base/log.h\"|ok"
    "publish/lote.cpp|#include \"ui/uMain.h\"|falha"
    # An internal header ("_p.h") stays in its layer.
    "publish/pasta.cpp|#include \"update/zip_arquivo_p.h\"|falha"
    "tests/update/test_download_url.cpp|#include \"update/download_url_p.h\"|ok"
    # The tests and the benchmarks may include anything; so may what git ignores.
    "tests/ui/test_uMain.cpp|#include <QWidget>|ok"
    "tests/support/construtor_zip.cpp|#include <zip.h>|ok"
    "bench/linhas_bench.cpp|#include <mysql.h>|ok"
    "build/ui/moc_uMain.cpp|#include <QWidget>|ok"
)

# escrever <tree> <verdicts to keep>: writes the cases into <tree> and prints, for each one
# kept that must be reported, "<file>:<line>: <include>".
escrever() {
    local raiz=$1 manter=$2 caso arquivo linha veredito
    mkdir -p "$raiz"
    git -C "$raiz" init -q
    echo "build/" >"$raiz/.gitignore"
    for caso in "${casos[@]}"; do
        IFS='|' read -r arquivo linha veredito <<<"$caso"
        [[ $veredito =~ ^($manter)$ ]] || continue
        mkdir -p "$raiz/$(dirname "$arquivo")"
        printf '%s\n' "$linha" >>"$raiz/$arquivo"
        if [[ $veredito == falha ]]; then
            linha=${linha%% //*}
            echo "$arquivo:$(wc -l <"$raiz/$arquivo"): ${linha#"${linha%%#*}"}"
        fi
    done
}

falhou=0
esperado=$(escrever "$arvore/misturada" 'ok|falha' | sort)
if saida=$("$verificar" "$arvore/misturada" 2>/dev/null); then
    echo "FALHA: a árvore com includes fora da camada passou" >&2
    falhou=1
fi
# The rule's name, in parentheses at the end, is for the reader.
if ! diff <(echo "$esperado") <(awk '{ sub(/ \([^)]*\)$/, ""); print }' <<<"$saida" | sort); then
    echo "FALHA: as linhas apontadas (>) diferem das esperadas (<)" >&2
    falhou=1
fi

escrever "$arvore/permitida" ok >/dev/null
if ! saida=$("$verificar" "$arvore/permitida" 2>&1) || [ -n "$saida" ]; then
    echo "FALHA: a árvore só com includes permitidos não passou: $saida" >&2
    falhou=1
fi
exit "$falhou"
