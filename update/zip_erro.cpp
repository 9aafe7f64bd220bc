/*
 * Turns a libzip ZIP_ER_* code into libzip's own message text through a temporary zip_error_t.
 */
#include "update/zip_erro.h"

#include <zip.h>

QString TextoErroZip(int codigo) {
    zip_error_t erro;
    zip_error_init_with_code(&erro, codigo);
    const QString texto = QString::fromUtf8(zip_error_strerror(&erro));
    // Comes only after fromUtf8 has copied the text, because the message string belongs to the
    // error.
    zip_error_fini(&erro);
    return texto;
}
