#pragma once

#include "update/limites.h"

#include <QString>

// The values that differ per deployment: where the publisher's database and download
// folder are. The program bakes them in at build time; tests fill their own.
struct Implantacao {
    QString hostBanco;
    int portaBanco = 3306;
    QString nomeBanco;
    QString usuarioBanco;
    QString senhaBanco;
    QString urlDownload; // ends in "/download/"
    Limites limites;
};
