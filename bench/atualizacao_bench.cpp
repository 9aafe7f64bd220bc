#include "bench/janela_sem_tela.h"
#include "update/atualizacao.h"
#include "update/download.h"
#include "update/minisign.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <exception>
#include <optional>

// One whole update run (AtualizarArquivos) against the given publisher, so that
// atualizacao.sh can time it and measure its memory against curl, python3 and unzip. With the
// publisher's public keys, the run installs only what they signed, as a launcher built with them.
int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr,
                     "uso: %s <pasta do programa> <porta do banco> <senha> <url de download> "
                     "[chaves públicas]\n",
                     argv[0]);
        return 2;
    }
    QCoreApplication aplicacao(argc, argv);
    bool portaValida = false;
    const int porta = QString::fromLocal8Bit(argv[2]).toInt(&portaValida);
    if (!portaValida) {
        std::fprintf(stderr, "porta inválida: %s\n", argv[2]);
        return 2;
    }
    QString pasta = QString::fromLocal8Bit(argv[1]);
    if (!pasta.endsWith(u'/'))
        pasta += u'/';
    QString url = QString::fromLocal8Bit(argv[4]);
    if (!url.endsWith(u'/'))
        url += u'/';
    const ConfiguracaoBanco banco{QStringLiteral("127.0.0.1"),
                                  porta,
                                  QStringLiteral("tarvix1"),
                                  QStringLiteral("tarvix1"),
                                  QString::fromLocal8Bit(argv[3]),
                                  false,
                                  {}};

    JanelaSemTela janela;
    // The run reports a row that failed to install only by withholding the notification.
    bool notificou = false;
    try {
        ClienteHttp http(janela, url, pasta);
        AmbienteAtualizacao ambiente{
            janela, http, banco, pasta,
            [&notificou](const QString&, const QString&, const QString&) { notificou = true; }};
        if (argc == 6)
            ambiente.chaves = minisign::LerChavesPublicas(QString::fromLocal8Bit(argv[5]));
        AtualizarArquivos(ambiente);
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "%s\n", erro.what());
        return 1;
    }
    std::fprintf(stderr, "%d de %d linhas, %lld bombeamentos\n", janela.fArq, janela.fTotal,
                 static_cast<long long>(janela.bombeamentos));
    if (!notificou || janela.fArq != janela.fTotal || janela.avisos > 0) {
        std::fprintf(stderr, "nem todas as linhas foram instaladas\n");
        return 1;
    }
    return 0;
}
