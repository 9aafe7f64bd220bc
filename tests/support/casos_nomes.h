#pragma once

#include "update/pasta_programa.h"

#include <QList>
#include <QString>

namespace teste {

struct CasoNome {
    QString nome;
    RecusaNome recusa;
};

// Names the launcher and the publisher's tool must judge alike: every kind of refusal, and safe
// names that look close to a refused one. Each safe name also has a name before its extension,
// so the publisher has a download name for it.
inline QList<CasoNome> CasosDeNomes() {
    using R = RecusaNome;
    QList<CasoNome> casos{
        {"", R::Vazio},
        {".", R::Vazio},
        {"..", R::Vazio},
        {"CON", R::Dispositivo},
        {"con", R::Dispositivo},
        {"Nul.txt", R::Dispositivo},
        {"aux.tar.gz", R::Dispositivo},
        {"PRN", R::Dispositivo},
        {"com1", R::Dispositivo},
        {"COM9.dll", R::Dispositivo},
        {"lPt1", R::Dispositivo},
        {"LPT9.log", R::Dispositivo},
        {"CON .log", R::Dispositivo},
        {"conin$", R::Dispositivo},
        {QStringLiteral("COM\u00B9.txt"), R::Dispositivo},
        {"fim.", R::PontoOuEspacoFinal},
        {"fim ", R::PontoOuEspacoFinal},
        {"...", R::PontoOuEspacoFinal},
        {"CON.", R::PontoOuEspacoFinal},
        {"CONSOLE", R::Nenhuma},
        {"COM10", R::Nenhuma},
        {"nul_", R::Nenhuma},
        {"LPT", R::Nenhuma},
        {"Console.exe", R::Nenhuma},
        {"a..b.dll", R::Nenhuma},
        {" espaço inicial.txt", R::Nenhuma},
        {QStringLiteral("Relatório Anual.pdf"), R::Nenhuma},
    };
    for (const QChar c : QStringLiteral("/\\:<>\"|?*"))
        casos.append({QStringLiteral("a") + c + QStringLiteral("b.dll"), R::Caractere});
    for (const char16_t c : {u'\0', u'\t', u'\n', u'\x1f', u'\x7f'})
        casos.append({QStringLiteral("a") + QChar(c) + QStringLiteral("b.dll"), R::Caractere});
    return casos;
}

} // namespace teste
