#include "app/sequencia_inicial.h"

#include "platform/plataforma.h"
#include "update/janela_atualizacao.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

const QString kServidor = QStringLiteral("MorvenaServer.exe");
const QString kCliente = QStringLiteral("MorvenaClient.exe");

void AtualizarSemFalhar(const PassoAtualizacao& atualizar) {
    // Whatever goes wrong in the update, the product must still start.
    try {
        if (atualizar)
            atualizar();
    } catch (...) {
    }
}

} // namespace

QString PastaTrabalho(const QString& pastaPrograma) {
    return pastaPrograma + QStringLiteral("Temp");
}

void LimparTemp(const QString& pastaPrograma) {
    const QDir pasta(PastaTrabalho(pastaPrograma));
    const QStringList nomes =
        pasta.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& nome : nomes)
        QFile::remove(pasta.filePath(nome));
}

void ExecutarSequenciaInicial(JanelaAtualizacao& janela, const QString& pastaPrograma,
                              const PassoAtualizacao& atualizar) {
    janela.DefinirTextoDownload(QString());
    janela.DefinirTextoDownload(QStringLiteral("Verificando a conexão com a internet..."));
    janela.Bombear();

    AtualizarSemFalhar(atualizar);

    if (!plataforma::ProcessoAtivo(kServidor))
        plataforma::AbrirPeloShell(pastaPrograma + kServidor);
    plataforma::AbrirPeloShell(pastaPrograma + kCliente);

    LimparTemp(pastaPrograma);
    QDir().rmdir(PastaTrabalho(pastaPrograma));
    // Queued: the event loop ends once the window's handler has returned, and the window
    // refuses to close while the sequence is still running.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}
