#pragma once

#include "update/pasta_programa.h"

#include <QList>
#include <QString>

#include <ostream>
#include <utility>

namespace teste {

struct CasoNome {
    const char* caso; // the case's name in test listings
    QString nome;
    RecusaNome recusa;

    friend void PrintTo(const CasoNome& caso, std::ostream* saida) { *saida << caso.caso; }
};

// Names the launcher and the publisher's tool must judge alike: every kind of refusal, and safe
// names that look close to a refused one. Each safe name also has a name before its extension,
// so the publisher has a download name for it.
inline QList<CasoNome> CasosDeNomes() {
    using R = RecusaNome;
    QList<CasoNome> casos{
        {"Vazio", "", R::Vazio},
        {"Ponto", ".", R::Vazio},
        {"PontoPonto", "..", R::Vazio},
        {"Con", "CON", R::Dispositivo},
        {"ConMinusculo", "con", R::Dispositivo},
        {"NulComExtensao", "Nul.txt", R::Dispositivo},
        {"AuxComDuasExtensoes", "aux.tar.gz", R::Dispositivo},
        {"Prn", "PRN", R::Dispositivo},
        {"Com1Minusculo", "com1", R::Dispositivo},
        {"Com9ComExtensao", "COM9.dll", R::Dispositivo},
        {"Lpt1EmCaixaMista", "lPt1", R::Dispositivo},
        {"Lpt9ComExtensao", "LPT9.log", R::Dispositivo},
        {"ConComEspacoAntesDaExtensao", "CON .log", R::Dispositivo},
        {"Conin", "conin$", R::Dispositivo},
        {"ComComUmSobrescrito", QStringLiteral("COM\u00B9.txt"), R::Dispositivo},
        {"PontoFinal", "fim.", R::PontoOuEspacoFinal},
        {"EspacoFinal", "fim ", R::PontoOuEspacoFinal},
        {"TresPontos", "...", R::PontoOuEspacoFinal},
        {"ConComPontoFinal", "CON.", R::PontoOuEspacoFinal},
        {"Console", "CONSOLE", R::Nenhuma},
        {"Com10", "COM10", R::Nenhuma},
        {"NulComSublinhado", "nul_", R::Nenhuma},
        {"LptSemNumero", "LPT", R::Nenhuma},
        {"ConsoleComExtensao", "Console.exe", R::Nenhuma},
        {"DoisPontosSeguidosNoMeio", "a..b.dll", R::Nenhuma},
        {"EspacoInicial", " espaço inicial.txt", R::Nenhuma},
        {"AcentoEEspaco", QStringLiteral("Relatório Anual.pdf"), R::Nenhuma},
    };
    const std::pair<char16_t, const char*> caracteres[] = {
        {u'/', "Barra"},
        {u'\\', "BarraInvertida"},
        {u':', "DoisPontos"},
        {u'<', "Menor"},
        {u'>', "Maior"},
        {u'"', "Aspas"},
        {u'|', "BarraVertical"},
        {u'?', "Interrogacao"},
        {u'*', "Asterisco"},
        {u'\0', "CaractereNulo"},
        {u'\t', "Tabulacao"},
        {u'\n', "QuebraDeLinha"},
        {u'\x1f', "SeparadorDeUnidade"},
        {u'\x7f', "Apagar"},
    };
    for (const auto& [c, caso] : caracteres)
        casos.append(
            {caso, QStringLiteral("a") + QChar(c) + QStringLiteral("b.dll"), R::Caractere});
    return casos;
}

} // namespace teste
