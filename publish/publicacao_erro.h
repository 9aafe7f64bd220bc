#pragma once

#include <QString>
#include <stdexcept>

// A publication refused or failed. what() is one line of Portuguese, in UTF-8, fit to be the
// tool's whole answer on stderr.
class ErroPublicacao : public std::runtime_error {
public:
    explicit ErroPublicacao(const QString& motivo) : std::runtime_error(motivo.toStdString()) {}
};
