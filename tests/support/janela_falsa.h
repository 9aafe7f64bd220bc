#pragma once

#include "update/janela_atualizacao.h"

#include <QStringList>
#include <algorithm>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace teste {

// A window for the update logic's tests: records every call in order as one line of
// text ("download:<texto>", "status:<texto>", "maximo:<n>", "valor:<n>", "visivel:<0|1>",
// "bombear", "ocupado:<0|1>", "perguntar:<tipo>:<texto>", "aviso:<texto>",
// "senha:<arquivo>") and answers questions and password prompts from queues.
// The progress bar keeps its value within 0 and the maximum, as the real one does.
// `aoBombear`, when set, runs at each pump, once it is recorded: a test acts there while the
// update waits or works.
class JanelaFalsa : public JanelaAtualizacao {
public:
    QStringList registro;
    std::function<void()> aoBombear;
    std::deque<bool> respostas;
    std::deque<std::optional<QString>> senhas; // nullopt: the user cancels
    QString textoDownload;
    QString textoStatus;
    bool progressoVisivel = true;

    void DefinirTextoDownload(const QString& texto) override {
        textoDownload = texto;
        registro << QStringLiteral("download:") + texto;
    }
    void DefinirTextoStatus(const QString& texto) override {
        textoStatus = texto;
        registro << QStringLiteral("status:") + texto;
    }
    void DefinirMaximoProgresso(qint64 maximo) override {
        maximo_ = std::max<qint64>(maximo, 0);
        valor_ = std::clamp<qint64>(valor_, 0, maximo_);
        registro << QStringLiteral("maximo:%1").arg(maximo);
    }
    qint64 MaximoProgresso() const override { return maximo_; }
    void DefinirValorProgresso(qint64 valor) override {
        valor_ = std::clamp<qint64>(valor, 0, maximo_);
        registro << QStringLiteral("valor:%1").arg(valor);
    }
    qint64 ValorProgresso() const override { return valor_; }
    void DefinirProgressoVisivel(bool visivel) override {
        progressoVisivel = visivel;
        registro << QStringLiteral("visivel:%1").arg(visivel ? 1 : 0);
    }
    void Bombear() override {
        registro << QStringLiteral("bombear");
        if (aoBombear)
            aoBombear();
    }
    void AvisarProblema(const QString& texto) override {
        registro << QStringLiteral("aviso:") + texto;
    }
    std::optional<QString> PedirSenha(const QString& arquivo) override {
        registro << QStringLiteral("senha:") + arquivo;
        if (senhas.empty()) {
            ADD_FAILURE() << "unexpected password prompt: " << arquivo.toStdString();
            return std::nullopt;
        }
        const std::optional<QString> senha = senhas.front();
        senhas.pop_front();
        return senha;
    }
    void DefinirCursorOcupado(bool ocupado) override {
        registro << QStringLiteral("ocupado:%1").arg(ocupado ? 1 : 0);
    }
    bool Perguntar(const QString& texto, char tipo, const QList<TMyButtons>&) override {
        registro << QStringLiteral("perguntar:%1:%2").arg(QChar::fromLatin1(tipo)).arg(texto);
        if (respostas.empty()) {
            ADD_FAILURE() << "unexpected question: " << texto.toStdString();
            return false;
        }
        const bool resposta = respostas.front();
        respostas.pop_front();
        return resposta;
    }

private:
    qint64 maximo_ = 100;
    qint64 valor_ = 0;
};

} // namespace teste
