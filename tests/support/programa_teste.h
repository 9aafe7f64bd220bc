#pragma once

#include "tests/support/arquivos.h"
#include "tests/support/janela_falsa.h"
#include "tests/support/pasta_temporaria.h"
#include "update/linha_versao.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace teste {

// A row with these names, as the installation reads it (no id, no versao).
inline LinhaVersao Nomes(const QString& arquivo, const QString& path, const QString& diretorio) {
    return {std::nullopt, arquivo, QString(), path, diretorio};
}

// Contents the installation tests put in their files: an old one, and two of some size.
inline const QByteArray kAntigo = "conteúdo antigo";
inline const QByteArray kA = DadosDeExemplo(70000, 1);
inline const QByteArray kB = DadosDeExemplo(5000, 2);

// A program folder "programa/" with its work folder "Temp/", inside a temporary folder that
// shows whatever lands outside the program folder. The window is the recording fake.
class ProgramaTemporario : public PastaTemporaria {
protected:
    void SetUp() override;

    // Puts `conteudo`, compressed, where the download leaves the file of base name `base`.
    void Baixado(const QString& base, const QByteArray& conteudo);
    // Writes `conteudo` at `relativo` under the program folder.
    void Existente(const QString& relativo, const QByteArray& conteudo);
    // Every file and folder under the temporary folder: the relative path and the content
    // ("<pasta>" for a folder).
    QMap<QString, QByteArray> Foto() const;
    // The lines of the window's record that start with `prefixo`.
    QStringList Registro(const QString& prefixo) const;

    QString raiz;
    QString programa; // ends in '/'
    JanelaFalsa janela;
};

} // namespace teste
