#include "platform/plataforma.h"
#include "tests/support/arquivos.h"
#include "tests/support/companheiros.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <optional>
#include <ostream>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Instante = std::chrono::steady_clock::time_point;

// Every wait here is for an event; only one that never comes runs into this deadline, and then
// the test fails. A loaded machine may be slow, never this slow.
constexpr auto PrazoDeSeguranca = 60s;

Instante FimDoPrazo() {
    return std::chrono::steady_clock::now() + PrazoDeSeguranca;
}

// Under the build tree rather than /tmp, which may be mounted noexec.
QString ModeloDePasta() {
    return QStringLiteral(PASTA_DO_TESTE "/plataforma-XXXXXX");
}

QString CanonicoDe(const QString& caminho) {
    return QFileInfo(caminho).canonicalFilePath();
}

void TornarExecutavel(const QString& arquivo) {
    ASSERT_TRUE(QFile::setPermissions(arquivo, QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ReadGroup |
                                                   QFile::ExeGroup))
        << arquivo.toStdString();
}

QString CopiarCompanheiro(const QString& pasta, const QString& nome) {
    const QString destino = QDir(pasta).filePath(nome);
    EXPECT_TRUE(teste::InstalarCompanheiro(pasta, nome)) << destino.toStdString();
    return destino;
}

void EscreverRoteiro(const QString& arquivo, const QByteArray& texto) {
    teste::EscreverArquivo(arquivo, "#!/bin/sh\n" + texto);
    TornarExecutavel(arquivo);
}

// A stand-in for xdg-open that records the argument it got; returns the record's path.
QString InstalarAbridorFalso(const QString& pasta) {
    EscreverRoteiro(QDir(pasta).filePath("xdg-open"),
                    "printf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/abertos.log\"\n");
    return QDir(pasta).filePath("abertos.log");
}

QStringList LinhasCompletas(const QString& arquivo) {
    QFile leitor(arquivo);
    if (!leitor.open(QIODevice::ReadOnly))
        return {};
    QString texto = QString::fromUtf8(leitor.readAll());
    texto.truncate(texto.lastIndexOf(u'\n') + 1);
    return texto.split(u'\n', Qt::SkipEmptyParts);
}

class FecharAoFim {
public:
    explicit FecharAoFim(int fd) : fd_(fd) {}
    ~FecharAoFim() { ::close(fd_); }
    FecharAoFim(const FecharAoFim&) = delete;
    FecharAoFim& operator=(const FecharAoFim&) = delete;

private:
    int fd_;
};

// Blocks until `fd` turns readable; false when `limite` passed first or poll failed.
bool EsperarLegivel(int fd, Instante limite) {
    for (;;) {
        const auto falta = std::max(
            std::chrono::ceil<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now()),
            std::chrono::milliseconds(0));
        pollfd espera{fd, POLLIN, 0};
        const int prontos = ::poll(&espera, 1, static_cast<int>(falta.count()));
        if (prontos < 0 && errno == EINTR)
            continue;
        EXPECT_GE(prontos, 0) << "poll: " << std::strerror(errno);
        return prontos > 0;
    }
}

// Tells when a file in a folder was written or renamed into place: the files the tests read
// are written by other processes, and each change is the moment to look again.
class VigiaDePasta {
public:
    explicit VigiaDePasta(const QString& pasta)
        : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), fechar_(fd_) {
        EXPECT_GE(fd_, 0) << "inotify_init1: " << std::strerror(errno);
        EXPECT_GE(::inotify_add_watch(fd_, QFile::encodeName(pasta).constData(),
                                      IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO),
                  0)
            << pasta.toStdString() << ": " << std::strerror(errno);
    }

    // Waits for the next changes; false when `limite` passed first.
    bool EsperarMudanca(Instante limite) const {
        if (!EsperarLegivel(fd_, limite))
            return false;
        alignas(inotify_event) char eventos[4096];
        while (::read(fd_, eventos, sizeof eventos) > 0) {
        }
        return true;
    }

private:
    int fd_;
    FecharAoFim fechar_;
};

// The complete lines of `arquivo` once it holds at least `quantas`, or what it holds at the
// safety deadline.
QStringList EsperarLinhas(const QString& arquivo, qsizetype quantas) {
    // Watching starts before the first read, so a line written in between still wakes the wait.
    const VigiaDePasta vigia(QFileInfo(arquivo).absolutePath());
    const Instante limite = FimDoPrazo();
    QStringList linhas = LinhasCompletas(arquivo);
    while (linhas.size() < quantas && vigia.EsperarMudanca(limite))
        linhas = LinhasCompletas(arquivo);
    return linhas;
}

