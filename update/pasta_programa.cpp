/*
 * Derives the names and paths the updater uses inside the program folder from a row's file, path
 * and directory names, and creates a row's destination folder. The paths are built by plain
 * concatenation with no separator added, so they lie inside pastaPrograma only when it ends with
 * one: "C:/P/" plus "Temp" gives "C:/P/Temp". Directory names from rows must pass
 * NomeSimplesSeguro before they become paths. PastaDestino returns only for an entry that is a
 * real folder, never for a link.
 */
#include "update/pasta_programa.h"

#include "base/erros.h"
#include "platform/arquivos.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

const QString kAplicacao = QStringLiteral("Aplicacao");
const QString kExtensaoBaixado = QStringLiteral(".se");

std::u16string_view Utf16(const QString& texto) {
    // The view borrows the QString's buffer, so it is valid only during the call it is passed to.
    return {reinterpret_cast<const char16_t*>(texto.utf16()), static_cast<size_t>(texto.size())};
}

qsizetype UltimoSeparador(const QString& texto) {
    // Both separators count, and the result is -1 when there is neither, so a dot anywhere in a
    // plain name comes after it.
    return std::max(texto.lastIndexOf(u'/'), texto.lastIndexOf(u'\\'));
}

// Rows come from a database we do not control: a name that could climb out of the program
// folder is refused outright.
void ExigirNomeSimples(const QString& nome, const QString& campo) {
    if (!NomeSimplesSeguro(nome))
        throw Erro(QStringLiteral("O %1 \"%2\" sairia da pasta do programa").arg(campo, nome));
}

// Something that appeared there meanwhile is left for ExigirPastaReal to judge.
void CriarPasta(const QString& pasta) {
    std::error_code erro;
    // The error_code overload reports failure instead of throwing. "Already exists" is not an
    // error here.
    std::filesystem::create_directory(QFile::encodeName(pasta).toStdString(), erro);
    if (erro && erro != std::errc::file_exists)
        throw ErroArquivo(QStringLiteral("Falha ao criar a pasta \"%1\": %2")
                              .arg(pasta, QString::fromLocal8Bit(erro.message())),
                          QFileDevice::OpenError);
}

// A link in the program folder may point anywhere: nothing is written through it.
void ExigirPastaReal(const QString& pasta) {
    switch (plataforma::TipoSemSeguir(pasta)) {
    case plataforma::TipoEntrada::Pasta:
        return;
    case plataforma::TipoEntrada::Link:
        throw ErroArquivo(
            QStringLiteral("A pasta \"%1\" é um link: nada é instalado através dele").arg(pasta));
    default:
        throw ErroArquivo(
            QStringLiteral("A pasta \"%1\" não pôde ser criada: já existe algo com esse nome")
                .arg(pasta));
    }
}

} // namespace

RecusaNome AvaliarNome(const QString& nome) {
    return AvaliarNome(Utf16(nome));
}

bool NomeSimplesSeguro(const QString& nome) {
    return AvaliarNome(nome) == RecusaNome::Nenhuma;
}

bool NomesInstalaveis(const QString& arquivo, const QString& path, const QString& diretorio) {
    // The installed name is arquivo with the extension of path appended. For example, "jogo" with
    // "x/jogo.exe" checks "jogo.exe" as well as "jogo".
    return NomeSimplesSeguro(arquivo) && NomeSimplesSeguro(arquivo + ExtensaoPath(path)) &&
           NomeSimplesSeguro(diretorio);
}

QString NomeBase(const QString& arquivo) {
    const qsizetype ponto = arquivo.lastIndexOf(u'.');
    // A dot counts only after the last separator. For example, "dados.bin" gives "dados",
    // "c.tar.gz" gives "c.tar", and "a.b/c" is kept whole.
    return ponto > UltimoSeparador(arquivo) ? arquivo.left(ponto) : arquivo;
}

QString ExtensaoPath(const QString& path) {
    const qsizetype ponto = path.lastIndexOf(u'.');
    // The dot is kept, so "x/jogo.exe" gives ".exe", while "pasta.v2/jogo" gives an empty
    // extension.
    return ponto > UltimoSeparador(path) ? path.mid(ponto) : QString();
}

bool NomeExecutavel(const QString& nomeInstalado) {
    return nomeInstalado.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive);
}

QString NomeBaixado(const QString& arquivo) {
    // The extension is replaced, not appended: "jogo.exe" is downloaded as "jogo.se".
    return NomeBase(arquivo) + kExtensaoBaixado;
}

QString SufixoUrlBaixado(const QString& diretorio, const QString& arquivo) {
    // '/' is always used here, since this is the part of a URL, not a local path.
    return diretorio + u'/' + NomeBaixado(arquivo);
}

QString PastaTrabalho(const QString& pastaPrograma) {
    return pastaPrograma + QStringLiteral("Temp");
}

QString CaminhoNaPastaTrabalho(const QString& pastaPrograma, const QString& nome) {
    return PastaTrabalho(pastaPrograma) + u'/' + nome;
}

QString CaminhoBaixado(const QString& pastaPrograma, const QString& arquivo) {
    return CaminhoNaPastaTrabalho(pastaPrograma, NomeBaixado(arquivo));
}

QString CaminhoAplicadas(const QString& pastaPrograma) {
    return pastaPrograma + QStringLiteral("update.se");
}

QString CaminhoIntermediario(const QString& pastaPrograma) {
    return pastaPrograma + QStringLiteral("update.cds");
}

QString CaminhoFalhas(const QString& pastaPrograma) {
    return pastaPrograma + QStringLiteral("update.falhas");
}

QString CaminhoTrava(const QString& pastaPrograma) {
    return pastaPrograma + QStringLiteral("update.lock");
}

QString CaminhoLog(const QString& pastaPrograma) {
    return pastaPrograma + QStringLiteral("MorvenaLauncher.log");
}

QString CaminhoLogAnterior(const QString& pastaPrograma) {
    return CaminhoLog(pastaPrograma) + QStringLiteral(".1");
}

QString CaminhoFalhasSeguidas(const QString& pastaPrograma) {
    return pastaPrograma + QStringLiteral("update.falhas_seguidas");
}

QString CaminhoIlegivel(const QString& caminho) {
    return caminho + QStringLiteral(".ilegivel");
}

QString PastaDestino(const QString& pastaPrograma, const QString& diretorio) {
    // This directory means the program folder itself, so the prefix is empty and nothing is
    // checked or created.
    if (diretorio == kAplicacao)
        return {};
    ExigirNomeSimples(diretorio, QStringLiteral("diretorio"));
    const QString pasta = pastaPrograma + diretorio;
    // A folder is created only when there is no entry at all. A link or a file under that name
    // goes on to ExigirPastaReal, which refuses it.
    if (plataforma::TipoSemSeguir(pasta) == plataforma::TipoEntrada::Nenhuma)
        CriarPasta(pasta);
    ExigirPastaReal(pasta);
    // The result is a prefix relative to the program folder, ending in '/'.
    return diretorio + u'/';
}

QString PastaExtracao(const QString& pastaPrograma, const QString& diretorio) {
    // Unlike PastaDestino, this does no checks and adds no trailing separator.
    return diretorio == kAplicacao ? pastaPrograma : pastaPrograma + diretorio;
}
