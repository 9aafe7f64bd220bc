/*
 * Turns a publisher's file or folder name into the arquivo and path of a versao row, refusing
 * names the launcher would refuse or the table could not hold. Every name first passes
 * ExigirNomeSeguro, which applies the launcher's own AvaliarNome, and Validar then checks the
 * arquivo it yields. NomeInstalado and NomeDownload give the launcher-side names that the conflict
 * checks compare.
 */
#include "publish/publicacao_nomes.h"

#include "base/erros.h"
#include "update/pasta_programa.h"

#include <QStringList>

namespace {

// A control character would garble the message, and a NUL would end it.
QString Visivel(const QString& nome) {
    QString visivel;
    for (const QChar c : nome) {
        // A tab (0x09) becomes "\x09" and DEL becomes "\x7f", two lowercase hex digits padded with
        // a zero.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            visivel += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            visivel += c;
    }
    return visivel;
}

NomesPublicados Validar(NomesPublicados nomes, const QString& nome) {
    // Refuses an arquivo of which the launcher's NomeBase keeps nothing.
    if (NomeBase(nomes.arquivo).isEmpty())
        throw Erro(
            QStringLiteral("\"%1\": não há nome antes da extensão para o arquivo de download")
                .arg(nome));
    // Only arquivo is checked against its column's 100 characters here.
    if (nomes.arquivo.size() > kTamanhoMaximoArquivo)
        throw Erro(QStringLiteral("\"%1\": o arquivo \"%2\" passa de %3 caracteres")
                       .arg(nome, nomes.arquivo)
                       .arg(kTamanhoMaximoArquivo));
    return nomes;
}

} // namespace

QString NomesPublicados::NomeInstalado() const {
    return arquivo + ExtensaoPath(path);
}

QString NomesPublicados::NomeDownload() const {
    return NomeBaixado(arquivo);
}

bool DiretorioConhecido(const QString& diretorio) {
    static const QStringList conhecidos{QStringLiteral("Aplicacao"), QStringLiteral("SchemasNFe")};
    return conhecidos.contains(diretorio); // the launcher compares them exactly
}

void ExigirNomeSeguro(const QString& nome) {
    const QString visivel = Visivel(nome);
    // Each RecusaNome value has its own message; Nenhuma is the only one that returns.
    switch (AvaliarNome(nome)) {
    case RecusaNome::Nenhuma:
        return;
    case RecusaNome::Vazio:
        throw Erro(QStringLiteral("\"%1\": nome que sairia da pasta de instalação").arg(visivel));
    case RecusaNome::Caractere:
        throw Erro(QStringLiteral("\"%1\": o nome tem separador, unidade ou caractere "
                                  "que o Windows não aceita")
                       .arg(visivel));
    case RecusaNome::Dispositivo:
        throw Erro(
            QStringLiteral("\"%1\": o Windows reserva esse nome para um dispositivo").arg(visivel));
    case RecusaNome::PontoOuEspacoFinal:
        throw Erro(QStringLiteral("\"%1\": o Windows não aceita nome terminado em ponto ou espaço")
                       .arg(visivel));
    }
}

NomesPublicados NomesDoArquivo(const QString& nome) {
    ExigirNomeSeguro(nome);
    // "Financeiro.exe" gives {"Financeiro", "Financeiro.exe"}; "LEIAME" has no dot, so semExtensao
    // is the whole name and it gives {"LEIAME", "LEIAME"}.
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
    // "Relatorios" gives {"Relatorios", "Relatorios.zip"}.
    return Validar({nome, nome + QStringLiteral(".zip")}, nome);
}
