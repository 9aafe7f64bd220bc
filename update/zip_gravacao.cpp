#include "update/zip_gravacao.h"

#include <QFileInfo>

#include <zip.h>

namespace {

struct LiberarFonte {
    void operator()(zip_source_t* fonte) const noexcept { zip_source_free(fonte); }
};

} // namespace

void GravadorZip::Descartar::operator()(zip_t* zip) const noexcept {
    zip_discard(zip);
}

GravadorZip::GravadorZip(const QString& destino) : destino_(destino) {
    int codigo = 0;
    zip_.reset(
        zip_open(QFile::encodeName(destino).constData(), ZIP_CREATE | ZIP_TRUNCATE, &codigo));
    if (!zip_) {
        zip_error_t erro;
        zip_error_init_with_code(&erro, codigo);
        const std::unique_ptr<zip_error_t, void (*)(zip_error_t*)> fim(&erro, zip_error_fini);
        Falhar(&erro);
    }
}

void GravadorZip::Adicionar(const QString& caminho, const QString& nome) {
    std::unique_ptr<zip_source_t, LiberarFonte> fonte(
        zip_source_file(zip_.get(), QFile::encodeName(caminho).constData(), 0, -1));
    if (!fonte)
        Falhar(zip_get_error(zip_.get()));
    // The launcher takes an unflagged name that is not UTF-8 for CP850, as Windows tools write
    // them. ZIP_FL_ENC_UTF_8 makes libzip refuse bytes that are not UTF-8 and set the UTF-8
    // flag on every name beyond ASCII, in the local and in the central header.
    const zip_int64_t indice =
        zip_file_add(zip_.get(), nome.toUtf8().constData(), fonte.get(), ZIP_FL_ENC_UTF_8);
    if (indice < 0)
        Falhar(zip_get_error(zip_.get()));
    fonte.release(); // the archive owns it now
    const auto quando = static_cast<time_t>(QFileInfo(caminho).lastModified().toSecsSinceEpoch());
    if (zip_file_set_mtime(zip_.get(), static_cast<zip_uint64_t>(indice), quando, 0) != 0)
        Falhar(zip_get_error(zip_.get()));
}

void GravadorZip::Fechar() {
    if (zip_close(zip_.get()) != 0)
        Falhar(zip_get_error(zip_.get()));
    zip_.release(); // zip_close freed it
}

void GravadorZip::Falhar(zip_error_t* erro) const {
    throw ErroZip(QStringLiteral("Falha ao criar o arquivo zip \"%1\": %2")
                      .arg(destino_, QString::fromUtf8(zip_error_strerror(erro))),
                  zip_error_code_zip(erro));
}
