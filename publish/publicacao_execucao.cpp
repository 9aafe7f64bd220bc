/*
 * Runs one publication end to end: it checks the request and each entry, reads the signing key,
 * opens the database, calls ReservarPublicacao and resolves name conflicts against the rows
 * already there. Only then does it zip folders into a temporary folder, stage each compressed .se
 * and optional signature in a LoteDeArquivos, and write the rows in a transaction around putting
 * the staged files in place. Entrada carries each entry from checking to preparation, and the ids
 * from ResolverConflitos line up with the entries by index. A throw before PorNoLugar leaves the
 * download folder untouched, because the lote's destructor removes what it staged.
 */
#include "publish/publicacao_execucao.h"

#include "base/erros.h"
#include "publish/publicacao_assinatura.h"
#include "publish/publicacao_conflitos.h"
#include "publish/publicacao_lote.h"
#include "publish/publicacao_nomes.h"
#include "publish/publicacao_pasta.h"
#include "publish/publicacao_versao.h"
#include "update/banco_dados.h"
#include "update/pasta_programa.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextStream>

#include <optional>

namespace {

// Files from this size on get a line when their work starts and another when it ends: level 9
// takes seconds on them, and a silent tool looks hung.
constexpr qint64 kTamanhoGrande = 8 * 1024 * 1024;

// One entry on its way from the command line to a row; when pasta is true, caminho is the folder
// and arquivos lists what goes into its zip.
struct Entrada {
    QString dado;    // as given, for the messages
    QString caminho; // absolute
    bool pasta = false;
    NomesPublicados nomes;
    QStringList arquivos; // of a folder, relative to it
};

// Numbers as the publisher reads them, whatever the machine's locale.
QString Decimal(double valor) {
    // Fixed to Brazilian Portuguese with one decimal: 12.5 prints as "12,5".
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(valor, 'f', 1);
}

QString Megabytes(qint64 bytes) {
    // Binary megabytes: 13107200 bytes / 1048576 = 12.5, shown as "12,5 MB".
    return Decimal(static_cast<double>(bytes) / (1024.0 * 1024.0)) + QStringLiteral(" MB");
}

// Cheap checks that need neither the entries nor the database; an empty versao passes, since each
// row then gets its content's hash.
void ConferirPedido(const PedidoPublicacao& pedido) {
    if (!DiretorioConhecido(pedido.diretorio))
        throw Erro(QStringLiteral("diretorio \"%1\" desconhecido: o launcher só "
                                  "instala \"Aplicacao\" e \"SchemasNFe\"")
                       .arg(pedido.diretorio));
    if (!QFileInfo(pedido.raiz).isDir())
        throw Erro(
            QStringLiteral("a raiz de download \"%1\" não é uma pasta existente").arg(pedido.raiz));
    if (pedido.versao.size() > kTamanhoMaximoTexto)
        throw Erro(QStringLiteral("a versão passa de %1 caracteres").arg(kTamanhoMaximoTexto));
    if (pedido.entradas.isEmpty())
        throw Erro(QStringLiteral("nenhum arquivo ou pasta para publicar"));
}

Entrada ConferirEntrada(const QString& caminho) {
    const QFileInfo info(caminho);
    if (!info.exists())
        throw Erro(QStringLiteral("\"%1\": arquivo ou pasta não encontrado").arg(caminho));
    // "Relatorios/" names the folder Relatorios; "pasta/.." and "/" name nothing publishable.
    const QString nome = QFileInfo(QDir::cleanPath(caminho)).fileName();
    if (info.isDir()) {
        NomesPublicados nomes = NomesDaPasta(nome);
        // Absolute: libzip reads the files only when the archive is closed.
        const QString pasta = info.absoluteFilePath();
        return {caminho, pasta, true, std::move(nomes), ArquivosDaPasta(pasta)};
    }
    // Refuses what exists but is neither a folder nor a readable regular file.
    if (!info.isFile() || !info.isReadable())
        throw Erro(QStringLiteral("\"%1\": não é um arquivo comum que se possa ler").arg(caminho));
    return {caminho, info.absoluteFilePath(), false, NomesDoArquivo(nome), {}};
}

// The file the launcher will install for `entrada`: the file itself or a new archive.
QString Conteudo(const Entrada& entrada, const QTemporaryDir& trabalho, qsizetype indice,
                 QTextStream& progresso) {
    if (!entrada.pasta)
        return entrada.caminho;
    progresso << QStringLiteral("  %1 arquivos em %2")
                     .arg(QString::number(entrada.arquivos.size()), entrada.nomes.path)
              << Qt::endl;
    // The entry's index makes the zip's name unique in the temporary folder, whatever the folder's
    // own name.
    const QString zip = trabalho.filePath(QString::number(indice) + QStringLiteral(".zip"));
    CriarZip(entrada.caminho, entrada.arquivos, zip);
    return zip;
}

LinhaVersaoNova Preparar(const PedidoPublicacao& pedido, const Entrada& entrada,
                         const QString& conteudo, const minisign::ChaveSecreta* chave,
                         LoteDeArquivos& lote, QTextStream& progresso) {
    // The size of what will be compressed (the file, or the new zip) decides whether progress
    // lines are shown, from 8 MiB on.
    const qint64 tamanho = QFileInfo(conteudo).size();
    const bool grande = tamanho >= kTamanhoGrande;
    QElapsedTimer relogio;
    relogio.start();
    if (grande)
        progresso << QStringLiteral("  compactando %1...").arg(Megabytes(tamanho)) << Qt::endl;
    // For a folder the hash is that of the new zip, not of its files.
    const QString versao = pedido.versao.isEmpty() ? VersaoDoConteudo(conteudo) : pedido.versao;
    const QString destino =
        QDir(pedido.raiz)
            .filePath(QStringLiteral("download/") +
                      SufixoUrlBaixado(pedido.diretorio, entrada.nomes.arquivo));
    // Compactar stages the file beside destino and returns the staged path; signing that path
    // signs the bytes PorNoLugar will rename into place.
    const QString se = lote.Compactar(conteudo, destino);
    const LinhaVersaoNova linha{entrada.nomes, versao, pedido.diretorio};
    // The signature is staged after its .se, so PorNoLugar puts the .se in place first.
    if (chave != nullptr)
        lote.Gravar(destino + QStringLiteral(".minisig"), AssinaturaDoArquivo(*chave, linha, se));
    if (grande)
        progresso << QStringLiteral("  %1 compactado em %2 s")
                         .arg(Megabytes(tamanho),
                              Decimal(static_cast<double>(relogio.elapsed()) / 1000.0))
                  << Qt::endl;
    return linha;
}

std::optional<minisign::ChaveSecreta> LerChave(const PedidoPublicacao& pedido,
                                               const QList<Entrada>& entradas) {
    // With no key file nothing is signed, so the comment size is not checked either.
    if (pedido.chave.isEmpty())
        return std::nullopt;
    // Runs with pedido.versao, possibly empty for the worst case, before the key is read, so an
    // oversized comment is refused before any password is asked.
    for (const Entrada& entrada : entradas)
        ExigirComentarioCabe({entrada.nomes, pedido.versao, pedido.diretorio});
    return minisign::LerChaveSecreta(pedido.chave, pedido.senhaChave);
}

void GravarLinhas(ConexaoBanco& conexao, const QList<ResumoPublicacao>& resumos,
                  LoteDeArquivos& lote) {
    // The table is created, if missing, before the transaction starts.
    CriarTabelaVersaoSeFaltar(conexao);
    conexao.Consultar(QStringLiteral("start transaction"));
    for (const ResumoPublicacao& resumo : resumos)
        GravarLinhaVersao(conexao, resumo.linha, resumo.idSubstituido);
    // A table that refuses the rows (missing columns, no right to write) has refused them by
    // now, before any file is in place; only the commit can still fail after the renames.
    lote.PorNoLugar();
    conexao.Consultar(QStringLiteral("commit"));
}

} // namespace

