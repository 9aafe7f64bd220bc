/*
 * Tests TMain as constructed: window flags, size and centring, each named element's position in
 * window coordinates, label texts and fonts, and the SVG pictures' scaling. They also cover the
 * progress bar's clamping and scaling, the text setters, the event counter reset on show, the
 * run-once activation action, the busy cursor's balance, and the modal warning and password
 * prompt. Elements are found by object name, and modal dialogs are answered by a zero-delay timer
 * queued before the blocking call.
 */
#include "ui/imagem_svg_p.h"
#include "ui/uMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

template <typename T> T* Elemento(const TMain& janela, const char* nome) {
    // EXPECT rather than ASSERT records a missing name but still returns null, so callers ASSERT
    // on the result before using it.
    T* elemento = janela.findChild<T*>(QString::fromLatin1(nome));
    EXPECT_NE(elemento, nullptr) << nome;
    return elemento;
}

QRect NaJanela(const TMain& janela, const QWidget* elemento) {
    // Maps the element's top-left corner into the window and keeps its size, so the cases below
    // are in window coordinates.
    return {elemento->mapTo(&janela, QPoint(0, 0)), elemento->size()};
}

TEST(TMain, DefinicoesDaJanela) {
    TMain janela;
    EXPECT_EQ(janela.size(), QSize(880, 440));
    EXPECT_EQ(janela.windowTitle(), QStringLiteral("Bem-vindo"));
    EXPECT_TRUE(janela.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(janela.testAttribute(Qt::WA_TranslucentBackground));
    // The window's centre must sit on the centre of its screen's available area, whatever that
    // screen's size.
    EXPECT_EQ(janela.geometry().center(), janela.screen()->availableGeometry().center());
    EXPECT_EQ(janela.contador, 0);
    EXPECT_EQ(janela.fArq, 0);
    EXPECT_EQ(janela.fTotal, 0);
}

struct CasoElemento {
    const char* nome;
    QRect geometria; // in window coordinates
};

class ElementosDaJanela : public ::testing::TestWithParam<CasoElemento> {};

TEST_P(ElementosDaJanela, FicamOndeOLayoutDoPainelOsPoe) {
    TMain janela;
    const CasoElemento caso = GetParam();
    const QWidget* elemento = Elemento<QWidget>(janela, caso.nome);
    ASSERT_NE(elemento, nullptr);
    // Worked from the layout: Rectangle1 is 880-9-15 = 856 by 440-9-15 = 416, and Image1 starts at
    // 9+103 = 112. lblStatus sits at 112+162+15 = 289 and labDowload at 289+24+15 = 328.
    // pbprogresso sits at 328+24+15 = 367 and 9+10 = 19 across, 856-20 = 836 wide, and ends at
    // 415, 10 above the panel's bottom at 425.
    EXPECT_EQ(NaJanela(janela, elemento), caso.geometria);
}

// The panel fills the window less 9, 9, 15, 15; below the 103-high title band comes the
// 162-high picture, then each status line 24 high after a 15 margin, and the 48-high bar
// 10 off the panel's left, right and bottom edges.
INSTANTIATE_TEST_SUITE_P(Tabela, ElementosDaJanela,
                         ::testing::Values(CasoElemento{"Rectangle1", {9, 9, 856, 416}},
                                           CasoElemento{"Image8", {9, 9, 209, 103}},
                                           CasoElemento{"Text1", {218, 9, 647, 103}},
                                           CasoElemento{"Image1", {9, 112, 856, 162}},
                                           CasoElemento{"lblStatus", {9, 289, 856, 24}},
                                           CasoElemento{"labDowload", {9, 328, 856, 24}},
                                           CasoElemento{"pbprogresso", {19, 367, 836, 48}}),
                         [](const auto& info) { return std::string(info.param.nome); });

struct CasoTexto {
    const char* nome;
    const char* texto;
    int tamanho;
    bool negrito;
};

class TextosDaJanela : public ::testing::TestWithParam<CasoTexto> {};

TEST_P(TextosDaJanela, MostramSeuTextoInicialEmSuaFonte) {
    TMain janela;
    const CasoTexto caso = GetParam();
    const QLabel* rotulo = Elemento<QLabel>(janela, caso.nome);
    ASSERT_NE(rotulo, nullptr);
    EXPECT_EQ(rotulo->text(), QString::fromUtf8(caso.texto));
    EXPECT_EQ(rotulo->font().pixelSize(), caso.tamanho);
    EXPECT_EQ(rotulo->font().bold(), caso.negrito);
    // Every label shares the #DDDDDD text colour, is centred horizontally and lets mouse events
    // through to the window.
    EXPECT_EQ(rotulo->palette().color(QPalette::WindowText), QColor(0xDD, 0xDD, 0xDD));
    EXPECT_TRUE(rotulo->alignment().testFlag(Qt::AlignHCenter));
    EXPECT_TRUE(rotulo->testAttribute(Qt::WA_TransparentForMouseEvents));
}

INSTANTIATE_TEST_SUITE_P(
    Tabela, TextosDaJanela,
    ::testing::Values(CasoTexto{"Text1", "Morvena: Software de Gestão Financeira", 33, true},
                      CasoTexto{"lblStatus", "...", 20, false},
                      CasoTexto{"labDowload", "Verificando atualização", 20, false}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(TMain, FigurasSaoCarregadasEMantemSuasProporcoes) {
    TMain janela;
    const ImagemSvg* logo = Elemento<ImagemSvg>(janela, "Image8");
    const ImagemSvg* download = Elemento<ImagemSvg>(janela, "Image1");
    ASSERT_TRUE(logo && download);
    ASSERT_FALSE(logo->Vazia());
    ASSERT_FALSE(download->Vazia());
    // The 209 x 160 logo shrinks into the 103-high band; the square symbol fills the height.
    EXPECT_NEAR(logo->AreaDesenhada().width(), 209.0 * 103 / 160, 0.5);
    EXPECT_NEAR(logo->AreaDesenhada().height(), 103.0, 0.5);
    EXPECT_NEAR(download->AreaDesenhada().width(), 162.0, 0.5);
    EXPECT_NEAR(download->AreaDesenhada().center().x(), 856 / 2.0, 0.5);
}

// What the bar shows, as a fraction of its widget's range.
double Preenchimento(const TMain& janela) {
    // A fraction rather than the raw value lets the widget scale a range beyond int, as the
    // 6,000,000,000 case needs.
    const QProgressBar* barra = Elemento<QProgressBar>(janela, "pbprogresso");
    return static_cast<double>(barra->value() - barra->minimum()) /
           (barra->maximum() - barra->minimum());
}

TEST(TMain, BarraDeProgressoComecaVaziaEVisivel) {
    TMain janela;
    janela.show();
    EXPECT_EQ(janela.MaximoProgresso(), 100);
    EXPECT_EQ(janela.ValorProgresso(), 0);
    EXPECT_EQ(Preenchimento(janela), 0.0);
    EXPECT_TRUE(Elemento<QProgressBar>(janela, "pbprogresso")->isVisible());
}

struct CasoBarra {
    const char* nome;
    qint64 maximo;
    qint64 valor;
    qint64 valorGuardado;
    double preenchimento;
};

class BarraDeProgresso : public ::testing::TestWithParam<CasoBarra> {};

TEST_P(BarraDeProgresso, MantemOValorDentroDaFaixa) {
    TMain janela;
    const CasoBarra caso = GetParam();
    // The maximum is set before the value, so the value is clamped to the new range.
    janela.DefinirMaximoProgresso(caso.maximo);
    janela.DefinirValorProgresso(caso.valor);
    EXPECT_EQ(janela.ValorProgresso(), caso.valorGuardado);
    EXPECT_DOUBLE_EQ(Preenchimento(janela), caso.preenchimento);
    const QProgressBar* barra = Elemento<QProgressBar>(janela, "pbprogresso");
    EXPECT_LT(barra->minimum(), barra->maximum()) << "an empty range is a busy indicator";
}

// Values are clamped into 0..maximo: 4000 over 1000 keeps 1000, -1 keeps 0, and maximo 0 keeps 0
// while the widget still gets a non-empty range. 3,000,000,000 of 6,000,000,000 stays exact and
// fills half.
INSTANTIATE_TEST_SUITE_P(Casos, BarraDeProgresso,
                         ::testing::Values(CasoBarra{"Metade", 1024, 512, 512, 0.5},
                                           CasoBarra{"MaximoZeroSeguraEmZero", 0, 5000, 0, 0.0},
                                           CasoBarra{"AcimaDoMaximoEnche", 1000, 4000, 1000, 1.0},
                                           CasoBarra{"Negativo", 1000, -1, 0, 0.0},
                                           CasoBarra{"ArquivoMaiorQue4GiB", 6'000'000'000,
                                                     3'000'000'000, 3'000'000'000, 0.5}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(TMain, ValorDoProgressoSobreviveATransferenciaAteAProximaODefinir) {
    TMain janela;
    janela.DefinirMaximoProgresso(2000);
    janela.DefinirValorProgresso(2000);
    // Hiding and showing the bar between transfers leaves the value alone.
    janela.DefinirProgressoVisivel(false);
    janela.DefinirProgressoVisivel(true);
    EXPECT_EQ(janela.ValorProgresso(), 2000);
    EXPECT_DOUBLE_EQ(Preenchimento(janela), 1.0);
    janela.DefinirValorProgresso(0);
    // The value 0 was set first, so the smaller maximum has nothing to clamp.
    janela.DefinirMaximoProgresso(500);
    EXPECT_DOUBLE_EQ(Preenchimento(janela), 0.0);
}

TEST(TMain, BaixarOMaximoPuxaOValorParaBaixo) {
    TMain janela;
    janela.DefinirMaximoProgresso(1000);
    janela.DefinirValorProgresso(800);
    // Lowering the maximum clamps the stored value, so 800 becomes 300.
    janela.DefinirMaximoProgresso(300);
    EXPECT_EQ(janela.ValorProgresso(), 300);
}

TEST(TMain, TextosSaoSubstituidosInteiros) {
    TMain janela;
    janela.DefinirTextoDownload(QStringLiteral("Download em ... 50%"));
    janela.DefinirTextoStatus(QStringLiteral("Finalizando ..."));
    EXPECT_EQ(Elemento<QLabel>(janela, "labDowload")->text(),
              QStringLiteral("Download em ... 50%"));
    EXPECT_EQ(Elemento<QLabel>(janela, "lblStatus")->text(), QStringLiteral("Finalizando ..."));
}

TEST(TMain, MostrarZeraOContadorDeEventos) {
    TMain janela;
    // Any count left from earlier events is wiped by show.
    janela.contador = 55;
    janela.show();
    EXPECT_EQ(janela.contador, 0);
}

TEST(TMain, AtivacaoRodaAAcaoUmaVezOQueQuerQueVenha) {
    TMain janela;
    int execucoes = 0;
    bool fechamentoRecusado = false;
    janela.DefinirAcaoAtivacao([&] {
        ++execucoes;
        // Pumping, new activations and a close request while the action runs change nothing.
        janela.activateWindow();
        janela.Bombear();
        janela.FormActivate();
        fechamentoRecusado = !janela.close();
        // quit is queued, so exec returns 0 only after the action finishes. If activation never
        // comes, the 20 s timer exits with 99 instead.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    });
    janela.show();
    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
    ASSERT_EQ(QCoreApplication::exec(), 0) << "the window was never activated";
    // A fresh activation after the run still does not repeat the action.
    janela.FormActivate();
    EXPECT_EQ(execucoes, 1);
    EXPECT_TRUE(fechamentoRecusado);
    EXPECT_TRUE(janela.close()) << "once the action is over the window closes";
}

TEST(TMain, CursorOcupadoEhPostoUmaVezERestauradoQuaisquerQueSejamAsChamadas) {
    {
        TMain janela;
        // The override cursor stack stays balanced: two true calls push only one cursor, since a
        // single false then leaves none. The second false removes nothing, and the destructor
        // removes the cursor pushed by the last true.
        janela.DefinirCursorOcupado(true);
        janela.DefinirCursorOcupado(true);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        janela.DefinirCursorOcupado(false);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        janela.DefinirCursorOcupado(false);
        janela.DefinirCursorOcupado(true);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the window restores it when it goes";
}

// Runs `resposta` on the modal window once it is up.
void ResponderModal(const std::function<void(QWidget*)>& resposta) {
    // The zero-delay timer fires once the modal dialog's own event loop is running, because the
    // blocking call begins right after the timer is queued.
    QTimer::singleShot(0, [resposta] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        resposta(modal);
    });
}

TEST(TMain, ProblemaNoArquivoEhMensagemModalComUmBotaoOk) {
    TMain janela;
    QStringList botoes;
    QString texto;
    ResponderModal([&](QWidget* modal) {
        auto* caixa = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(caixa, nullptr);
        texto = caixa->text();
        for (QAbstractButton* botao : caixa->buttons())
            botoes << botao->text();
        // Accepting closes the box, so AvisarProblema returns.
        caixa->accept();
    });
    janela.AvisarProblema(QStringLiteral("O arquivo Relatórios.zip está danificado."));
    EXPECT_EQ(texto, QStringLiteral("O arquivo Relatórios.zip está danificado."));
    EXPECT_EQ(botoes.size(), 1);
}

TEST(TMain, PedidoDeSenhaDaOTextoOuNadaQuandoCancelado) {
    TMain janela;
    ResponderModal([](QWidget* modal) {
        auto* dialogo = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(dialogo, nullptr);
        EXPECT_EQ(dialogo->textEchoMode(), QLineEdit::Password);
        EXPECT_TRUE(dialogo->labelText().contains(QStringLiteral("Schemas.zip")));
        // The typed password contains a space and a non-ASCII letter, and both must come back
        // unchanged.
        dialogo->setTextValue(QStringLiteral("s3nha ç"));
        dialogo->accept();
    });
    EXPECT_EQ(janela.PedirSenha(QStringLiteral("Schemas.zip")), QStringLiteral("s3nha ç"));

    // Rejecting must give nullopt, not an empty string.
    ResponderModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(janela.PedirSenha(QStringLiteral("Schemas.zip")), std::nullopt);
}

} // namespace
