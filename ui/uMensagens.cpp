#include "ui/uMensagens_p.h"

#include "ui/estilo_p.h"
#include "ui/imagem_svg_p.h"
#include "ui/retangulo_arredondado_p.h"

#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QWindow>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

const QString kTitulo = QStringLiteral("Morvena: Software de Gestão Financeira");

constexpr QSize kTamanhoJanela(625, 247);

constexpr qreal kDistanciaSombra = 3;
constexpr qreal kDirecaoSombraGraus = 45;
constexpr qreal kSuavidadeSombra = 0.3;
constexpr qreal kOpacidadeSombra = 0.6;
// Blur radius, in pixels, of a shadow of softness 1. With 0.3 the blur reaches 9 px past the
// offset shadow, which the panel's margins still hold.
constexpr qreal kDesfoqueMaximo = 30;

constexpr QSize kTamanhoFiguraBotao(30, 29);
constexpr int kRecuoFiguraBotao = 3;

// A push button with its picture at the left and its caption centred in the room beside
// the picture: centred on the whole face, a short caption ("&OK") would run under the picture.
class BotaoComFigura : public QPushButton {
public:
    BotaoComFigura(const QString& texto, const QString& figura, QWidget* pai)
        : QPushButton(texto, pai) {
        auto* imagem = new ImagemSvg(this);
        imagem->setObjectName(QStringLiteral("figura"));
        imagem->setGeometry(
            QRect(QPoint(kRecuoFiguraBotao, kRecuoFiguraBotao), kTamanhoFiguraBotao));
        imagem->Carregar(figura);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter pintor(this);
        QStyleOptionButton opcao;
        initStyleOption(&opcao);
        pintor.drawControl(QStyle::CE_PushButtonBevel, opcao);
        opcao.rect = AreaDoTexto();
        pintor.drawControl(QStyle::CE_PushButtonLabel, opcao);
        if (hasFocus()) {
            QStyleOptionFocusRect foco;
            foco.initFrom(this);
            foco.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &opcao, this);
            pintor.drawPrimitive(QStyle::PE_FrameFocusRect, foco);
        }
    }

private:
    QRect AreaDoTexto() const {
        const int esquerda = 2 * kRecuoFiguraBotao + kTamanhoFiguraBotao.width();
        return rect().adjusted(esquerda, 0, -kRecuoFiguraBotao, 0);
    }
};

QPushButton* CriarBotao(QWidget* pai, const char* nome, const QString& texto, const QString& figura,
                        const QRect& geometria) {
    auto* botao = new BotaoComFigura(texto, figura, pai);
    botao->setObjectName(QLatin1String(nome));
    botao->setGeometry(geometria);
    QFont fonte = botao->font();
    fonte.setPixelSize(9);
    botao->setFont(fonte);
    // Enter presses the focused button, as Space does: "&Mais tarde" with the focus answers
    // "&Mais tarde".
    botao->setAutoDefault(true);
    return botao;
}

QGraphicsDropShadowEffect* CriarSombra(QObject* pai) {
    auto* sombra = new QGraphicsDropShadowEffect(pai);
    // Screen y grows downwards, so 45 degrees points down and to the right.
    const qreal direcao = kDirecaoSombraGraus * std::numbers::pi / 180.0;
    sombra->setOffset(kDistanciaSombra * std::cos(direcao), kDistanciaSombra * std::sin(direcao));
    sombra->setBlurRadius(kSuavidadeSombra * kDesfoqueMaximo);
    QColor cor(Qt::black);
    cor.setAlphaF(kOpacidadeSombra);
    sombra->setColor(cor);
    return sombra;
}

} // namespace

TfrmMensagens::TfrmMensagens(QWidget* pai) : QDialog(pai, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmMensagens"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kTamanhoJanela);
    CriarPainel();
    CriarBotoes();
    FormCreate();
}

void TfrmMensagens::CriarPainel() {
    Rectangle1 = new RetanguloArredondado(this);
    Rectangle1->setObjectName(QStringLiteral("Rectangle1"));
    Rectangle1->setGeometry(rect().marginsRemoved(estilo::kMargensPainel));
    Rectangle1->setGraphicsEffect(CriarSombra(Rectangle1));

    Image = new ImagemSvg(Rectangle1);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setGeometry(0, 2, Rectangle1->width(), 81);
    CriarTexto();
}

void TfrmMensagens::CriarTexto() {
    lblMensagem = estilo::CriarTexto(Rectangle1, QStringLiteral("Bem-vindo"), 33, true);
    lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
    lblMensagem->setGeometry(0, Image->geometry().bottom() + 1, Rectangle1->width(), 78);
    // The text comes from the caller: never read it as markup.
    lblMensagem->setTextFormat(Qt::PlainText);
    lblMensagem->setWordWrap(true);
}