QList<ResumoPublicacao> Publicar(const PedidoPublicacao& pedido, QTextStream& progresso) {
    ConferirPedido(pedido);
    QList<Entrada> entradas;
    QList<NomesPublicados> nomes;
    for (const QString& caminho : pedido.entradas) {
        entradas.append(ConferirEntrada(caminho));
        nomes.append(entradas.last().nomes);
    }
    // The key is read before the database is opened.
    const std::optional<minisign::ChaveSecreta> chave = LerChave(pedido, entradas);
    ConexaoBanco conexao(pedido.banco);
    ReservarPublicacao(conexao);
    // nomes was built in the same order as entradas, so ids[i] belongs to entradas[i].
    const QList<qlonglong> ids =
        ResolverConflitos(pedido.diretorio, nomes, LerLinhasVersao(conexao));

    // QTemporaryDir removes itself and the zips in it when Publicar returns or throws.
    QTemporaryDir trabalho;
    if (!trabalho.isValid())
        throw Erro(
            QStringLiteral("Falha ao criar uma pasta temporária: %1").arg(trabalho.errorString()));
    // Declared after trabalho, so it is destroyed first and removes its unplaced staged files on
    // any throw.
    LoteDeArquivos lote;
    QList<ResumoPublicacao> resumos;
    for (qsizetype i = 0; i < entradas.size(); ++i) {
        progresso << QStringLiteral("publicando %1 (%2 de %3)...")
                         .arg(entradas[i].dado, QString::number(i + 1),
                              QString::number(entradas.size()))
                  << Qt::endl;
        const QString conteudo = Conteudo(entradas[i], trabalho, i, progresso);
        resumos.append(
            {Preparar(pedido, entradas[i], conteudo, chave ? &*chave : nullptr, lote, progresso),
             ids[i]});
    }
    // Files reach their final names only here, after every entry has been prepared.
    GravarLinhas(conexao, resumos, lote);
    return resumos;
}

// The summary names the diretorio and download name, the row's fields, and whether the row is new
// or which id it updated, for example "(linha 12 atualizada)".
QString DescreverResumo(const ResumoPublicacao& resumo) {
    const LinhaVersaoNova& linha = resumo.linha;
    const QString acao = resumo.idSubstituido < 0
                             ? QStringLiteral("linha nova")
                             : QStringLiteral("linha %1 atualizada").arg(resumo.idSubstituido);
    return QStringLiteral("%1/%2: arquivo \"%3\", path \"%4\", versao %5 (%6)")
        .arg(linha.diretorio, linha.nomes.NomeDownload(), linha.nomes.arquivo, linha.nomes.path,
             linha.versao, acao);
}
