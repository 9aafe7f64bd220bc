// ouvinte_notificacoes <arquivo>: the notification server of the whole-program tests. Owns
// org.freedesktop.Notifications on the session bus named by DBUS_SESSION_BUS_ADDRESS and appends
// one line per notification to <arquivo>: "<replaces_id>\t<summary>\t<body>", with a tab,
// newline or backslash inside a text written as \t, \n or \\. Prints "pronto" once the name is
// taken, so that a test knows when to start the program under test; runs until killed.
#include "tests/support/servidor_notificacoes.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>

namespace {

QString Escapar(QString texto) {
    return texto.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\t', QStringLiteral("\\t"))
        .replace(u'\n', QStringLiteral("\\n"));
}

QByteArray Linha(const teste::NotificacaoRecebida& recebida) {
    return (QString::number(recebida.substitui) + u'\t' + Escapar(recebida.titulo) + u'\t' +
            Escapar(recebida.corpo) + u'\n')
        .toUtf8();
}

// Opened per line, so that every line is on disk before the reply, however the helper ends.
void Acrescentar(const QString& caminho, const QByteArray& linha) {
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Append) || arquivo.write(linha) < 0)
        std::fprintf(stderr, "ouvinte_notificacoes: não foi possível escrever em %s\n",
                     qPrintable(caminho));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication aplicacao(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "uso: ouvinte_notificacoes <arquivo>\n");
        return 2;
    }
    const QString arquivo = QString::fromLocal8Bit(argv[1]);
    const QDBusConnection barramento = QDBusConnection::sessionBus();
    if (!barramento.isConnected()) {
        std::fprintf(stderr, "ouvinte_notificacoes: sem barramento de sessão: %s\n",
                     qPrintable(barramento.lastError().message()));
        return 1;
    }
    try {
        teste::ServidorNotificacoes ouvinte(barramento);
        ouvinte.AoReceber([&arquivo](const teste::NotificacaoRecebida& recebida) {
            Acrescentar(arquivo, Linha(recebida));
        });
        std::printf("pronto\n");
        std::fflush(stdout);
        return aplicacao.exec();
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "ouvinte_notificacoes: %s\n", erro.what());
        return 1;
    }
}
