/*
 * Keeps the count of consecutive failed update runs, with the last reason, as a two-line file in
 * the program folder. ContarFalhasSeguidas wraps a step: ExecutarPasso turns a throw into a
 * message, then Contar reads the count, adds one or resets it, writes it back and calls Avisar
 * every kFalhasParaAvisar failures. The public reader and writer wrap Ler and Gravar so no
 * exception escapes them.
 */
#include "app/falhas_seguidas.h"

#include "base/fluxo_arquivo.h"
#include "base/log.h"
#include "platform/arquivos.h"
#include "update/pasta_programa.h"

#include <QDir>
#include <QFile>

#include <exception>

namespace {

const QString kNotificacao = QStringLiteral("MorvenaFalhaAtualizacao");
const QString kTitulo = QStringLiteral("Não foi possível atualizar o Morvena");
// The count and a reason of one line: anything longer is not a file this launcher wrote.
constexpr qint64 kMaxBytes = 64 * 1024;

// Anything unreadable gives {0, empty}: an entry that is not a plain file, a file that won't open,
// more than kMaxBytes, or a first line that isn't a non-negative integer.
FalhasSeguidas Ler(const QString& caminho) {
    if (plataforma::TipoSemSeguir(caminho) != plataforma::TipoEntrada::Arquivo)
        return {};
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly))
        return {};
    // Reading one byte past the limit tells an oversized file apart from one of exactly kMaxBytes.
    const QByteArray conteudo = arquivo.read(kMaxBytes + 1);
    if (conteudo.size() > kMaxBytes)
        return {};
    // With no newline, indexOf gives -1, left(-1) keeps everything and the reason is empty: "3"
    // reads as {3, ""}, and "2\nsem rede\n" reads as {2, "sem rede"} once trimmed.
    const qsizetype quebra = conteudo.indexOf('\n');
    bool valido = false;
    const int vezes = conteudo.left(quebra).trimmed().toInt(&valido);
    if (!valido || vezes < 0)
        return {};
    return {vezes, quebra < 0
                       ? QString()
                       : base::NumaLinha(QString::fromUtf8(conteudo.mid(quebra + 1))).trimmed()};
}

void Gravar(const QString& caminho, const FalhasSeguidas& falhas) {
    const plataforma::TipoEntrada tipo = plataforma::TipoSemSeguir(caminho);
    // A folder or other non-file entry in the way is set aside to CaminhoIlegivel's path before
    // the file is removed or written.
    if (tipo == plataforma::TipoEntrada::Pasta || tipo == plataforma::TipoEntrada::Outra)
        plataforma::Afastar(caminho, CaminhoIlegivel(caminho));
    // Zero is stored as no file at all, which Ler reads back as zero.
    if (falhas.vezes == 0) {
        plataforma::RemoverSemSeguir(caminho);
        return;
    }
    base::GravadorAtomico gravador(caminho);
    gravador.Gravar(QByteArray::number(falhas.vezes) + '\n' + falhas.motivo.toUtf8() + '\n');
    gravador.Confirmar();
}

// A thrown exception becomes its what() text, anything else a fixed message, so a throwing step
// counts the same as one that returned a failure.
std::optional<QString> ExecutarPasso(const PassoComDesfecho& passo, const QString& pasta) {
    try {
        return passo(pasta);
    } catch (const std::exception& erro) {
        return QString::fromUtf8(erro.what());
    } catch (...) {
        return QStringLiteral("Falha desconhecida");
    }
}

void Avisar(const Notificar& notificar, const QString& pastaPrograma,
            const FalhasSeguidas& falhas) {
    const QString corpo =
        QStringLiteral("%1 (detalhes em %2)")
            .arg(falhas.motivo, QDir::toNativeSeparators(CaminhoLog(pastaPrograma)));
    qCInfo(logExecucao).noquote() << "aviso de falhas seguidas enviado:" << corpo;
    if (notificar)
        notificar(kNotificacao, kTitulo, corpo);
}

void Contar(const QString& pastaPrograma, const std::optional<QString>& falha,
            const Notificar& notificar) {
    if (!falha) {
        GravarFalhasSeguidas(pastaPrograma, {});
        return;
    }
    const FalhasSeguidas falhas{LerFalhasSeguidas(pastaPrograma).vezes + 1,
                                base::NumaLinha(*falha).trimmed()};
    qCWarning(logExecucao).noquote()
        << QStringLiteral("a atualização falhou (%1ª execução seguida): %2")
               .arg(falhas.vezes)
               .arg(falhas.motivo);
    GravarFalhasSeguidas(pastaPrograma, falhas);
    // E.g. a stored 2 plus this failure makes 3; 3 % 3 == 0 notifies, and so do 6 and 9, while 4
    // and 5 do not.
    if (falhas.vezes % kFalhasParaAvisar == 0)
        Avisar(notificar, pastaPrograma, falhas);
}

} // namespace

FalhasSeguidas LerFalhasSeguidas(const QString& pastaPrograma) noexcept {
    try {
        return Ler(CaminhoFalhasSeguidas(pastaPrograma));
    } catch (...) {
        return {};
    }
}

bool GravarFalhasSeguidas(const QString& pastaPrograma, const FalhasSeguidas& falhas) noexcept {
    try {
        Gravar(CaminhoFalhasSeguidas(pastaPrograma), falhas);
        return true;
    } catch (...) {
        return false;
    }
}

PassoAtualizacao ContarFalhasSeguidas(PassoComDesfecho passo, Notificar notificar) {
    return [passo = std::move(passo), notificar = std::move(notificar)](const QString& pasta) {
        const std::optional<QString> falha = ExecutarPasso(passo, pasta);
        try {
            Contar(pasta, falha, notificar);
        } catch (...) {
            // Telling the user is a courtesy: the product still starts.
        }
    };
}
