#pragma once

#include "update/janela_atualizacao.h"

#include <cstdio>

// The window of the benchmark programs: no display, so the texts are only counted, pumps
// are counted, problems are printed and counted, questions are answered "later" and
// password prompts cancelled. Keeps the progress bar's values so they can be printed.
class JanelaSemTela : public JanelaAtualizacao {
public:
    void DefinirTextoDownload(const QString& texto) override { textos += texto.size(); }
    void DefinirTextoStatus(const QString& texto) override { textos += texto.size(); }
    void DefinirMaximoProgresso(qint64 maximo) override { maximo_ = maximo; }
    qint64 MaximoProgresso() const override { return maximo_; }
    void DefinirValorProgresso(qint64 valor) override { valor_ = valor; }
    qint64 ValorProgresso() const override { return valor_; }
    void DefinirProgressoVisivel(bool) override {}
    void Bombear() override { ++bombeamentos; }
    void DefinirCursorOcupado(bool) override {}
    bool Perguntar(const QString&, char, const QList<TMyButtons>&) override { return false; }
    void AvisarProblema(const QString& texto) override {
        ++avisos;
        std::fprintf(stderr, "%s\n", qPrintable(texto));
    }
    std::optional<QString> PedirSenha(const QString&) override { return std::nullopt; }

    qint64 textos = 0;
    qint64 bombeamentos = 0;
    qint64 avisos = 0;

private:
    qint64 maximo_ = 100;
    qint64 valor_ = 0;
};