void TfrmMensagens::CriarBotoes() {
    btnNao = CriarBotao(this, "btnNao", QStringLiteral("&Mais tarde"),
                        QStringLiteral(":/imagens/botao_mais_tarde.svg"), {355, 171, 110, 35});
    btnSim = CriarBotao(this, "btnSim", QStringLiteral("&Atualizar"),
                        QStringLiteral(":/imagens/botao_atualizar.svg"), {472, 171, 107, 35});
    btnOk = CriarBotao(this, "btnOk", QStringLiteral("&OK"),
                       QStringLiteral(":/imagens/botao_ok.svg"), {50, 176, 70, 35});
    btnSim->setDefault(true);
    connect(btnNao, &QPushButton::clicked, this, [this] { done(ResultadoNao); });
    connect(btnSim, &QPushButton::clicked, this, [this] { done(ResultadoSim); });
    connect(btnOk, &QPushButton::clicked, this, [this] { done(ResultadoNao); });
}

void TfrmMensagens::FormCreate() {
    btnOk->hide();
    btnSim->hide();
    btnNao->hide();
}

void TfrmMensagens::reject() {
    done(ResultadoNao);
}

bool TfrmMensagens::Mensagem(const QString& Texto, char Tipo, const QList<TMyButtons>& Botoes,
                             const QWidget* janelaPrincipal) {
    // No owner: the window lives exactly as long as this call, also when a step throws.
    const auto janela = std::make_unique<TfrmMensagens>();
    janela->lblMensagem->setText(Texto);
    janela->setWindowTitle(kTitulo);
    janela->MostrarBotoes(Botoes);
    janela->CarregarFigura(Tipo);
    janela->FocarBotaoPadrao();
    janela->CentralizarSobre(janelaPrincipal);
    janela->ManterAcimaDe(janelaPrincipal);
    const int resultado = janela->exec();
    return resultado == ResultadoOk || resultado == ResultadoSim;
}

void TfrmMensagens::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // The user may have gone to another program while the update was checked: a question
    // left behind it would keep the product waiting for an answer nobody sees.
    raise();
    activateWindow();
}

void TfrmMensagens::MostrarBotoes(const QList<TMyButtons>& Botoes) {
    for (const TMyButtons botao : Botoes) {
        switch (botao) {
        case mbSim:
            btnSim->show();
            break;
        case mbNao:
            btnNao->show();
            break;
        default:
            btnOk->show();
            break;
        }
    }
    // The program always names its buttons; a question without any still needs a way out,
    // and "&OK" answers it without accepting anything.
    if (Botoes.isEmpty())
        btnOk->show();
}

QString TfrmMensagens::RecursoDoTipo(char Tipo) {
    switch (Tipo) {
    case 'C':
        return QStringLiteral(":/imagens/Cuidado_m.svg");
    case 'D':
        return QStringLiteral(":/imagens/Deletar_m.svg");
    case 'E':
        return QStringLiteral(":/imagens/Erro_m.svg");
    case 'Q':
        return QStringLiteral(":/imagens/Questao_m.svg");
    default:
        return QStringLiteral(":/imagens/Informacao_m.svg");
    }
}

void TfrmMensagens::CarregarFigura(char Tipo) {
    // A missing or broken picture must never keep the question from being asked.
    try {
        const QString recurso = RecursoDoTipo(Tipo);
        // Checked first so that a kind without artwork stays silent instead of having the
        // SVG reader complain on the console.
        if (QFile::exists(recurso))
            Image->Carregar(recurso);
        else
            Image->Limpar();
    } catch (...) {
        Image->Limpar();
    }
}

void TfrmMensagens::FocarBotaoPadrao() {
    for (QPushButton* botao : {btnSim, btnOk, btnNao}) {
        if (!botao->isHidden()) {
            botao->setFocus();
            return;
        }
    }
}

void TfrmMensagens::CentralizarSobre(const QWidget* janelaPrincipal) {
    QRect area(QPoint(), size());
    if (janelaPrincipal != nullptr)
        area.moveCenter(janelaPrincipal->frameGeometry().center());
    else if (const QScreen* tela = QGuiApplication::primaryScreen())
        area.moveCenter(tela->availableGeometry().center());
    else
        return;
    move(area.topLeft());
}

void TfrmMensagens::ManterAcimaDe(const QWidget* janelaPrincipal) {
    QWindow* const acima = janelaPrincipal ? janelaPrincipal->window()->windowHandle() : nullptr;
    if (acima == nullptr)
        return;
    // The window has no owner, so the window system learns from its transient parent that
    // it belongs above the main window.
    winId();
    windowHandle()->setTransientParent(acima);
}
