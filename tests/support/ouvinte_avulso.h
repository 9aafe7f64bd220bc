#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace teste {

// The standalone notification server (ouvinte_notificacoes, see ouvinte_main.cpp) as a process
// on the bus at `enderecoBarramento`, for the life of this object, recording every notification
// in a file of its own. Throws std::runtime_error when it does not become ready.
class OuvinteAvulso {
public:
    explicit OuvinteAvulso(const QString& enderecoBarramento);
    ~OuvinteAvulso();
    OuvinteAvulso(const OuvinteAvulso&) = delete;
    OuvinteAvulso& operator=(const OuvinteAvulso&) = delete;

    // The file it records in: "<replaces_id>\t<title>\t<body>\n" per notification shown.
    QString Arquivo() const;
    // The file's lines, one per notification shown.
    QStringList Notificacoes() const;

private:
    QTemporaryDir pasta_;
    QProcess processo_;
};

} // namespace teste
