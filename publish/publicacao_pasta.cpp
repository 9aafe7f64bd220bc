#include "publish/publicacao_pasta.h"

#include "base/erros.h"
#include "publish/publicacao_nomes.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include <memory>
#include <zip.h>

namespace {

struct DescartarZip {
    void operator()(zip_t* zip) const noexcept { zip_discard(zip); }
};
struct LiberarFonte {
    void operator()(zip_source_t* fonte) const noexcept { zip_source_free(fonte); }
};
using ZipPtr = std::unique_ptr<zip_t, DescartarZip>;
using FontePtr = std::unique_ptr<zip_source_t, LiberarFonte>;

[[noreturn]] void FalharZip(const QString& destino, zip_error_t* erro) {
    throw ErroDaBiblioteca(Biblioteca::Libzip,
                           QStringLiteral("Falha ao criar o arquivo zip \"%1\": %2")
                               .arg(destino, QString::fromUtf8(zip_error_strerror(erro))),
                           zip_error_code_zip(erro));
}

[[noreturn]] void FalharZip(const QString& destino, zip_t* zip) {
    FalharZip(destino, zip_get_error(zip));
}

ZipPtr AbrirZipNovo(const QString& destino) {
    int codigo = 0;
    ZipPtr zip(
        zip_open(QFile::encodeName(destino).constData(), ZIP_CREATE | ZIP_TRUNCATE, &codigo));
    if (!zip) {
        zip_error_t erro;
        zip_error_init_with_code(&erro, codigo);
        const std::unique_ptr<zip_error_t, void (*)(zip_error_t*)> fim(&erro, zip_error_fini);
        FalharZip(destino, &erro);
    }
    return zip;
}

void AdicionarArquivo(zip_t* zip, const QString& pasta, const QString& relativo,
                      const QString& destino) {
    const QString caminho = QDir(pasta).filePath(relativo);
    FontePtr fonte(zip_source_file(zip, QFile::encodeName(caminho).constData(), 0, -1));
    if (!fonte)
        FalharZip(destino, zip);
    // The launcher takes an unflagged name that is not UTF-8 for CP850, as Windows tools write
    // them. ZIP_FL_ENC_UTF_8 makes libzip refuse bytes that are not UTF-8 and set the UTF-8
    // flag on every name beyond ASCII, in the local and in the central header.
    const zip_int64_t indice =
        zip_file_add(zip, relativo.toUtf8().constData(), fonte.get(), ZIP_FL_ENC_UTF_8);
    if (indice < 0)
        FalharZip(destino, zip);
    fonte.release(); // the archive owns it now
    const auto quando = static_cast<time_t>(QFileInfo(caminho).lastModified().toSecsSinceEpoch());
    if (zip_file_set_mtime(zip, static_cast<zip_uint64_t>(indice), quando, 0) != 0)
        FalharZip(destino, zip);
}

} // namespace

QStringList ArquivosDaPasta(const QString& pasta) {
    QStringList relativos;
    QHash<QString, QString> porNome; // case-folded bare name -> relative path
    const QDir raiz(pasta);
    QDirIterator it(pasta, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relativo = raiz.relativeFilePath(it.next());
        const QString nome = it.fileName();
        ExigirNomeSeguro(nome);
        const QString chave = nome.toCaseFolded();
        if (porNome.contains(chave))
            throw Erro(QStringLiteral("\"%1\": \"%2\" e \"%3\" seriam instalados com "
                                      "o mesmo nome, pois o launcher descompacta "
                                      "sem subpastas")
                           .arg(pasta, porNome.value(chave), relativo));
        porNome.insert(chave, relativo);
        relativos.append(relativo);
    }
    if (relativos.isEmpty())
        throw Erro(QStringLiteral("\"%1\": a pasta não tem arquivos").arg(pasta));
    relativos.sort();
    return relativos;
}

void CriarZip(const QString& pasta, const QStringList& relativos, const QString& destino) {
    ZipPtr zip = AbrirZipNovo(destino);
    for (const QString& relativo : relativos)
        AdicionarArquivo(zip.get(), pasta, relativo, destino);
    if (zip_close(zip.get()) != 0)
        FalharZip(destino, zip.get());
    zip.release(); // zip_close freed it
}
