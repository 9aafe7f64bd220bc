/*
 * Builds the world the whole-program tests run the launcher in: an Xvfb display found by probing,
 * the publisher's database account read from the test servers' folder, published files under the
 * web root with their rows in the versao table, a temporary program folder, and one launcher
 * process per Execucao. Execucao starts the launcher with DISPLAY, the xcb platform and the given
 * session bus, then reaches its windows through xdotool on that same display. Every setup failure
 * goes through Falhar, so it surfaces as std::runtime_error.
 */
#include "tests/programa/ambiente_programa.h"

#include "codec/codec_se.h"
#include "tests/support/arquivos.h"
#include "tests/support/companheiros.h"
#include "tests/support/tabela_versao.h"
#include "update/banco_dados.h"
#include "update/pasta_programa.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>
#include <stdexcept>

namespace teste {
namespace {

// PASTA_SERVIDORES is a compile-time definition; every path to the database password, the web root
// and the access log is built on it.
const QString kServidores = QStringLiteral(PASTA_SERVIDORES);
// Anchored at both ends, so the xdotool name search matches only a window whose title is exactly
// this text, not one that merely contains it.
const QString kTituloDialogo = QStringLiteral("^Morvena: Software de Gestão Financeira$");

// The message is converted to a UTF-8 std::string so the exception's what() carries it unchanged.
[[noreturn]] void Falhar(const QString& oque) {
    throw std::runtime_error(oque.toStdString());
}

// Runs a command of the X tools on `display`; its standard output, trimmed.
QString Xdotool(const QString& display, const QStringList& argumentos) {
    // If xdotool does not finish within 10 s, only the output read so far is returned; callers
    // read an empty result as "no window yet".
    QProcess processo;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    // DISPLAY is set on a copy of this process's environment, so only the child sees the virtual
    // display.
    ambiente.insert(QStringLiteral("DISPLAY"), display);
    processo.setProcessEnvironment(ambiente);
    processo.start(QStringLiteral("xdotool"), argumentos);
    processo.waitForFinished(10000);
    // Trimming drops the trailing newline, so a single window id compares cleanly; several ids
    // stay separated by '\n'.
    return QString::fromUtf8(processo.readAllStandardOutput()).trimmed();
}

} // namespace

QString PastaServidores() {
    return kServidores;
}

ConfiguracaoBanco BancoDoPrograma() {
    // The password file is written when the test database server is set up, so its absence means
    // that server was never started.
    QFile senha(kServidores + QStringLiteral("/banco/senha-publicador"));
    if (!senha.open(QIODevice::ReadOnly))
        Falhar(QStringLiteral("servidor MariaDB dos testes não iniciado: falta ") +
               senha.fileName());
    ConfiguracaoBanco publicador;
    // The connection uses TCP on loopback at the PORTA_BANCO port fixed at build time.
    publicador.host = QStringLiteral("127.0.0.1");
    publicador.porta = PORTA_BANCO;
    publicador.nome = QStringLiteral("tarvix1");
    publicador.usuario = QStringLiteral("publicador");
    publicador.senha = QString::fromUtf8(senha.readAll()).trimmed();
    return publicador;
}

ConfiguracaoBanco BancoDoLauncher() {
    // Same host, port and database as the publisher; only the account and password change.
    ConfiguracaoBanco launcher = BancoDoPrograma();
    launcher.usuario = QStringLiteral("tarvix1");
    launcher.senha = QStringLiteral(SENHA_BANCO);
    return launcher;
}

void ExecutarSql(const QStringList& comandos) {
    // All statements share one connection, so session state set by an earlier statement is seen by
    // the later ones.
    ConexaoBanco conexao(BancoDoPrograma());
    for (const QString& comando : comandos)
        conexao.Consultar(comando);
}

namespace {

// True once a client can open the display while `xvfb` still runs: a launcher started on a
// display that does not take clients yet dies at once, and an Xvfb that found its number
// taken has ended.
bool TelaAceitaClientes(QProcess& xvfb, const QString& display) {
    QDeadlineTimer prazo(10000);
    // Waiting up to 100 ms for Xvfb to exit is both the polling interval and the check for an Xvfb
    // that quit because its display number was taken.
    while (!prazo.hasExpired() && !xvfb.waitForFinished(100)) {
        QProcess consulta;
        consulta.start(QStringLiteral("xdpyinfo"), {QStringLiteral("-display"), display});
        // Success counts only while this Xvfb still runs, so a different server already holding
        // that number is not mistaken for ours.
        if (consulta.waitForFinished(5000) && consulta.exitStatus() == QProcess::NormalExit &&
            consulta.exitCode() == 0)
            return xvfb.state() == QProcess::Running;
    }
    return false;
}

} // namespace

TelaVirtual::TelaVirtual() {
    // A display number of this test process's own, so no other test's server is ever reached.
    const qint64 base = 200 + QCoreApplication::applicationPid() % 4000;
    // Each failed attempt kills and reaps the Xvfb before the same QProcess is started again,
    // since a QProcess cannot start while it still runs.
    for (qint64 numero = base; numero < base + 5; ++numero) {
        display_ = QStringLiteral(":%1").arg(numero);
        // -noreset: by default the server resets when its last client leaves, and a launcher
        // connecting during the reset is refused.
        xvfb_.start(QStringLiteral("Xvfb"),
                    {display_, QStringLiteral("-noreset"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("1280x800x24"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (xvfb_.waitForStarted(10000) && TelaAceitaClientes(xvfb_, display_))
            return;
        xvfb_.kill();
        xvfb_.waitForFinished();
    }
    // After five failed numbers, the message carries the error string from the last attempt.
    Falhar(QStringLiteral("o Xvfb não iniciou ou não aceita clientes: ") + xvfb_.errorString());
}

TelaVirtual::~TelaVirtual() {
    // SIGTERM first with 5 s of grace, then SIGKILL; the last wait reaps the process either way.
    xvfb_.terminate();
    if (!xvfb_.waitForFinished(5000))
        xvfb_.kill();
    xvfb_.waitForFinished();
}

// raiz_ ends with '/', so CaminhoPublicado and PublicarSe append to it directly.
Publicador::Publicador() : raiz_(kServidores + QStringLiteral("/web/raiz/download/")) {}

void Publicador::Limpar() {
    // The download folder and the table are both emptied here, so files and rows start from
    // nothing together.
    QDir(raiz_).removeRecursively();
    QDir().mkpath(raiz_);
    RecriarTabelaVersao(BancoDoPrograma());
}

QString Publicador::CaminhoPublicado(const QString& arquivo, const QString& diretorio) const {
    return raiz_ + SufixoUrlBaixado(diretorio, arquivo);
}

void Publicador::Publicar(const QString& arquivo, const QString& versao, const QString& path,
                          const QByteArray& conteudo, const QString& diretorio) {
    // The temporary folder and its compressed copy disappear when this returns; only the bytes
    // read back reach the web root.
    QTemporaryDir trabalho;
    EscreverArquivo(trabalho.filePath(QStringLiteral("original")), conteudo);
    CompactarArquivo(trabalho.filePath(QStringLiteral("original")),
                     trabalho.filePath(QStringLiteral("publicado.se")));
    PublicarSe(arquivo, versao, path, LerArquivo(trabalho.filePath(QStringLiteral("publicado.se"))),
               diretorio);
}

void Publicador::PublicarSe(const QString& arquivo, const QString& versao, const QString& path,
                            const QByteArray& se, const QString& diretorio) {
    // The directory may not exist yet; raiz_ + diretorio relies on raiz_ ending with '/'.
    QDir().mkpath(raiz_ + diretorio);
    EscreverArquivo(CaminhoPublicado(arquivo, diretorio), se);
    PublicarLinha(BancoDoPrograma(), arquivo, versao, path, diretorio);
}

void Publicador::Retirar(const QString& arquivo, const QString& diretorio) {
    // Only the file goes; the row stays in the table, so the launcher still requests it.
    QFile::remove(CaminhoPublicado(arquivo, diretorio));
}

qsizetype Publicador::Downloads() const {
    // The count covers the whole access log, which Limpar does not touch, so it keeps growing from
    // test to test.
    const QByteArray log = LerArquivo(kServidores + QStringLiteral("/web/access.log"));
    return log.count("GET /download/");
}

Programa::Programa(const QString& launcher, const QString& base)
    : pasta_(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/programa-XXXXXX")
                            : base + QStringLiteral("/programa-XXXXXX")) {
    const QString destino = Pasta() + QStringLiteral("MorvenaLauncher");
    // The steps short-circuit in order: the first one that fails stops the rest, and the message
    // does not say which one failed.
    if (!QFile::copy(launcher, destino) ||
        !QFile::setPermissions(destino, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
        !InstalarCompanheiro(Pasta(), QStringLiteral("MorvenaServer.exe")) ||
        !InstalarCompanheiro(Pasta(), QStringLiteral("MorvenaClient.exe")))
        Falhar(QStringLiteral("não foi possível montar a pasta do programa ") + Pasta());
}

QByteArray Programa::Arquivo(const QString& nome) const {
    QFile arquivo(Pasta() + nome);
    // A missing or unreadable file gives an empty array, just as an empty file does.
    return arquivo.open(QIODevice::ReadOnly) ? arquivo.readAll() : QByteArray();
}

QMap<QString, qint64> Programa::EstatisticasBombeio() const {
    QMap<QString, qint64> estatisticas;
    // Each line is "name value", so "bombeios 12" becomes {"bombeios": 12}; any line without
    // exactly two space-separated fields, including the empty one after a final newline, is
    // skipped.
    for (const QByteArray& linha : Arquivo(QStringLiteral("bombeio.txt")).split('\n')) {
        const QList<QByteArray> campos = linha.split(' ');
        if (campos.size() == 2)
            estatisticas.insert(QString::fromUtf8(campos[0]), campos[1].toLongLong());
    }
    return estatisticas;
}

qsizetype Programa::Inicios(const QString& companheiro) const {
    return ContarInicios(Pasta(), companheiro);
}

Execucao::Execucao(const Programa& programa, const TelaVirtual& tela, const QString& barramento,
                   const QProcessEnvironment& variaveis)
    : display_(tela.Display()) {
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    // The caller's variables override the system ones; the three inserted after them always
    // override both.
    for (const QString& nome : variaveis.keys())
        ambiente.insert(nome, variaveis.value(nome));
    ambiente.insert(QStringLiteral("DISPLAY"), display_);
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    ambiente.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), barramento);
    processo_.setProcessEnvironment(ambiente);
    // The launcher's stderr goes straight to the test's stderr, while its stdout stays buffered
    // and is never read.
    processo_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    processo_.start(programa.Pasta() + QStringLiteral("MorvenaLauncher"), {});
    if (!processo_.waitForStarted(10000))
        Falhar(QStringLiteral("o launcher não iniciou: ") + processo_.errorString());
}

Execucao::~Execucao() {
    if (processo_.state() != QProcess::NotRunning)
        Matar();
}

void Execucao::Responder(const QString& tecla) {
    QDeadlineTimer prazo(30000);
    QString janela;
    // Between searches it waits 100 ms for the launcher to exit, so a launcher that has already
    // ended fails at once instead of after 30 s.
    while ((janela = Xdotool(display_, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--name"), kTituloDialogo}))
               .isEmpty()) {
        if (prazo.hasExpired() || processo_.waitForFinished(100))
            Falhar(QStringLiteral("nenhuma janela de pergunta apareceu"));
    }
    // The dialog must have the keyboard; without a window manager nobody gives it but us.
    Xdotool(display_,
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), janela.section(u'\n', 0, 0),
             QStringLiteral("key"), QStringLiteral("--clearmodifiers"), tecla});
}

void Execucao::OcultarJanelaPrincipal() {
    QDeadlineTimer prazo(30000);
    QString janela;
    while ((janela = Xdotool(display_, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--name"), QStringLiteral("^Bem-vindo$")}))
               .isEmpty()) {
        // This is the same loop as in Responder, but it polls every 20 ms so the window is
        // unmapped soon after it first appears.
        if (prazo.hasExpired() || processo_.waitForFinished(20))
            Falhar(QStringLiteral("a janela principal não apareceu"));
    }
    Xdotool(display_,
            {QStringLiteral("windowunmap"), QStringLiteral("--sync"), janela.section(u'\n', 0, 0)});
}

bool Execucao::Terminar(int milissegundos) {
    // Returns false on a timeout and on a crash; a normal exit with a nonzero code still returns
    // true.
    const bool terminou = processo_.waitForFinished(milissegundos);
    return terminou && processo_.exitStatus() == QProcess::NormalExit;
}

void Execucao::Matar() {
    processo_.kill();
    processo_.waitForFinished();
}

bool Execucao::Rodando() {
    // A zero-time wait lets QProcess process an exit that is already pending, so state() reflects
    // it.
    processo_.waitForFinished(0);
    return processo_.state() != QProcess::NotRunning;
}

} // namespace teste