teste::InicioCompanheiro LerLinhaDoCompanheiro(const QString& linha) {
    const std::optional<teste::InicioCompanheiro> inicio = teste::LerInicio(linha);
    EXPECT_TRUE(inicio) << linha.toStdString();
    return inicio.value_or(teste::InicioCompanheiro{});
}

// Waits for this process's child `pid` to end and checks that it is still unreaped: a zombie.
bool VirouZumbi(pid_t pid) {
    // Through syscall(): this C library's header for it lacks C linkage.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        ADD_FAILURE() << "pidfd_open: " << std::strerror(errno);
        return false;
    }
    const FecharAoFim fechar(fd);
    // A process's pidfd turns readable when it ends.
    if (!EsperarLegivel(fd, FimDoPrazo()))
        return false;
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG) == 0 &&
           info.si_pid == pid;
}

// Nothing left for this process to reap: the detached start did not leave a child behind.
void ConferirQueNaoFicouFilho() {
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << std::strerror(errno);
}

// A process this test started directly, with an argv of its choice: killed and reaped however
// the test ends.
class ProcessoDoTeste {
public:
    ProcessoDoTeste(const QString& executavel, std::vector<QByteArray> argumentos) {
        std::vector<char*> argv;
        for (QByteArray& argumento : argumentos)
            argv.push_back(argumento.data());
        argv.push_back(nullptr);
        const QByteArray caminho = QFile::encodeName(executavel);
        const int erro =
            ::posix_spawn(&pid_, caminho.constData(), nullptr, nullptr, argv.data(), environ);
        if (erro != 0)
            throw std::system_error(erro, std::generic_category(), caminho.toStdString());
    }
    ~ProcessoDoTeste() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ProcessoDoTeste(const ProcessoDoTeste&) = delete;
    ProcessoDoTeste& operator=(const ProcessoDoTeste&) = delete;

    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// A FIFO that holds back a program reading one line from it until the test opens it. The test
// keeps it open for reading and writing, so that neither side's open ever blocks.
class Portao {
public:
    explicit Portao(const QString& caminho) {
        const QByteArray nome = QFile::encodeName(caminho);
        EXPECT_EQ(::mkfifo(nome.constData(), 0600), 0) << std::strerror(errno);
        fd_ = ::open(nome.constData(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(fd_, 0) << nome.constData() << ": " << std::strerror(errno);
    }
    ~Portao() { ::close(fd_); }
    Portao(const Portao&) = delete;
    Portao& operator=(const Portao&) = delete;

    void Abrir() { EXPECT_EQ(::write(fd_, "\n", 1), 1) << std::strerror(errno); }

private:
    int fd_ = -1;
};

class PastaDeTrabalho {
public:
    explicit PastaDeTrabalho(const QString& pasta) : anterior_(QDir::currentPath()) {
        EXPECT_TRUE(QDir::setCurrent(pasta)) << pasta.toStdString();
    }
    ~PastaDeTrabalho() { QDir::setCurrent(anterior_); }
    PastaDeTrabalho(const PastaDeTrabalho&) = delete;
    PastaDeTrabalho& operator=(const PastaDeTrabalho&) = delete;

private:
    QString anterior_;
};

// Puts a folder first in PATH for the test's duration.
class PrimeiroNoPath {
public:
    explicit PrimeiroNoPath(const QString& pasta) : anterior_(qgetenv("PATH")) {
        qputenv("PATH", QFile::encodeName(pasta) + ':' + anterior_);
    }
    ~PrimeiroNoPath() { qputenv("PATH", anterior_); }
    PrimeiroNoPath(const PrimeiroNoPath&) = delete;
    PrimeiroNoPath& operator=(const PrimeiroNoPath&) = delete;

private:
    QByteArray anterior_;
};

// ---- PastaPrograma ----

TEST(PastaPrograma, EhAPastaDoExecutavelQualquerQueSejaAPastaDeTrabalho) {
    const QString esperada = CanonicoDe(QStringLiteral(PASTA_DO_TESTE)) + u'/';
    EXPECT_EQ(plataforma::PastaPrograma(), esperada);

    QTemporaryDir outra(ModeloDePasta());
    ASSERT_TRUE(outra.isValid());
    const PastaDeTrabalho trabalho(outra.path());
    ASSERT_EQ(CanonicoDe(QDir::currentPath()), CanonicoDe(outra.path()));
    EXPECT_EQ(plataforma::PastaPrograma(), esperada);
}

// ---- ProcessoAtivo ----

struct Consulta {
    const char* nome;
    bool ativo;
};

struct CasoDeProcesso {
    const char* titulo;
    const char* executavel; // file name of the companion copy that runs
    const char* argv0;      // nullptr: the copy's full path, as a shell passes it
    bool substituido;       // a new file is renamed over the running one, as an update does
    std::vector<Consulta> consultas;
};

void PrintTo(const CasoDeProcesso& caso, std::ostream* saida) {
    *saida << caso.titulo;
}

class ProcessoAtivoComUmCompanheiro : public testing::TestWithParam<CasoDeProcesso> {};

void SubstituirComoAtualizacao(const QString& arquivo) {
    const QString novo = arquivo + ".novo";
    teste::EscreverArquivo(novo, "nova versão");
    ASSERT_EQ(::rename(QFile::encodeName(novo).constData(), QFile::encodeName(arquivo).constData()),
              0)
        << std::strerror(errno);
}

TEST_P(ProcessoAtivoComUmCompanheiro, ResponderCadaConsulta) {
    const CasoDeProcesso& caso = GetParam();
    for (const Consulta& consulta : caso.consultas) {
        if (consulta.ativo && plataforma::ProcessoAtivo(QString::fromUtf8(consulta.nome)))
            GTEST_SKIP() << consulta.nome << " already runs elsewhere: a match would prove nothing";
    }
    QTemporaryDir pasta(ModeloDePasta());
    ASSERT_TRUE(pasta.isValid());
    const QString executavel = CopiarCompanheiro(pasta.path(), QString::fromUtf8(caso.executavel));
    const QByteArray argv0 =
        caso.argv0 != nullptr ? QByteArray(caso.argv0) : QFile::encodeName(executavel);
    const ProcessoDoTeste processo(executavel, {argv0, "--aguardar", "60"});
    ASSERT_EQ(EsperarLinhas(pasta.filePath("companheiros.log"), 1).size(), 1);
    if (caso.substituido)
        SubstituirComoAtualizacao(executavel);

    for (const Consulta& consulta : caso.consultas)
        EXPECT_EQ(plataforma::ProcessoAtivo(QString::fromUtf8(consulta.nome)), consulta.ativo)
            << consulta.nome;
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProcessoAtivoComUmCompanheiro,
    testing::Values(
        CasoDeProcesso{"PeloNomeDoExecutavelEmQualquerCaixa",
                       "MorvenaServer.exe",
                       nullptr,
                       false,
                       {{"MorvenaServer.exe", true},
                        {"morvenaserver.exe", true},
                        {"MORVENASERVER.EXE", true},
                        {"MorvenaServer.EXE", true},
                        {"MorvenaServer", false},
                        {"MorvenaServer.ex", false},
                        {"orvenaServer.exe", false},
                        {"MorvenaAusente.exe", false}}},
        // A Windows program run through a compatibility layer: the executable is the loader,
        // only argv[0] carries the program's name.
        CasoDeProcesso{"PeloArgv0ComCaminhoWindows",
                       "servidor-wine",
                       "C:\\Programas\\Morvena\\MorvenaServer.exe",
                       false,
                       {{"morvenaserver.exe", true},
                        {"MorvenaServer.EXE", true},
                        {"c:\\programas\\morvena\\morvenaserver.exe", true},
                        {"SERVIDOR-WINE", true},
                        {"Morvena\\MorvenaServer.exe", false},
                        {"C:\\Programas", false}}},
        CasoDeProcesso{"ExecutavelSubstituidoEnquantoRoda",
                       "MorvenaClient.exe",
                       "cliente-atualizado",
                       true,
                       {{"MorvenaClient.exe", true}, {"MorvenaClient.exe (deleted)", false}}},
        CasoDeProcesso{
            "SoLetrasAsciiMudamDeCaixa",
            "Configuração.exe",
            nullptr,
            false,
            {{"configuração.exe", true}, {"CONFIGURAçãO.EXE", true}, {"CONFIGURAÇÃO.EXE", false}}}),
    [](const testing::TestParamInfo<CasoDeProcesso>& info) { return info.param.titulo; });

TEST(ProcessoAtivo, ZumbiNaoContaComoAtivo) {
    QTemporaryDir pasta(ModeloDePasta());
    ASSERT_TRUE(pasta.isValid());
    const QString executavel = CopiarCompanheiro(pasta.path(), "MorvenaZumbi.exe");
    // Exits at once; stays a zombie until the guard reaps it.
    const ProcessoDoTeste processo(executavel, {QFile::encodeName(executavel)});
    ASSERT_TRUE(VirouZumbi(processo.Pid()));
    EXPECT_FALSE(plataforma::ProcessoAtivo("MorvenaZumbi.exe"));
}

// ---- AbrirPeloShell ----

TEST(AbrirPeloShell, ExecutavelRodaEmSessaoPropriaNaPastaDeQuemChama) {
    QTemporaryDir programa(ModeloDePasta());
    QTemporaryDir trabalho(ModeloDePasta());
    ASSERT_TRUE(programa.isValid() && trabalho.isValid());
    const QString servidor = CopiarCompanheiro(programa.path(), "MorvenaServer.exe");
    const PastaDeTrabalho pastaDeTrabalho(trabalho.path());

    const plataforma::ProgramaIniciado iniciado = plataforma::AbrirPeloShell(servidor);
    ASSERT_TRUE(iniciado);

    const QStringList linhas = EsperarLinhas(programa.filePath("companheiros.log"), 1);
    ASSERT_EQ(linhas.size(), 1);
    const teste::InicioCompanheiro linha = LerLinhaDoCompanheiro(linhas.front());
    EXPECT_EQ(linha.executavel, "MorvenaServer.exe");
    // The id of the program itself, not of the process that started it.
    EXPECT_EQ(iniciado.pid, std::optional<qint64>(linha.pid));
    EXPECT_EQ(linha.pastaAtual, CanonicoDe(trabalho.path()));
    EXPECT_EQ(linha.sessao, "sessao-propria");
    ConferirQueNaoFicouFilho();
}

TEST(AbrirPeloShell, NaoEsperaOProgramaNemFicaComoSeuPai) {
    QTemporaryDir programa(ModeloDePasta());
    ASSERT_TRUE(programa.isValid());
    CopiarCompanheiro(programa.path(), "companheiro");
    Portao portao(programa.filePath("portao"));
    const QString cliente = programa.filePath("MorvenaClient.exe");
    // Held at the gate until the test opens it; then it records its start and ends.
    EscreverRoteiro(cliente, "d=$(dirname \"$0\")\n"
                             "read -r _ < \"$d/portao\"\n"
                             "exec \"$d/companheiro\"\n");
    const QString registro = programa.filePath("companheiros.log");

    auto inicio =
        std::async(std::launch::async, [&] { return plataforma::AbrirPeloShell(cliente); });
    // The program cannot end, or even pass the gate, before the test opens it.
    const bool voltouComOProgramaRetido =
        inicio.wait_for(PrazoDeSeguranca) == std::future_status::ready;
    const bool passouSozinho = QFile::exists(registro);
    portao.Abrir();
    ASSERT_TRUE(inicio.get());
    EXPECT_TRUE(voltouComOProgramaRetido) << "the start waited for the program";
    EXPECT_FALSE(passouSozinho) << "the gate did not hold the program";

    const QStringList linhas = EsperarLinhas(registro, 1);
    ASSERT_EQ(linhas.size(), 1);
    const teste::InicioCompanheiro linha = LerLinhaDoCompanheiro(linhas.front());
    ASSERT_GT(linha.pid, 1);
    EXPECT_EQ(linha.sessao, "sessao-propria");
    // Running or ended, a child of ours would be there for us to wait for.
    errno = 0;
    EXPECT_EQ(::waitpid(static_cast<pid_t>(linha.pid), nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "the program must not be a child of the launcher";
}

TEST(AbrirPeloShell, ProgramaNaoHerdaArquivosAbertosDeQuemChama) {
    QTemporaryDir programa(ModeloDePasta());
    ASSERT_TRUE(programa.isValid());
    const QString pasta = CanonicoDe(programa.path());
    const QString marcador = pasta + "/aberto-por-quem-chama";
    teste::EscreverArquivo(marcador, "x");
    // Deliberately without O_CLOEXEC, like a library's socket that forgot it.
    const int herdavel = ::open(QFile::encodeName(marcador).constData(), O_RDONLY);
    ASSERT_GE(herdavel, 0) << std::strerror(errno);
    const FecharAoFim fechar(herdavel);
    const QString roteiro = pasta + "/MorvenaClient.exe";
    EscreverRoteiro(roteiro,
                    "d=$(dirname \"$0\")\n"
                    "for f in /proc/$$/fd/*; do readlink \"$f\"; done > \"$d/abertos.tmp\"\n"
                    "mv \"$d/abertos.tmp\" \"$d/abertos.txt\"\n");

    ASSERT_TRUE(plataforma::AbrirPeloShell(roteiro));

    const QStringList abertos = EsperarLinhas(pasta + "/abertos.txt", 1);
    EXPECT_TRUE(abertos.contains(pasta + "/abertos.tmp")) << "the listing itself is not real";
    EXPECT_FALSE(abertos.contains(marcador)) << abertos.join(u' ').toStdString();
}

TEST(AbrirPeloShell, OQueNaoEhExecutavelVaiParaOAbridorDaArea) {
    QTemporaryDir abridor(ModeloDePasta());
    QTemporaryDir documentos(ModeloDePasta());
    ASSERT_TRUE(abridor.isValid() && documentos.isValid());
    const QString registro = InstalarAbridorFalso(abridor.path());
    const PrimeiroNoPath path(abridor.path());

    const QString texto = documentos.filePath("Relatório de versões.txt");
    teste::EscreverArquivo(texto, "x");
    // What an installation that drops the permission bits would leave behind.
    const QString servidorSemPermissao = documentos.filePath("MorvenaServer.exe");
    ASSERT_TRUE(QFile::copy(teste::CaminhoCompanheiro(), servidorSemPermissao));
    ASSERT_TRUE(QFile::setPermissions(servidorSemPermissao, QFile::ReadOwner | QFile::WriteOwner));
    const QString pasta = documentos.filePath("SchemasNFe");
    ASSERT_TRUE(QDir().mkdir(pasta));

    const QStringList casos = {texto, servidorSemPermissao, pasta};
    for (qsizetype i = 0; i < casos.size(); ++i) {
        SCOPED_TRACE(casos[i].toStdString());
        ASSERT_TRUE(plataforma::AbrirPeloShell(casos[i]));
        const QStringList abertos = EsperarLinhas(registro, i + 1);
        ASSERT_EQ(abertos.size(), i + 1);
        EXPECT_EQ(abertos.back(), casos[i]);
    }
    ConferirQueNaoFicouFilho();
}

struct CasoSemInicio {
    const char* nome;
    const char* caminho; // relative to a folder whose opener takes anything; nullptr: empty
};

void PrintTo(const CasoSemInicio& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class SemNadaQuePossaIniciar : public testing::TestWithParam<CasoSemInicio> {};

TEST_P(SemNadaQuePossaIniciar, AbrirPeloShellDaFalso) {
    QTemporaryDir pasta(ModeloDePasta());
    ASSERT_TRUE(pasta.isValid());
    // An opener is there, so a missing file sent to it would wrongly count as started.
    InstalarAbridorFalso(pasta.path());
    const PrimeiroNoPath path(pasta.path());
    const QString quebrado = pasta.filePath("MorvenaClient.exe");
    teste::EscreverArquivo(quebrado, "não é um programa\n");
    TornarExecutavel(quebrado);

    const QString caminho = GetParam().caminho ? pasta.filePath(GetParam().caminho) : QString();
    EXPECT_FALSE(plataforma::AbrirPeloShell(caminho));
    ConferirQueNaoFicouFilho();
}

INSTANTIATE_TEST_SUITE_P(Casos, SemNadaQuePossaIniciar,
                         testing::Values(CasoSemInicio{"CaminhoVazio", nullptr},
                                         CasoSemInicio{"ArquivoAusente", "MorvenaServer.exe"},
                                         CasoSemInicio{"PastaAusente", "Ausente/MorvenaServer.exe"},
                                         CasoSemInicio{"ExecutavelQueNaoEhUmPrograma",
                                                       "MorvenaClient.exe"}),
                         [](const auto& info) { return std::string(info.param.nome); });

} // namespace
