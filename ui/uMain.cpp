#include "ui/uMain.h"

#include "ui/estilo_p.h"
#include "ui/imagem_svg_p.h"
#include "ui/retangulo_arredondado_p.h"
#include "ui/uMensagens_p.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace {

constexpr QSize kTamanhoJanela{880, 440};
constexpr QRect kRetangulo =
    QRect(QPoint(0, 0), kTamanhoJanela).marginsRemoved(estilo::kMargensPainel);

// Inside the panel, from the top: logo and title band, download picture, the two status
// lines with their 15-pixel margins, and the progress bar 10 pixels off the bottom edge.
constexpr int kLargura = kRetangulo.width();
constexpr QRect kLogo{0, 0, 209, 103};
constexpr QRect kTitulo{209, 0, kLargura - 209, 103};
constexpr QRect kImagemDownload{0, 103, kLargura, 162};
constexpr QRect kStatus{0, 103 + 162 + 15, kLargura, 24};
constexpr QRect kDownload{0, kStatus.bottom() + 1 + 15, kLargura, 24};
constexpr QRect kBarra{10, kRetangulo.height() - 10 - 48, kLargura - 20, 48};

// The bar's widget works in int; sizes of files do not fit, so it shows a proportion.
constexpr int kEscalaBarra = 10000;

// Some desktops refuse to activate a newly shown window (focus-stealing prevention), and
// without a window manager nothing activates it: the product must start all the same.
constexpr int kEsperaAtivacaoMs = 1000;
// The window gets this long from its showing to reach the screen, so that the connection text
// is really drawn before the update starts working. A window still off the screen by then
// (unmapped, on another desktop) is not waited for at all.
constexpr int kEsperaExposicaoMs = 500;

} // namespace

TMain::TMain(QWidget* pai) : QWidget(pai) {
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("Bem-vindo"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kTamanhoJanela);
    CriarElementos();
    if (const QScreen* tela = screen())
        move(tela->availableGeometry().center() - rect().center());
}

TMain::~TMain() {
    DefinirCursorOcupado(false);
}

