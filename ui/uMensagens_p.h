#pragma once

#include "update/botoes_mensagem.h"

#include <QDialog>
#include <QList>
#include <QString>

class ImagemSvg;
class QLabel;
class QPushButton;

// The program's one question: a modal, borderless panel in the main window's look with a
// large text, a picture chosen by a kind letter and up to three buttons. Each question gets
// its own window, owned by Mensagem and destroyed when answered. The keyboard answers as the
// mouse does: the focus starts on the default button, Tab moves it, Enter and Space press the
// focused button, Escape answers "&Mais tarde". User-interface thread only.
class TfrmMensagens : public QDialog {
    Q_OBJECT

public:
    // Modal results the buttons close the window with.
    static constexpr int ResultadoOk = 1;
    static constexpr int ResultadoSim = 6;
    static constexpr int ResultadoNao = 7;

    explicit TfrmMensagens(QWidget* pai = nullptr);

    // Asks Texto with the picture of kind Tipo and the buttons of Botoes, waits for the
    // answer and returns true when the user accepted ("&Atualizar"). The window stands above
    // janelaPrincipal, centred over it, whichever window is active (centred on the screen when
    // there is none), and asks to be raised and activated. Throws only what creating the
    // window throws; the window is gone when this returns or throws.
    static bool Mensagem(const QString& Texto, char Tipo, const QList<TMyButtons>& Botoes,
                         const QWidget* janelaPrincipal = nullptr);

    // Hides the three buttons: a question shows only those it names.
    void FormCreate();

    // Escape, like any other way of closing the window, answers as "&Mais tarde".
    void reject() override;

protected:
    void showEvent(QShowEvent* evento) override;

private:
    // Resource path of the picture for a kind letter; it may name a picture the program
    // does not carry.
    static QString RecursoDoTipo(char Tipo);

    void CriarPainel();
    void CriarTexto();
    void CriarBotoes();
    void MostrarBotoes(const QList<TMyButtons>& Botoes);
    void CarregarFigura(char Tipo);
    void FocarBotaoPadrao();
    void CentralizarSobre(const QWidget* janelaPrincipal);
    void ManterAcimaDe(const QWidget* janelaPrincipal);

    QWidget* Rectangle1 = nullptr;
    ImagemSvg* Image = nullptr;
    QLabel* lblMensagem = nullptr;
    QPushButton* btnNao = nullptr;
    QPushButton* btnSim = nullptr;
    QPushButton* btnOk = nullptr;
};
