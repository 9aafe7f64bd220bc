// The update question of the real launcher as the user meets it on a real X server: answered
// from the keyboard, and asked while the user is busy in another program.
#include "tests/programa/programa_completo.h"
#include "update/banco_dados.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

namespace {

using namespace teste;

const QString kPergunta = QStringLiteral("^Morvena: Software de Gestão Financeira$");
const QString kPrincipal = QStringLiteral("^Bem-vindo$");
const QString kOutroPrograma = QStringLiteral("Outro programa");

// Runs one of the X tools on `display`; its standard output, trimmed.
QString FerramentaX(const QString& display, const QString& programa,
                    const QStringList& argumentos) {
    QProcess processo;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("DISPLAY"), display);
    processo.setProcessEnvironment(ambiente);
    processo.start(programa, argumentos);
    processo.waitForFinished(10000);
    return QString::fromUtf8(processo.readAllStandardOutput()).trimmed();
}

// The first visible window whose name matches `nome`, once there is one; 0 if none came.
quint64 EsperarJanela(const QString& display, const QString& nome) {
    quint64 janela = 0;
    EsperarAte(
        [&] {
            const QString achadas =
                FerramentaX(display, QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--name"), nome});
            janela = achadas.section(u'\n', 0, 0).toULongLong();
            return janela != 0;
        },
        30000);
    return janela;
}

quint64 JanelaComFoco(const QString& display) {
    return FerramentaX(display, QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")})
        .toULongLong();
}

// The window that `janela`'s WM_TRANSIENT_FOR names; 0 when it has none.
quint64 TransienteDe(const QString& display, quint64 janela) {
    // "WM_TRANSIENT_FOR(WINDOW): window id # 0x1a00007"
    const QString propriedade = FerramentaX(
        display, QStringLiteral("xprop"),
        {QStringLiteral("-id"), QString::number(janela), QStringLiteral("WM_TRANSIENT_FOR")});
    bool ok = false;
    const quint64 transiente = propriedade.section(u'#', 1).trimmed().toULongLong(&ok, 16);
    return ok ? transiente : 0;
}

// A program of the user's on the same display: an xmessage window.
class OutroPrograma {
public:
    explicit OutroPrograma(const QString& display) : display_(display) {
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("DISPLAY"), display);
        processo_.setProcessEnvironment(ambiente);
        processo_.start(QStringLiteral("xmessage"),
                        {QStringLiteral("-title"), kOutroPrograma, kOutroPrograma});
        janela_ = EsperarJanela(display, u'^' + kOutroPrograma + u'$');
        if (janela_ == 0)
            throw std::runtime_error("a janela do outro programa não apareceu");
    }
    ~OutroPrograma() {
        processo_.kill();
        processo_.waitForFinished();
    }
    OutroPrograma(const OutroPrograma&) = delete;
    OutroPrograma& operator=(const OutroPrograma&) = delete;

    quint64 Janela() const { return janela_; }
    // The user clicks into it: it takes the keyboard from whichever window had it.
    void Focar() const {
        FerramentaX(
            display_, QStringLiteral("xdotool"),
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(janela_)});
    }

private:
    QString display_;
    QProcess processo_;
    quint64 janela_ = 0;
};

// Holds the table versao locked for writing: the launcher's check waits on it, its window
// pumped, until this object goes.
class VersoesTravadas {
public:
    VersoesTravadas() : trava_(BancoDoPrograma()) {
        trava_.Consultar(QStringLiteral("lock tables versao write"));
    }

    // How long the launcher's reading of the table has been waiting on the lock, in
    // milliseconds; nothing while it is not waiting. Asked as the launcher's account: another
    // account sees only its own sessions.
    static std::optional<double> EsperaDoLauncher() {
        ConexaoBanco consulta(BancoDoLauncher());
        const ResultadoConsulta resultado =
            consulta.Consultar(QStringLiteral("select time_ms from information_schema.processlist "
                                              "where info = 'select * from versao'"));
        if (resultado.linhas.isEmpty())
            return std::nullopt;
        return resultado.linhas.first().first().toDouble();
    }

private:
    ConexaoBanco trava_;
};

TEST_F(ProgramaCompleto, EnterNoMaisTardeComFocoNaoBaixaNada) {
    publicador_.Publicar("Financeiro", "1", "Financeiro.exe", "v1");
    Programa programa(QStringLiteral(LAUNCHER_TESTE));
    Executar(programa);
    const QByteArray aplicado = programa.Arquivo("update.se");
    publicador_.Publicar("Financeiro", "2", "Financeiro.exe", "v2");
    const qsizetype antes = publicador_.Downloads();

    // The focus starts on "&Atualizar"; Tab takes it to "&Mais tarde".
    Executar(programa, {QStringLiteral("Tab"), QStringLiteral("Return")});

    EXPECT_EQ(publicador_.Downloads(), antes);
    EXPECT_EQ(programa.Arquivo("Financeiro.exe"), "v1");
    EXPECT_EQ(programa.Arquivo("update.se"), aplicado);
    ProdutoIniciado(programa, 2);
}

// The main window opens with the keyboard; while the check waits on the database the user
// clicks into another program. The question must still stand above the main window and ask
// for the keyboard, or the product would wait for an answer nobody sees.
TEST_F(ProgramaCompleto, APerguntaFicaSobreAJanelaPrincipalEnquantoOutroProgramaTemOFoco) {
    publicador_.Publicar("Financeiro", "1", "Financeiro.exe", "v1");
    Programa programa(QStringLiteral(LAUNCHER_TESTE));
    Executar(programa);
    publicador_.Publicar("Financeiro", "2", "Financeiro.exe", "v2");
    const QString display = tela_->Display();
    const OutroPrograma outro(display);
    std::optional<VersoesTravadas> travadas(std::in_place);

    auto execucao = Iniciar(programa);
    const quint64 principal = EsperarJanela(display, kPrincipal);
    ASSERT_NE(principal, 0u);
    ASSERT_TRUE(EsperarAte([&] { return JanelaComFoco(display) == principal; }, 30000));
    outro.Focar();
    ASSERT_EQ(JanelaComFoco(display), outro.Janela());
    std::optional<double> inicio;
    ASSERT_TRUE(EsperarAte(
        [&] { return (inicio = VersoesTravadas::EsperaDoLauncher()).has_value(); }, 30000))
        << "the launcher never read the table";
    // Qt takes its window for inactive only when no focus came back within a short grace; the
    // check goes on waiting well past it, as a slow server would keep it.
    ASSERT_TRUE(EsperarAte(
        [&] {
            const std::optional<double> espera = VersoesTravadas::EsperaDoLauncher();
            return espera && *espera >= *inicio + 1000;
        },
        30000))
        << "the launcher stopped waiting on the table";
    ASSERT_EQ(JanelaComFoco(display), outro.Janela());
    travadas.reset();

    const quint64 pergunta = EsperarJanela(display, kPergunta);
    ASSERT_NE(pergunta, 0u);
    EXPECT_EQ(TransienteDe(display, pergunta), principal);
    // Without a window manager, asking for the keyboard is being given it.
    EXPECT_TRUE(EsperarAte([&] { return JanelaComFoco(display) == pergunta; }));
    execucao->Responder(QStringLiteral("Escape"));
    ASSERT_TRUE(execucao->Terminar()) << "the launcher did not end by itself";
    EXPECT_EQ(programa.Arquivo("Financeiro.exe"), "v1");
}

} // namespace