void TMain::CriarElementos() {
    Rectangle1 = new RetanguloArredondado(this);
    Rectangle1->setObjectName(QStringLiteral("Rectangle1"));
    Rectangle1->setGeometry(kRetangulo);

    Image8 = new ImagemSvg(Rectangle1);
    Image8->setObjectName(QStringLiteral("Image8"));
    Image8->setGeometry(kLogo);
    Image8->Carregar(QStringLiteral(":/imagens/logo.svg"));

    Text1 = estilo::CriarTexto(Rectangle1, QStringLiteral("Morvena: Software de Gestão Financeira"),
                               33, true);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(kTitulo);
    Text1->setWordWrap(true);

    Image1 = new ImagemSvg(Rectangle1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(kImagemDownload);
    Image1->Carregar(QStringLiteral(":/imagens/download.svg"));

    lblStatus = estilo::CriarTexto(Rectangle1, QStringLiteral("..."), 20, false);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(kStatus);

    labDowload =
        estilo::CriarTexto(Rectangle1, QStringLiteral("Verificando atualização"), 20, false);
    labDowload->setObjectName(QStringLiteral("labDowload"));
    labDowload->setGeometry(kDownload);

    pbprogresso = new QProgressBar(Rectangle1);
    pbprogresso->setObjectName(QStringLiteral("pbprogresso"));
    pbprogresso->setGeometry(kBarra);
    pbprogresso->setTextVisible(false);
    pbprogresso->setRange(0, kEscalaBarra);
    AtualizarBarra();
}

void TMain::DefinirAcaoAtivacao(AcaoAtivacao acao) {
    acaoAtivacao_ = std::move(acao);
}

void TMain::DefinirTextoDownload(const QString& texto) {
    labDowload->setText(texto);
}

void TMain::DefinirTextoStatus(const QString& texto) {
    lblStatus->setText(texto);
}

void TMain::DefinirMaximoProgresso(qint64 maximo) {
    maximo_ = std::max<qint64>(maximo, 0);
    valor_ = std::clamp<qint64>(valor_, 0, maximo_);
    AtualizarBarra();
}

void TMain::DefinirValorProgresso(qint64 valor) {
    valor_ = std::clamp<qint64>(valor, 0, maximo_);
    AtualizarBarra();
}

void TMain::AtualizarBarra() {
    // A maximum of 0 would turn the widget into a busy indicator; an empty bar is meant.
    const int mostrado =
        maximo_ > 0 ? static_cast<int>(static_cast<double>(valor_) / maximo_ * kEscalaBarra) : 0;
    pbprogresso->setValue(mostrado);
}

void TMain::DefinirProgressoVisivel(bool visivel) {
    pbprogresso->setVisible(visivel);
}

bool TMain::Exposta() const {
    const QWindow* janela = windowHandle();
    return janela && janela->isExposed();
}

void TMain::Bombear() {
    ++estatisticas_.bombeios;
    // Minimised, on another desktop, behind a locked screen or unmapped, the window may stay
    // off the screen for the whole update: waiting for it here would slow every pump.
    if (!Exposta())
        ++estatisticas_.bombeiosOcultos;
    QCoreApplication::processEvents();
}

void TMain::AguardarExposicao() {
    if (!isVisible() || Exposta() || !exibida_.isValid() ||
        exibida_.elapsed() >= kEsperaExposicaoMs)
        return;
    ++estatisticas_.esperasExposicao;
    // Wakes the wait below when the window system sends nothing at all.
    QTimer despertador;
    despertador.start(20);
    while (!Exposta() && exibida_.elapsed() < kEsperaExposicaoMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TMain::DefinirCursorOcupado(bool ocupado) {
    if (ocupado == cursorOcupado_)
        return;
    cursorOcupado_ = ocupado;
    if (ocupado)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void TMain::AvisarProblema(const QString& texto) {
    QMessageBox caixa(QMessageBox::Warning,
                      QStringLiteral("Morvena: Software de Gestão Financeira"), texto,
                      QMessageBox::Ok, this);
    // The text carries names of files and the libraries' messages: never read it as markup.
    caixa.setTextFormat(Qt::PlainText);
    caixa.exec();
}

std::optional<QString> TMain::PedirSenha(const QString& arquivo) {
    bool confirmou = false;
    const QString senha =
        QInputDialog::getText(this, QStringLiteral("Arquivo protegido"),
                              QStringLiteral("Digite a senha do arquivo %1:").arg(arquivo),
                              QLineEdit::Password, QString(), &confirmou);
    if (!confirmou)
        return std::nullopt;
    return senha;
}

bool TMain::Perguntar(const QString& texto, char tipo, const QList<TMyButtons>& botoes) {
    return TfrmMensagens::Mensagem(texto, tipo, botoes, this);
}

void TMain::FormShow() {
    contador = 0;
}

void TMain::FormActivate() {
    if (ativada_)
        return;
    ativada_ = true;
    AguardarExposicao();
    if (acaoAtivacao_)
        acaoAtivacao_();
    acaoTerminada_ = true;
}

void TMain::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    exibida_.start();
    FormShow();
    activateWindow();
    QTimer::singleShot(kEsperaAtivacaoMs, this, &TMain::FormActivate);
}

void TMain::changeEvent(QEvent* evento) {
    QWidget::changeEvent(evento);
    // The sequence pumps the window for a long time: it runs from the event loop, not
    // from inside the activation event's own delivery.
    if (evento->type() == QEvent::ActivationChange && isActiveWindow() && !ativada_)
        QTimer::singleShot(0, this, &TMain::FormActivate);
}

void TMain::closeEvent(QCloseEvent* evento) {
    // Closing the window mid-update would end the program with the product half-updated
    // and not started: the window goes away only when the sequence is over.
    if (acaoAtivacao_ && !acaoTerminada_) {
        evento->ignore();
        return;
    }
    QWidget::closeEvent(evento);
}
