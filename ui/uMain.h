#pragma once

#include "update/janela_atualizacao.h"

#include <QElapsedTimer>
#include <QWidget>
#include <functional>

class ImagemSvg;
class QLabel;
class QProgressBar;

// The launcher's only window at start: a borderless, semi-transparent panel with the
// product's logo and title, a download picture, two status lines and a progress bar.
// It is the update logic's window (JanelaAtualizacao) and owns the three counters.
// Lives and is called on the user-interface thread only.
class TMain : public QWidget, public JanelaAtualizacao {
    Q_OBJECT

public:
    // The action of the first activation: the program wires the start-up sequence here.
    using AcaoAtivacao = std::function<void()>;

    // What the pumping did in this window's life; the test build of the launcher writes it down.
    struct EstatisticasBombeio {
        qint64 bombeios = 0;         // calls of Bombear
        qint64 bombeiosOcultos = 0;  // of those, made while the window was not on the screen
        qint64 esperasExposicao = 0; // waits for the window to reach the screen
    };

    explicit TMain(QWidget* pai = nullptr);
    ~TMain() override;

    void DefinirAcaoAtivacao(AcaoAtivacao acao);
    const EstatisticasBombeio& Estatisticas() const { return estatisticas_; }

    // JanelaAtualizacao
    void DefinirTextoDownload(const QString& texto) override;
    void DefinirTextoStatus(const QString& texto) override;
    void DefinirMaximoProgresso(qint64 maximo) override;
    qint64 MaximoProgresso() const override { return maximo_; }
    void DefinirValorProgresso(qint64 valor) override;
    qint64 ValorProgresso() const override { return valor_; }
    void DefinirProgressoVisivel(bool visivel) override;
    void Bombear() override;
    void DefinirCursorOcupado(bool ocupado) override;
    void AvisarProblema(const QString& texto) override;
    std::optional<QString> PedirSenha(const QString& arquivo) override;
    bool Perguntar(const QString& texto, char tipo, const QList<TMyButtons>& botoes) override;

    // Runs the activation action, once per window, however often the window is activated
    // afterwards (also from inside the action's own pumping). A window shown a moment ago but
    // not yet on the screen is first given the rest of that moment to get there, so that the
    // action's first text is drawn; no pump ever waits for it.
    void FormActivate();

protected:
    void FormShow();
    void showEvent(QShowEvent* evento) override;
    void changeEvent(QEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

private:
    void CriarElementos();
    void AtualizarBarra();
    bool Exposta() const;
    void AguardarExposicao();

    QWidget* Rectangle1 = nullptr;
    ImagemSvg* Image8 = nullptr;
    QLabel* Text1 = nullptr;
    ImagemSvg* Image1 = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* labDowload = nullptr;
    QProgressBar* pbprogresso = nullptr;

    qint64 maximo_ = 100;
    qint64 valor_ = 0;
    AcaoAtivacao acaoAtivacao_;
    bool ativada_ = false;
    bool acaoTerminada_ = false;
    bool cursorOcupado_ = false;
    EstatisticasBombeio estatisticas_;
    QElapsedTimer exibida_; // since the window was shown
};
