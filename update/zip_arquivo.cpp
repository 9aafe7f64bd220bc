#include "update/zip_arquivo.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString TextoErro(zip_error_t* erro) {
    return QString::fromUtf8(zip_error_strerror(erro));
}

} // namespace

EntradaZip::EntradaZip(zip_file_t* entrada, QString descricao)
    : entrada_(entrada), descricao_(std::move(descricao)) {}

qint64 EntradaZip::Ler(char* destino, qint64 tamanho) {
    const zip_int64_t lidos =
        zip_fread(entrada_.get(), destino, static_cast<zip_uint64_t>(tamanho));
    if (lidos < 0) {
        zip_error_t* erro = zip_file_get_error(entrada_.get());
        throw ErroZip(QStringLiteral("Falha ao ler %1: %2").arg(descricao_, TextoErro(erro)),
                      zip_error_code_zip(erro));
    }
    return lidos;
}

ArquivoZip::ArquivoZip(const QString& caminho) : caminho_(caminho) {
    int codigo = ZIP_ER_OK;
    // The consistency check reads every local header up front, so an archive whose structure
    // is damaged stops before any product file has been replaced.
    zip_ = decltype(zip_)(
        zip_open(QFile::encodeName(caminho).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &codigo));
    if (!zip_) {
        zip_error_t erro;
        zip_error_init_with_code(&erro, codigo);
        const QString texto = TextoErro(&erro);
        zip_error_fini(&erro);
        throw ErroZip(QStringLiteral("Falha ao abrir o arquivo compactado \"%1\": %2")
                          .arg(QFileInfo(caminho).fileName(), texto),
                      codigo);
    }
}

zip_uint64_t ArquivoZip::Entradas() const {
    const zip_int64_t entradas = zip_get_num_entries(zip_.get(), 0);
    return entradas < 0 ? 0 : static_cast<zip_uint64_t>(entradas);
}

QString ArquivoZip::Nome(zip_uint64_t indice) const {
    const char* nome = zip_get_name(zip_.get(), indice, ZIP_FL_ENC_GUESS);
    if (!nome)
        Falhar(QStringLiteral("ler o nome da entrada %1").arg(indice));
    return QString::fromUtf8(nome);
}

zip_stat_t ArquivoZip::Stat(zip_uint64_t indice) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip_.get(), indice, 0, &stat) != 0)
        Falhar(QStringLiteral("ler os dados da entrada %1").arg(indice));
    return stat;
}

std::pair<zip_uint8_t, zip_uint32_t> ArquivoZip::Atributos(zip_uint64_t indice) const {
    zip_uint8_t sistema = ZIP_OPSYS_DOS;
    zip_uint32_t atributos = 0;
    if (zip_file_get_external_attributes(zip_.get(), indice, 0, &sistema, &atributos) != 0)
        Falhar(QStringLiteral("ler os atributos da entrada %1").arg(indice));
    return {sistema, atributos};
}

EntradaZip ArquivoZip::Abrir(zip_uint64_t indice, const QByteArray* senha) const {
    zip_file_t* entrada = senha
                              ? zip_fopen_index_encrypted(zip_.get(), indice, 0, senha->constData())
                              : zip_fopen_index(zip_.get(), indice, 0);
    const QString nome = QStringLiteral("\"%1\"").arg(Nome(indice));
    if (!entrada)
        Falhar(QStringLiteral("abrir ") + nome);
    return EntradaZip(entrada,
                      QStringLiteral("%1 em \"%2\"").arg(nome, QFileInfo(caminho_).fileName()));
}

void ArquivoZip::Falhar(const QString& acao) const {
    zip_error_t* erro = zip_get_error(zip_.get());
    throw ErroZip(QStringLiteral("Falha ao %1 em \"%2\": %3")
                      .arg(acao, QFileInfo(caminho_).fileName(), TextoErro(erro)),
                  zip_error_code_zip(erro));
}
