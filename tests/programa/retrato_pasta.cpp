/*
 * Records a folder tree as a map from relative path to one line of text, using lstat on each entry
 * and recursing from the root, whose key is the empty string. Links are described by their target
 * and never followed. Each line holds the octal permission bits, the modification time down to the
 * nanosecond, and a kind-specific part: the SHA-256 of a file, a link's target, or only "pasta"
 * for a folder.
 */
#include "tests/programa/retrato_pasta.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace teste {
namespace {

QString Hash(const QString& caminho) {
    QFile arquivo(caminho);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // An unreadable file yields a fixed word instead of throwing, so it still has an entry.
    if (!arquivo.open(QIODevice::ReadOnly) || !hash.addData(&arquivo))
        return QStringLiteral("ilegível");
    return QString::fromLatin1(hash.result().toHex());
}

QString Alvo(const QByteArray& caminho) {
    QByteArray alvo(4096, '\0');
    // readlink does not add a terminator; left(lidos) keeps exactly the bytes returned, and any
    // target longer than 4096 bytes is cut.
    const ssize_t lidos = ::readlink(caminho.constData(), alvo.data(), alvo.size());
    return lidos < 0 ? QStringLiteral("?") : QFile::decodeName(alvo.left(lidos));
}

} // namespace

RetratoPasta::RetratoPasta(const QString& raiz) {
    Ler(raiz, QString());
}

void RetratoPasta::Ler(const QString& raiz, const QString& relativo) {
    const QString caminho = relativo.isEmpty() ? raiz : raiz + u'/' + relativo;
    const QByteArray nativo = QFile::encodeName(caminho);
    struct stat info {};
    // An entry that vanishes between listing and lstat aborts the whole portrait.
    if (::lstat(nativo.constData(), &info) != 0)
        throw std::runtime_error("lstat " + nativo.toStdString());
    // A mode of 0100644 masks to 0644 and prints as "modo 644 data 100.5 " for a time of 100 s
    // plus 5 ns.
    const QString comum = QStringLiteral("modo %1 data %2.%3 ")
                              .arg(info.st_mode & 07777, 0, 8)
                              .arg(info.st_mtim.tv_sec)
                              .arg(info.st_mtim.tv_nsec);
    if (S_ISLNK(info.st_mode)) {
        entradas_[relativo] = comum + QStringLiteral("link para ") + Alvo(nativo);
    } else if (S_ISREG(info.st_mode)) {
        entradas_[relativo] = comum + QStringLiteral("arquivo ") + Hash(caminho);
    } else if (S_ISDIR(info.st_mode)) {
        entradas_[relativo] = comum + QStringLiteral("pasta");
        const QStringList nomes = QDir(caminho).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& nome : nomes)
            Ler(raiz, relativo.isEmpty() ? nome : relativo + u'/' + nome);
    } else {
        entradas_[relativo] = comum + QStringLiteral("outra");
    }
}

QString RetratoPasta::Diferencas(const RetratoPasta& antes) const {
    QStringList linhas;
    for (auto it = antes.entradas_.cbegin(); it != antes.entradas_.cend(); ++it) {
        // An entry that exists only in the earlier portrait is reported as "(sumiu)".
        const QString agora = entradas_.value(it.key(), QStringLiteral("(sumiu)"));
        if (agora != it.value())
            linhas << QStringLiteral("%1: %2 -> %3").arg(it.key(), it.value(), agora);
    }
    for (auto it = entradas_.cbegin(); it != entradas_.cend(); ++it)
        if (!antes.entradas_.contains(it.key()))
            linhas << QStringLiteral("%1: (novo) %2").arg(it.key(), it.value());
    return linhas.join(u'\n');
}

} // namespace teste
