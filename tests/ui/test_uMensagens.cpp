#include "ui/imagem_svg_p.h"
#include "ui/uMensagens_p.h"

#include "tests/support/esperar.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <stdexcept>

namespace {

using teste::EsperarAte;

// Only a window that never shows up, never becomes active or never closes runs into it, and
// that fails the test: a loaded machine may be slow, never this slow.
constexpr int kPrazoSegurancaMs = 60000;

using Acao = std::function<void(TfrmMensagens&)>;

const QString kTitulo = QStringLiteral("Morvena: Software de Gestão Financeira");
const QString kPergunta = QStringLiteral("Atualização do Morvena Disponível");

// Where each element sits, in window coordinates.
const std::map<QString, QRect> kPosicoes = {
    {QStringLiteral("Rectangle1"), {9, 9, 601, 223}},
    {QStringLiteral("Image"), {9, 11, 601, 81}},
    {QStringLiteral("lblMensagem"), {9, 92, 601, 78}},
    {QStringLiteral("btnNao"), {355, 171, 110, 35}},
    {QStringLiteral("btnSim"), {472, 171, 107, 35}},
    {QStringLiteral("btnOk"), {50, 176, 70, 35}},
};

template <typename T = QWidget> T& Filho(const QWidget& janela, const QString& nome) {
    T* filho = janela.findChild<T*>(nome);
    if (filho == nullptr)
        throw std::runtime_error("no child named " + nome.toStdString());
    return *filho;
}

QRect PosicaoNaJanela(const QWidget& janela, const QWidget& filho) {
    return {filho.mapTo(&janela, QPoint(0, 0)), filho.size()};
}

// An access key clicks only at the end of the button's short pressed animation, so a key that
// answers shows at once as a closed window or a button held down.
bool RespostaEmCurso(const TfrmMensagens& janela) {
    const QList<QPushButton*> botoes = janela.findChildren<QPushButton*>();
    return !janela.isVisible() ||
           std::ranges::any_of(botoes, [](const QPushButton* botao) { return botao->isDown(); });
}

// What happened to one question.
struct Resposta {
    bool janelaApareceu = false;
    bool janelaAtiva = false;
    QString focoInicial;        // the button holding the focus once the window was active
    bool acaoRespondeu = false; // the action closed the window or set a button answering it
    bool fechada = false;       // the window closed before the safety deadline
    QList<int> resultados;      // every result the window was closed with, in order
    bool resultado = false;
};

// Closes a window the action left unanswered, the way the user would, so that whatever the
// action did shows as a second result.
void FecharSeSemResposta(TfrmMensagens& janela, Resposta& resposta) {
    resposta.acaoRespondeu = RespostaEmCurso(janela);
    if (!resposta.acaoRespondeu)
        janela.reject();
    resposta.fechada = EsperarAte([&janela] { return !janela.isVisible(); });
    if (!resposta.fechada)
        janela.reject();
}

// Asks through the real entry point, over `principal`. Once the modal window is up and active,
// `olhar` inspects it and `acao` answers it; a window the action left open is then closed as
// "&Mais tarde". A watchdog keeps a window that never showed up from hanging the test.
Resposta Perguntar(const QString& texto, char tipo, const QList<TMyButtons>& botoes,
                   const Acao& acao, const Acao& olhar = {}, const QWidget* principal = nullptr) {
    Resposta resposta;
    QTimer vigia;
    vigia.setSingleShot(true);
    QObject::connect(&vigia, &QTimer::timeout, [] {
        if (QWidget* janela = QApplication::activeModalWidget())
            janela->close();
    });
    QTimer::singleShot(0, [&] {
        auto* janela = qobject_cast<TfrmMensagens*>(QApplication::activeModalWidget());
        if (janela == nullptr)
            return;
        vigia.stop();
        resposta.janelaApareceu = true;
        QObject::connect(janela, &QDialog::finished, janela,
                         [&resposta](int resultado) { resposta.resultados.append(resultado); });
        // Keys reach a window only once it is active: the window asks for that itself.
        resposta.janelaAtiva =
            EsperarAte([janela] { return QApplication::activeWindow() == janela; });
        if (const QWidget* foco = janela->focusWidget())
            resposta.focoInicial = foco->objectName();
        if (olhar)
            olhar(*janela);
        acao(*janela);
        // Whatever the action queued is handled before its effect is judged.
        QCoreApplication::processEvents();
        FecharSeSemResposta(*janela, resposta);
    });
    vigia.start(kPrazoSegurancaMs);
    resposta.resultado = TfrmMensagens::Mensagem(texto, tipo, botoes, principal);
    return resposta;
}

void Tecla(QWidget& alvo, int tecla, Qt::KeyboardModifiers modificadores = Qt::NoModifier,
           const QString& texto = {}) {
    QKeyEvent pressiona(QEvent::KeyPress, tecla, modificadores, texto);
    QApplication::sendEvent(&alvo, &pressiona);
    QKeyEvent solta(QEvent::KeyRelease, tecla, modificadores, texto);
    QApplication::sendEvent(&alvo, &solta);
}

// Keys go where the user's keystrokes would: to the focused widget, else the window.
QWidget& Foco(TfrmMensagens& janela) {
    QWidget* foco = janela.focusWidget();
    return foco != nullptr ? *foco : janela;
}

Acao Clicar(const QString& botao) {
    return [botao](TfrmMensagens& janela) { Filho<QPushButton>(janela, botao).click(); };
}

Acao Teclar(int tecla, Qt::KeyboardModifiers modificadores = Qt::NoModifier,
            const QString& texto = {}) {
    return [=](TfrmMensagens& janela) { Tecla(Foco(janela), tecla, modificadores, texto); };
}

// Keys one after the other, each to whatever has the focus by then.
Acao Teclas(const QList<int>& teclas) {
    return [teclas](TfrmMensagens& janela) {
        for (const int tecla : teclas)
            Tecla(Foco(janela), tecla);
    };
}

Acao AltMais(char letra) {
    return Teclar(Qt::Key_A + (letra - 'A'), Qt::AltModifier, QString(QChar(letra).toLower()));
}

// A picture as ImagemSvg draws it at the given size; an empty resource gives an empty picture.
QImage Desenho(const QString& recurso, const QSize& tamanho) {
    QWidget pai;
    ImagemSvg imagem(&pai);
    imagem.resize(tamanho);
    if (!recurso.isEmpty())
        imagem.Carregar(recurso);
    return imagem.grab().toImage();
}

// Collects what the program writes to the console while it lives: the program logs nothing.
class MensagensDoQt {
public:
    MensagensDoQt() : anterior_(qInstallMessageHandler(&Guardar)) { recebidas().clear(); }
    ~MensagensDoQt() { qInstallMessageHandler(anterior_); }
    MensagensDoQt(const MensagensDoQt&) = delete;
    MensagensDoQt& operator=(const MensagensDoQt&) = delete;

