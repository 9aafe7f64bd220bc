#pragma once

#include "tests/support/pasta_temporaria.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace teste {

// One run of the built MorvenaPublish.
struct ExecucaoPublish {
    int codigo = -1;
    QString saida;
    QString erros;
};

// Runs MorvenaPublish with `argumentos` after the options that point it at the test
// database, in the folder `pastaDeTrabalho` (the test's own when empty); a later --senha in
// `argumentos` wins over the right one.
ExecucaoPublish ExecutarPublish(const QStringList& argumentos, const QString& pastaDeTrabalho = {});

// Every row of versao as {arquivo, versao, path, diretorio}, in id order.
QList<QStringList> LinhasVersao();

// Every file under `pasta`, relative to it, sorted, with its content: shows anything written.
QList<std::pair<QString, QByteArray>> ConteudoDaArvore(const QString& pasta);

QString Sha256(const QByteArray& dados);

// A fresh table versao as the publisher creates it, a download root "raiz" and a folder
// "origem" for the files to publish.
class TestePublicacao : public PastaTemporaria {
protected:
    void SetUp() override;

    QString Raiz() const { return Caminho(QStringLiteral("raiz")); }
    QString Origem(const QString& nome) const { return Caminho(QStringLiteral("origem/") + nome); }
    QString Download(const QString& diretorio, const QString& nome) const {
        return Raiz() + QStringLiteral("/download/") + diretorio + u'/' + nome;
    }
    // Writes `conteudo` at Origem(nome), creating its folders.
    void CriarOrigem(const QString& nome, const QByteArray& conteudo) const;
    // Runs MorvenaPublish --raiz Raiz() --diretorio `diretorio` on the given Origem names,
    // passed as paths relative to the temporary folder, the process's working folder.
    ExecucaoPublish Publicar(const QString& diretorio, const QStringList& nomes,
                             const QStringList& extras = {}) const;
};

} // namespace teste
