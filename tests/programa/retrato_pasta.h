#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace teste {

// Everything that stands in a folder tree, read without following a single link: for each
// entry its kind, permission bits, modification time, and the content's hash (files) or the
// link's target (links). Two portraits are equal when nothing in the tree changed.
class RetratoPasta {
public:
    explicit RetratoPasta(const QString& raiz);

    bool operator==(const RetratoPasta& outro) const { return entradas_ == outro.entradas_; }
    // What differs from `antes`, one line per entry, for a test's failure message.
    QString Diferencas(const RetratoPasta& antes) const;

private:
    void Ler(const QString& raiz, const QString& relativo);

    QMap<QString, QString> entradas_; // relative path -> description
};

} // namespace teste
