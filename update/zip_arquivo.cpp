#include "update/zip_arquivo_p.h"

#include "update/codificacao_nomes_p.h"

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

ArquivoZip::ArquivoZip(const QString& caminho) : caminho_(caminho), arquivo_(caminho) {
    int codigo = ZIP_ER_OK;
    // No consistency check: it refuses an archive whose local headers disagree with the
    // central directory on anything at all, a time or a name in another code page, which the
    // desktop's tools extract without a word. Every entry is still checked against its CRC.
    zip_ = decltype(zip_)(zip_open(QFile::encodeName(caminho).constData(), ZIP_RDONLY, &codigo));
    const QString nomeZip = QFileInfo(caminho).fileName();
    if (!zip_)
        throw ErroZip(QStringLiteral("Falha ao abrir o arquivo compactado \"%1\": %2")
                          .arg(nomeZip, TextoErroZip(codigo)),
                      codigo);
    if (!arquivo_.open(QIODevice::ReadOnly))
        throw ErroZip(QStringLiteral("Falha ao abrir o arquivo compactado \"%1\": %2")
                          .arg(nomeZip, arquivo_.errorString()),
                      ZIP_ER_OPEN);
    centrais_ = LerDiretorioCentral(arquivo_);
    ConferirDiretorio();
}

// Flags and local headers are looked up by index, so the directory read here must be the
// one libzip reads.
void ArquivoZip::ConferirDiretorio() const {
    bool confere = static_cast<zip_uint64_t>(centrais_.size()) == Entradas();
    for (zip_uint64_t indice = 0; confere && indice < Entradas(); ++indice) {
        const char* nome = zip_get_name(zip_.get(), indice, ZIP_FL_ENC_RAW);
        confere = nome && centrais_[static_cast<qsizetype>(indice)].nome == nome;
    }
    if (!confere)
        throw ErroZip(QStringLiteral("Falha ao abrir o arquivo compactado \"%1\": o diretório "
                                     "central não confere com as entradas lidas (%2)")
                          .arg(QFileInfo(caminho_).fileName(), TextoErroZip(ZIP_ER_INCONS)),
                      ZIP_ER_INCONS);
}

zip_uint64_t ArquivoZip::Entradas() const {
    const zip_int64_t entradas = zip_get_num_entries(zip_.get(), 0);
    return entradas < 0 ? 0 : static_cast<zip_uint64_t>(entradas);
}

QString ArquivoZip::Nome(zip_uint64_t indice) const {
    const char* nome = zip_get_name(zip_.get(), indice, ZIP_FL_ENC_RAW);
    if (!nome)
        Falhar(QStringLiteral("ler o nome da entrada %1").arg(indice));
    return DecodificarNomeEntrada(nome,
                                  centrais_[static_cast<qsizetype>(indice)].bits & kBitNomeUtf8);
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
    const QString nome = QStringLiteral("\"%1\"").arg(Nome(indice));
    // libzip finds the data past the local header without looking at its signature: an entry
    // whose header is not there is damaged, whatever its CRC might say.
    if (!CabecalhoLocalEm(arquivo_, centrais_[static_cast<qsizetype>(indice)].inicioLocal))
        throw ErroZip(QStringLiteral("Falha ao abrir %1 em \"%2\": não há cabeçalho local onde o "
                                     "diretório central indica (%3)")
                          .arg(nome, QFileInfo(caminho_).fileName(), TextoErroZip(ZIP_ER_INCONS)),
                      ZIP_ER_INCONS);
    zip_file_t* entrada = senha
                              ? zip_fopen_index_encrypted(zip_.get(), indice, 0, senha->constData())
                              : zip_fopen_index(zip_.get(), indice, 0);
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