    static QStringList& recebidas() {
        static QStringList lista;
        return lista;
    }

private:
    static void Guardar(QtMsgType, const QMessageLogContext&, const QString& texto) {
        // The tests' offscreen platform cannot raise a window and says so: that is not ours.
        if (!texto.contains(QStringLiteral("does not support raise()")))
            recebidas().append(texto);
    }
    QtMessageHandler anterior_;
};

QColor Pixel(const QImage& imagem, int x, int y) {
    return QColor::fromRgba(imagem.pixel(x, y));
}

TEST(JanelaDeMensagem, PoeCadaElementoComSuasDefinicoesDeProjeto) {
    const TfrmMensagens janela;
    EXPECT_EQ(janela.size(), QSize(625, 247));
    EXPECT_EQ(janela.minimumSize(), janela.maximumSize());
    EXPECT_TRUE(janela.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(janela.testAttribute(Qt::WA_TranslucentBackground));

    for (const auto& [nome, posicao] : kPosicoes)
        EXPECT_EQ(PosicaoNaJanela(janela, Filho(janela, nome)), posicao) << nome.toStdString();

    EXPECT_TRUE(Filho<ImagemSvg>(janela, QStringLiteral("Image")).Vazia());
    EXPECT_TRUE(Filho(janela, QStringLiteral("Rectangle1"))
                    .testAttribute(Qt::WA_TransparentForMouseEvents));

    const auto& rotulo = Filho<QLabel>(janela, QStringLiteral("lblMensagem"));
    EXPECT_EQ(rotulo.text(), QStringLiteral("Bem-vindo"));
    EXPECT_EQ(rotulo.font().pixelSize(), 33);
    EXPECT_TRUE(rotulo.font().bold());
    EXPECT_EQ(rotulo.palette().color(QPalette::WindowText), QColor(0xDD, 0xDD, 0xDD));
    EXPECT_EQ(rotulo.alignment(), Qt::AlignCenter);
    EXPECT_TRUE(rotulo.wordWrap());
    EXPECT_TRUE(rotulo.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(JanelaDeMensagem, APerguntaDaAtualizacaoCabeNoRotuloQuebrada) {
    const TfrmMensagens janela;
    const auto& rotulo = Filho<QLabel>(janela, QStringLiteral("lblMensagem"));
    const QRect ocupado =
        QFontMetrics(rotulo.font())
            .boundingRect(rotulo.rect(), Qt::AlignCenter | Qt::TextWordWrap, kPergunta);
    EXPECT_TRUE(rotulo.rect().contains(ocupado)) << ocupado.width() << "x" << ocupado.height();
}

struct CasoBotao {
    const char* nome;
    const char* legenda;
};

void PrintTo(const CasoBotao& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class BotoesDaJanela : public ::testing::TestWithParam<CasoBotao> {};

TEST_P(BotoesDaJanela, ComecamOcultosComLegendaFontePequenaEFiguraAEsquerda) {
    const TfrmMensagens janela;
    const auto& botao = Filho<QPushButton>(janela, QString::fromLatin1(GetParam().nome));
    EXPECT_TRUE(botao.isHidden());
    EXPECT_EQ(botao.text(), QString::fromUtf8(GetParam().legenda));
    EXPECT_EQ(botao.font().pixelSize(), 9);
    EXPECT_EQ(botao.isDefault(), botao.objectName() == QStringLiteral("btnSim"));

    const auto& figura = Filho<ImagemSvg>(botao, QStringLiteral("figura"));
    EXPECT_FALSE(figura.Vazia());
    EXPECT_EQ(figura.size(), QSize(30, 29));
    EXPECT_LT(figura.x(), 5);
    EXPECT_EQ(figura.geometry().center().y(), botao.rect().center().y());
}

INSTANTIATE_TEST_SUITE_P(TresBotoes, BotoesDaJanela,
                         ::testing::Values(CasoBotao{"btnNao", "&Mais tarde"},
                                           CasoBotao{"btnSim", "&Atualizar"},
                                           CasoBotao{"btnOk", "&OK"}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(JanelaDeMensagem, PintaUmPainelTranslucidoComBordaESombraDentroDaJanela) {
    TfrmMensagens janela;
    const QImage imagem = janela.grab().toImage();
    ASSERT_EQ(imagem.size(), QSize(625, 247));

    // Outside the panel, up and to the left: nothing at all.
    EXPECT_EQ(Pixel(imagem, 0, 0).alpha(), 0);
    EXPECT_EQ(Pixel(imagem, 0, 120).alpha(), 0);

    // The white border, then the teal fill: translucent, and a little darker where the shadow
    // shows through it, but still the same hue.
    EXPECT_EQ(Pixel(imagem, 10, 120), QColor(Qt::white));
    const QColor painel = Pixel(imagem, 30, 200);
    EXPECT_GE(painel.alpha(), 220);
    EXPECT_LT(painel.alpha(), 255);
    EXPECT_LE(painel.red(), 0x06);
    EXPECT_NEAR(painel.greenF() / painel.blueF(), 0x5B / double(0x79), 0.03);
    EXPECT_LE(painel.blue(), 0x79);
    EXPECT_GE(painel.blue(), 0x79 * 8 / 10);

    // The shadow falls down and to the right, in black, and fades out before the window's edge.
    const QColor sombra = Pixel(imagem, 612, 120);
    EXPECT_EQ(sombra.rgb() & 0xFFFFFF, 0u);
    EXPECT_GT(sombra.alpha(), 40);
    EXPECT_LE(sombra.alpha(), 153);
    EXPECT_GT(Pixel(imagem, 300, 234).alpha(), Pixel(imagem, 300, 6).alpha());
    for (int y = 0; y < imagem.height(); ++y)
        ASSERT_LT(Pixel(imagem, imagem.width() - 1, y).alpha(), 8) << y;
    for (int x = 0; x < imagem.width(); ++x)
        ASSERT_LT(Pixel(imagem, x, imagem.height() - 1).alpha(), 8) << x;
}

struct CasoVisiveis {
    const char* descricao;
    QList<TMyButtons> botoes;
    bool nao, sim, ok;
};

void PrintTo(const CasoVisiveis& caso, std::ostream* saida) {
    *saida << caso.descricao;
}

class BotoesMostrados : public ::testing::TestWithParam<CasoVisiveis> {};

TEST_P(BotoesMostrados, MostraExatamenteOsBotoesNomeadosEmSeusLugares) {
    const CasoVisiveis& caso = GetParam();
    std::map<QString, bool> visiveis;
    std::map<QString, QRect> posicoes;
    int quantos = 0;
    const auto olhar = [&](TfrmMensagens& janela) {
        for (const QPushButton* botao : janela.findChildren<QPushButton*>()) {
            visiveis[botao->objectName()] = botao->isVisible();
            posicoes[botao->objectName()] = PosicaoNaJanela(janela, *botao);
            quantos += botao->isVisible() ? 1 : 0;
        }
    };
    const Resposta resposta = Perguntar(
        kPergunta, 'I', caso.botoes, [](TfrmMensagens& j) { j.reject(); }, olhar);

    ASSERT_TRUE(resposta.janelaApareceu);
    EXPECT_EQ(visiveis[QStringLiteral("btnNao")], caso.nao);
    EXPECT_EQ(visiveis[QStringLiteral("btnSim")], caso.sim);
    EXPECT_EQ(visiveis[QStringLiteral("btnOk")], caso.ok);
    EXPECT_EQ(quantos, int(caso.nao) + int(caso.sim) + int(caso.ok));
    for (const auto& [nome, posicao] : posicoes)
        EXPECT_EQ(posicao, kPosicoes.at(nome)) << nome.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Listas, BotoesMostrados,
    ::testing::Values(CasoVisiveis{"SimNao", {mbSim, mbNao}, true, true, false},
                      CasoVisiveis{"Ok", {mbOk}, false, false, true},
                      CasoVisiveis{"Nao", {mbNao}, true, false, false},
                      CasoVisiveis{"SimDuasVezes", {mbSim, mbSim}, false, true, false},
                      CasoVisiveis{"Todos", {mbOk, mbNao, mbSim}, true, true, true},
                      // Any value past the known ones counts as mbOk.
                      CasoVisiveis{
                          "Desconhecido", {static_cast<TMyButtons>(3)}, false, false, true},
                      // No buttons at all: "&OK" still offers a way to close.
                      CasoVisiveis{"Nenhum", {}, false, false, true}),
    [](const auto& info) { return std::string(info.param.descricao); });

struct CasoResposta {
    const char* descricao;
    QList<TMyButtons> botoes;
    Acao acao;
    bool responde;
    int resultadoDaJanela;
    bool resultado;
    const char* focoInicial;
};

void PrintTo(const CasoResposta& caso, std::ostream* saida) {
    *saida << caso.descricao;
}

class Respostas : public ::testing::TestWithParam<CasoResposta> {};

TEST_P(Respostas, SoAtualizarAceita) {
    const CasoResposta& caso = GetParam();
    const Resposta resposta = Perguntar(kPergunta, 'I', caso.botoes, caso.acao);
    ASSERT_TRUE(resposta.janelaApareceu);
    ASSERT_TRUE(resposta.janelaAtiva);
    EXPECT_EQ(resposta.focoInicial, QString::fromLatin1(caso.focoInicial));
    EXPECT_EQ(resposta.acaoRespondeu, caso.responde);
    EXPECT_TRUE(resposta.fechada);
    // A key that does nothing leaves "&Mais tarde" from the closing as the only result.
    EXPECT_EQ(resposta.resultados, QList<int>{caso.resultadoDaJanela});
    EXPECT_EQ(resposta.resultado, caso.resultado);
}

const QList<TMyButtons> kSimNao = {mbSim, mbNao};
const QList<TMyButtons> kOk = {mbOk};
constexpr int kSim = TfrmMensagens::ResultadoSim;
constexpr int kNao = TfrmMensagens::ResultadoNao;

INSTANTIATE_TEST_SUITE_P(
    Acoes, Respostas,
    ::testing::Values(
        CasoResposta{"ClicaAtualizar", kSimNao, Clicar(QStringLiteral("btnSim")), true, kSim, true,
                     "btnSim"},
        CasoResposta{"ClicaMaisTarde", kSimNao, Clicar(QStringLiteral("btnNao")), true, kNao, false,
                     "btnSim"},
        CasoResposta{"ClicaOk", kOk, Clicar(QStringLiteral("btnOk")), true, kNao, false, "btnOk"},
        CasoResposta{"Escape", kSimNao, Teclar(Qt::Key_Escape), true, kNao, false, "btnSim"},
        CasoResposta{"EnterNoPadrao", kSimNao, Teclar(Qt::Key_Return), true, kSim, true, "btnSim"},
        CasoResposta{"EnterDoTecladoNumerico", kSimNao, Teclar(Qt::Key_Enter, Qt::KeypadModifier),
                     true, kSim, true, "btnSim"},
        CasoResposta{"TabEEnterEmMaisTarde", kSimNao, Teclas({Qt::Key_Tab, Qt::Key_Return}), true,
                     kNao, false, "btnSim"},
        CasoResposta{"TabEEspacoEmMaisTarde", kSimNao, Teclas({Qt::Key_Tab, Qt::Key_Space}), true,
                     kNao, false, "btnSim"},
        // The hidden "&OK" never takes the focus: a second Tab is back on "&Atualizar".
        CasoResposta{"DoisTabsEEnter", kSimNao, Teclas({Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}),
                     true, kSim, true, "btnSim"},
        CasoResposta{"EnterEmOk", kOk, Teclar(Qt::Key_Return), true, kNao, false, "btnOk"},
        CasoResposta{"AltA", kSimNao, AltMais('A'), true, kSim, true, "btnSim"},
        CasoResposta{"AltM", kSimNao, AltMais('M'), true, kNao, false, "btnSim"},
        CasoResposta{"AltO", kOk, AltMais('O'), true, kNao, false, "btnOk"},
        // Keys of a button the question does not offer do nothing.
        CasoResposta{"AltAComAtualizarOculto", kOk, AltMais('A'), false, kNao, false, "btnOk"}),
    [](const auto& info) { return std::string(info.param.descricao); });

struct CasoTipo {
    char tipo;
    const char* figura; // empty: the kind has no picture
};

void PrintTo(const CasoTipo& caso, std::ostream* saida) {
    *saida << caso.tipo;
}

class FiguraDoTipo : public ::testing::TestWithParam<CasoTipo> {};

TEST_P(FiguraDoTipo, MostraAFiguraDoTipoOuNenhuma) {
    const CasoTipo& caso = GetParam();
    QImage mostrada;
    bool vazia = false;
    QString texto;
    bool simVisivel = false;
    const auto olhar = [&](TfrmMensagens& janela) {
        auto& imagem = Filho<ImagemSvg>(janela, QStringLiteral("Image"));
        mostrada = imagem.grab().toImage();
        vazia = imagem.Vazia();
        texto = Filho<QLabel>(janela, QStringLiteral("lblMensagem")).text();
        simVisivel = Filho(janela, QStringLiteral("btnSim")).isVisible();
    };
    const MensagensDoQt console;
    const Resposta resposta =
        Perguntar(kPergunta, caso.tipo, kSimNao, Clicar(QStringLiteral("btnSim")), olhar);

    ASSERT_TRUE(resposta.janelaApareceu);
    const QString figura = QString::fromLatin1(caso.figura);
    EXPECT_EQ(vazia, figura.isEmpty());
    EXPECT_TRUE(mostrada == Desenho(figura, kPosicoes.at(QStringLiteral("Image")).size()));
    // The rest of the window is the same with or without a picture.
    EXPECT_EQ(texto, kPergunta);
    EXPECT_TRUE(simVisivel);
    EXPECT_TRUE(resposta.resultado);
    EXPECT_TRUE(console.recebidas().isEmpty()) << console.recebidas().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Letras, FiguraDoTipo,
                         ::testing::Values(CasoTipo{'C', ":/imagens/Cuidado_m.svg"},
                                           CasoTipo{'I', ":/imagens/Informacao_m.svg"},
                                           CasoTipo{'x', ":/imagens/Informacao_m.svg"},
                                           CasoTipo{'i', ":/imagens/Informacao_m.svg"},
                                           CasoTipo{'D', ""}, CasoTipo{'E', ""}, CasoTipo{'Q', ""}),
                         [](const auto& info) { return std::string("Tipo_") + info.param.tipo; });

// The user went to another program while the update was checked: the question still stands
// above the main window, centred over it, and takes the keyboard.
TEST(JanelaDeMensagem, AbreModalSobreAJanelaPrincipalQualquerQueSejaAAtivaEDepoisEhDestruida) {
    QWidget principal;
    principal.setGeometry(40, 30, 880, 440);
    principal.show();
    QWidget outroPrograma;
    outroPrograma.setGeometry(500, 300, 300, 200);
    outroPrograma.show();
    outroPrograma.activateWindow();
    ASSERT_TRUE(EsperarAte([&] { return QApplication::activeWindow() == &outroPrograma; }));

    QString titulo, texto;
    bool modal = false, semDono = false, acimaDaPrincipal = false;
    QPoint centro;
    const auto olhar = [&](TfrmMensagens& janela) {
        titulo = janela.windowTitle();
        texto = Filho<QLabel>(janela, QStringLiteral("lblMensagem")).text();
        modal = janela.windowModality() != Qt::NonModal;
        semDono = janela.parent() == nullptr;
        acimaDaPrincipal = janela.windowHandle()->transientParent() == principal.windowHandle();
        centro = janela.frameGeometry().center();
    };
    const QString pergunta = QStringLiteral("Excluir o arquivo?");
    const Resposta resposta =
        Perguntar(pergunta, 'Q', kSimNao, Clicar(QStringLiteral("btnNao")), olhar, &principal);

    ASSERT_TRUE(resposta.janelaApareceu);
    EXPECT_TRUE(resposta.janelaAtiva);
    EXPECT_EQ(titulo, kTitulo);
    EXPECT_EQ(texto, pergunta);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(semDono);
    EXPECT_TRUE(acimaDaPrincipal);
    EXPECT_LE((centro - principal.frameGeometry().center()).manhattanLength(), 1);
    EXPECT_TRUE(std::ranges::none_of(QApplication::allWidgets(), [](QWidget* janela) {
        return qobject_cast<TfrmMensagens*>(janela) != nullptr;
    }));
}

TEST(JanelaDeMensagem, SemJanelaPrincipalAbreCentradaNaTela) {
    QPoint centro;
    const Resposta resposta =
        Perguntar(kPergunta, 'I', kSimNao, Clicar(QStringLiteral("btnNao")),
                  [&](TfrmMensagens& janela) { centro = janela.frameGeometry().center(); });
    ASSERT_TRUE(resposta.janelaApareceu);
    const QPoint centroDaTela = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((centro - centroDaTela).manhattanLength(), 1);
}

} // namespace
