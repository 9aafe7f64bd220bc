#include "platform/plataforma.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plataforma {
namespace {

// Windows keeps at most this many characters of a process's name; names are cut there on
// every OS so that both answer alike.
constexpr qsizetype LimiteDoNome = 260;

// The kernel appends this to the link of an executable whose file was removed or renamed over,
// which is what an update does to a running server.
constexpr QByteArrayView MarcaDeApagado = " (deleted)";

// Owns one file descriptor. Not copyable.
class Descritor {
public:
    explicit Descritor(int fd) noexcept : fd_(fd) {}
    ~Descritor() { Fechar(); }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;

    int Valor() const noexcept { return fd_; }
    void Fechar() noexcept {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

struct FecharPasta {
    void operator()(DIR* pasta) const noexcept { ::closedir(pasta); }
};
using PastaAberta = std::unique_ptr<DIR, FecharPasta>;

// ---- Reading /proc ----

std::optional<QByteArray> LerLink(const QByteArray& caminho) {
    QByteArray destino(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t lidos = ::readlink(caminho.constData(), destino.data(), destino.size());
        if (lidos < 0)
            return std::nullopt;
        if (lidos < destino.size()) {
            destino.truncate(lidos);
            return destino;
        }
        destino.resize(destino.size() * 2);
    }
}

// Up to `limite` bytes from the start of a file; empty when it cannot be read.
QByteArray LerInicio(const QByteArray& caminho, qsizetype limite) {
    const Descritor arquivo(::open(caminho.constData(), O_RDONLY | O_CLOEXEC));
    if (arquivo.Valor() < 0)
        return {};
    QByteArray dados(limite, Qt::Uninitialized);
    qsizetype total = 0;
    while (total < limite) {
        const ssize_t lidos = ::read(arquivo.Valor(), dados.data() + total, limite - total);
        if (lidos < 0 && errno == EINTR)
            continue;
        if (lidos <= 0)
            break;
        total += lidos;
    }
    dados.truncate(total);
    return dados;
}

QByteArray SemMarcaDeApagado(QByteArray caminho) {
    if (caminho.endsWith(MarcaDeApagado))
        caminho.chop(MarcaDeApagado.size());
    return caminho;
}

// ---- Matching names ----

QString MaiusculasAscii(QString texto) {
    for (QChar& letra : texto) {
        if (letra >= u'a' && letra <= u'z')
            letra = QChar(letra.unicode() - (u'a' - u'A'));
    }
    return texto;
}

// A name may come from a Windows program, so both separators end a folder.
QString ParteDoArquivo(const QString& nome) {
    const qsizetype barra = std::max(nome.lastIndexOf(u'/'), nome.lastIndexOf(u'\\'));
    return nome.mid(barra + 1);
}

bool NomeConfere(const QByteArray& bruto, const QString& alvoMaiusculo) {
    if (bruto.isEmpty())
        return false;
    const QString nome = MaiusculasAscii(QFile::decodeName(bruto).left(LimiteDoNome));
    return ParteDoArquivo(nome) == alvoMaiusculo || nome == alvoMaiusculo;
}

// The file name of the process's executable; empty when the link is unreadable (another user's
// process, a kernel thread). A zombie has lost its memory map, so both its executable link and
// its cmdline are empty: it never matches, with no need to read its state.
QByteArray NomeDoExecutavel(const QByteArray& pastaDoProcesso) {
    const std::optional<QByteArray> destino = LerLink(pastaDoProcesso + "/exe");
    if (!destino)
        return {};
    const QByteArray caminho = SemMarcaDeApagado(*destino);
    return caminho.mid(caminho.lastIndexOf('/') + 1);
}

QByteArray Argv0(const QByteArray& pastaDoProcesso) {
    const QByteArray linha = LerInicio(pastaDoProcesso + "/cmdline", 4096);
    const qsizetype fim = linha.indexOf('\0');
    return fim < 0 ? linha : linha.left(fim);
}

bool EhPid(const char* nome) {
    if (*nome == '\0')
        return false;
    for (; *nome != '\0'; ++nome) {
        if (*nome < '0' || *nome > '9')
            return false;
    }
    return true;
}

bool ProcessoSeChama(const char* pid, const QString& alvoMaiusculo) {
    const QByteArray pasta = QByteArray("/proc/") + pid;
    return NomeConfere(NomeDoExecutavel(pasta), alvoMaiusculo) ||
           NomeConfere(Argv0(pasta), alvoMaiusculo);
}

// ---- Starting detached ----
// The functions up to ExecutarNoNeto run in forked children of a process that may have other
// threads: they make async-signal-safe calls only.

void FecharDescritoresExceto(int manter) {
    if (manter > 3)
        ::close_range(3, static_cast<unsigned>(manter - 1), 0);
    ::close_range(static_cast<unsigned>(std::max(3, manter + 1)), ~0U, 0);
}

// The program gets what one started by the shell gets: default SIGPIPE, no blocked signals, and
// none of this process's files or sockets (a database connection would otherwise stay open for
// as long as the program runs).
void PrepararHeranca(int canalDeErro) {
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t nenhum;
    ::sigemptyset(&nenhum);
    ::sigprocmask(SIG_SETMASK, &nenhum, nullptr);
    FecharDescritoresExceto(canalDeErro);
}

// The middle process tells the program's id and exits at once, so the program is adopted by
// init (or the subreaper) and never becomes this process's zombie; the program itself leads a
// new session.
[[noreturn]] void ExecutarNoNeto(char* const argv[], int canalDeErro, int canalDoPid) {
    const pid_t neto = ::fork();
    if (neto != 0) {
        if (neto > 0) {
            [[maybe_unused]] const ssize_t escrito = ::write(canalDoPid, &neto, sizeof neto);
        }
        ::_exit(neto < 0 ? 1 : 0);
    }
    ::setsid();
    PrepararHeranca(canalDeErro);
    ::execve(argv[0], argv, environ);
    const int erro = errno;
    [[maybe_unused]] const ssize_t escritos = ::write(canalDeErro, &erro, sizeof erro);
    ::_exit(127);
}

bool SaiuBem(pid_t processo) {
    int estado = 0;
    while (::waitpid(processo, &estado, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
}

// The channel is close-on-exec: it reaches end-of-file when exec succeeds, or carries errno.
bool ExecFalhou(int canalDeErro) {
    int erro = 0;
    ssize_t lidos = 0;
    do {
        lidos = ::read(canalDeErro, &erro, sizeof erro);
    } while (lidos < 0 && errno == EINTR);
    return lidos != 0;
}

// The id the middle process wrote, once it has exited.
std::optional<qint64> PidDoNeto(int canalDoPid) {
    pid_t neto = 0;
    ssize_t lidos = 0;
    do {
        lidos = ::read(canalDoPid, &neto, sizeof neto);
    } while (lidos < 0 && errno == EINTR);
    if (lidos != static_cast<ssize_t>(sizeof neto))
        return std::nullopt;
    return neto;
}

ProgramaIniciado IniciarDesligado(std::vector<QByteArray> partes) {
    // Built before fork: the children may not allocate.
    std::vector<char*> argv;
    for (QByteArray& parte : partes)
        argv.push_back(parte.data());
    argv.push_back(nullptr);

    int canal[2];
    int canalPid[2];
    if (::pipe2(canal, O_CLOEXEC) != 0)
        return {};
    const Descritor leitura(canal[0]);
    Descritor escrita(canal[1]);
    if (::pipe2(canalPid, O_CLOEXEC) != 0)
        return {};
    const Descritor leituraPid(canalPid[0]);
    Descritor escritaPid(canalPid[1]);
    const pid_t meio = ::fork();
    if (meio == 0)
        ExecutarNoNeto(argv.data(), escrita.Valor(), escritaPid.Valor());
    // Only the program may hold the write end, or the read below would never see end-of-file.
    escrita.Fechar();
    escritaPid.Fechar();
    if (meio < 0)
        return {};
    const bool falhou = ExecFalhou(leitura.Valor());
    if (!SaiuBem(meio) || falhou)
        return {};
    return {true, PidDoNeto(leituraPid.Valor())};
}

bool EhArquivoExecutavel(const QByteArray& caminho) {
    struct stat info {};
    return ::stat(caminho.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(caminho.constData(), X_OK) == 0;
}

} // namespace

QString PastaPrograma() {
    const std::optional<QByteArray> executavel = LerLink("/proc/self/exe");
    if (!executavel)
        throw std::system_error(errno, std::generic_category(), "/proc/self/exe");
    const QByteArray caminho = SemMarcaDeApagado(*executavel);
    return QFile::decodeName(caminho.left(caminho.lastIndexOf('/') + 1));
}

bool ProcessoAtivo(const QString& nome) {
    const QString alvo = MaiusculasAscii(nome);
    const PastaAberta proc(::opendir("/proc"));
    if (!proc)
        return false;
    // Processes that end during the scan simply no longer match.
    while (const dirent* entrada = ::readdir(proc.get())) {
        if (EhPid(entrada->d_name) && ProcessoSeChama(entrada->d_name, alvo))
            return true;
    }
    return false;
}

ProgramaIniciado AbrirPeloShell(const QString& caminho) {
    const QFileInfo arquivo(caminho);
    if (caminho.isEmpty() || !arquivo.exists())
        return {};
    // Absolute, so that the opener never takes a name starting with '-' for an option, and the
    // program sees its full path in argv[0] as it would on Windows.
    const QByteArray absoluto = QFile::encodeName(arquivo.absoluteFilePath());
    if (EhArquivoExecutavel(absoluto))
        return IniciarDesligado({absoluto});
    const QString abridor = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (abridor.isEmpty())
        return {};
    return IniciarDesligado({QFile::encodeName(abridor), absoluto});
}

std::optional<ConfiguracaoProxy> ProxyDoSistema() {
    return std::nullopt;
}

} // namespace plataforma
