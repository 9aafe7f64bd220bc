#include "publish/publicacao_nomes.h"

#include "publish/publicacao_erro.h"
#include "update/instalacao.h"

#include <QStringList>

namespace {

const QString kCaracteresProibidos = QStringLiteral("/\\:<>\"|?*");

// Windows opens a device for these names, whatever extension follows.
bool NomeDeDispositivo(const QString& nome) {
    static const QStringList dispositivos{
        "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
        "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    return dispositivos.contains(nome.section(u'.', 0, 0).trimmed(), Qt::CaseInsensitive);
}

bool TemCaractereProibido(const QString& nome) {
    for (const QChar c : nome) {
        if (c.unicode() < 0x20 || kCaracteresProibidos.contains(c))
            return true;
    }
    return false;
}

NomesPublicados Validar(NomesPublicados nomes, const QString& nome) {
    if (NomeBase(nomes.arquivo).isEmpty())
        throw ErroPublicacao(
            QStringLiteral("\"%1\": não há nome antes da extensão para o arquivo de download")
                .arg(nome));
    if (nomes.arquivo.size() > kTamanhoMaximoArquivo)
        throw ErroPublicacao(QStringLiteral("\"%1\": o arquivo \"%2\" passa de %3 caracteres")
                                 .arg(nome, nomes.arquivo)
                                 .arg(kTamanhoMaximoArquivo));
    return nomes;
}

} // namespace

QString NomesPublicados::NomeInstalado() const {
    return arquivo + ExtensaoPath(path);
}

QString NomesPublicados::NomeDownload() const {
    return NomeBase(arquivo) + QStringLiteral(".se");
}

bool DiretorioConhecido(const QString& diretorio) {
    static const QStringList conhecidos{QStringLiteral("Aplicacao"), QStringLiteral("SchemasNFe")};
    return conhecidos.contains(diretorio); // the launcher compares them exactly
}

void ExigirNomeSeguro(const QString& nome) {
    if (nome.isEmpty() || nome == u"." || nome == u"..")
        throw ErroPublicacao(
            QStringLiteral("\"%1\": nome que sairia da pasta de instalação").arg(nome));
    if (TemCaractereProibido(nome))
        throw ErroPublicacao(QStringLiteral("\"%1\": o nome tem separador, unidade ou caractere "
                                            "que o Windows não aceita")
                                 .arg(nome));
    if (NomeDeDispositivo(nome))
        throw ErroPublicacao(
            QStringLiteral("\"%1\": o Windows reserva esse nome para um dispositivo").arg(nome));
    if (nome.endsWith(u'.') || nome.endsWith(u' '))
        throw ErroPublicacao(
            QStringLiteral("\"%1\": o Windows não aceita nome terminado em ponto ou espaço")
                .arg(nome));
}

NomesPublicados NomesDoArquivo(const QString& nome) {
    ExigirNomeSeguro(nome);
    const qsizetype ponto = nome.lastIndexOf(u'.');
    const QString semExtensao = ponto < 0 ? nome : nome.left(ponto);
    // The launcher downloads NomeBase(arquivo): a second dot in arquivo would be cut again,
    // and "Modulo.v1.dll" and "Modulo.v2.dll" would both come from "Modulo.se".
    if (semExtensao.contains(u'.'))
        return Validar({nome, QString()}, nome);
    return Validar({semExtensao, nome}, nome);
}

NomesPublicados NomesDaPasta(const QString& nome) {
    ExigirNomeSeguro(nome);
    return Validar({nome, nome + QStringLiteral(".zip")}, nome);
}
