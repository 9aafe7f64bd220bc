#pragma once

#include "base/erros.h"

#include <QString>

// A libzip failure. what() holds the message in UTF-8, in Portuguese, naming the archive (and
// the entry) with libzip's own text verbatim; codigo() is libzip's ZIP_ER_* code. Told apart
// from a file's failure where one damaged entry is skipped but a damaged archive stops.
class ErroZip : public ErroDaBiblioteca {
public:
    ErroZip(const QString& mensagem, int codigo)
        : ErroDaBiblioteca(Biblioteca::Libzip, mensagem, codigo) {}
};

// libzip's own text for its code `codigo` (ZIP_ER_*).
QString TextoErroZip(int codigo);
