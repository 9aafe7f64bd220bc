// Preloaded into a program (or linked into a test), it writes down every flush and every rename
// the program asks of the system, in the order they return, to the file named by
// MORVENA_REGISTRO_DESCARGAS: one line per call, "<call>\t<path>[\t<new path>]", descriptors
// resolved to the path they stand for. Each line is one write() on an O_APPEND descriptor, so
// the lines of threads that call at once never mix. Without the variable it only passes the
// calls on.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

template <class Funcao> Funcao Real(const char* nome) {
    return reinterpret_cast<Funcao>(::dlsym(RTLD_NEXT, nome));
}

std::string CaminhoDoDescritor(int fd) {
    if (fd == AT_FDCWD) {
        char atual[4096];
        return ::getcwd(atual, sizeof atual) ? atual : "?";
    }
    char ligacao[64];
    std::snprintf(ligacao, sizeof ligacao, "/proc/self/fd/%d", fd);
    char alvo[4096];
    const ssize_t tamanho = ::readlink(ligacao, alvo, sizeof alvo);
    return tamanho < 0 ? "?" : std::string(alvo, static_cast<std::size_t>(tamanho));
}

std::string Relativo(int pasta, const char* caminho) {
    if (caminho[0] == '/')
        return caminho;
    return CaminhoDoDescritor(pasta) + '/' + caminho;
}

// Keeps errno as the real call left it.
void Anotar(const char* chamada, const std::string& caminho, const std::string& novo = {}) {
    const int erro = errno;
    if (const char* registro = std::getenv("MORVENA_REGISTRO_DESCARGAS")) {
        std::string linha = std::string(chamada) + '\t' + caminho;
        if (!novo.empty())
            linha += '\t' + novo;
        linha += '\n';
        const int fd = ::open(registro, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t escritos = ::write(fd, linha.data(), linha.size());
            ::close(fd);
        }
    }
    errno = erro;
}

} // namespace

extern "C" {

// Only calls that succeeded are written down: a failed flush made nothing durable.
int fdatasync(int fd) {
    static const auto real = Real<int (*)(int)>("fdatasync");
    const int resultado = real(fd);
    if (resultado == 0)
        Anotar("fdatasync", CaminhoDoDescritor(fd));
    return resultado;
}

int fsync(int fd) {
    static const auto real = Real<int (*)(int)>("fsync");
    const int resultado = real(fd);
    if (resultado == 0)
        Anotar("fsync", CaminhoDoDescritor(fd));
    return resultado;
}

int sync_file_range(int fd, off64_t inicio, off64_t tamanho, unsigned int opcoes) {
    static const auto real = Real<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range");
    const int resultado = real(fd, inicio, tamanho, opcoes);
    if (resultado == 0)
        Anotar("sync_file_range", CaminhoDoDescritor(fd));
    return resultado;
}

int syncfs(int fd) {
    static const auto real = Real<int (*)(int)>("syncfs");
    const int resultado = real(fd);
    if (resultado == 0)
        Anotar("syncfs", CaminhoDoDescritor(fd));
    return resultado;
}

int rename(const char* antigo, const char* novo) {
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    const int resultado = real(antigo, novo);
    if (resultado == 0)
        Anotar("rename", Relativo(AT_FDCWD, antigo), Relativo(AT_FDCWD, novo));
    return resultado;
}

int renameat(int pastaAntiga, const char* antigo, int pastaNova, const char* novo) {
    static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    const int resultado = real(pastaAntiga, antigo, pastaNova, novo);
    if (resultado == 0)
        Anotar("renameat", Relativo(pastaAntiga, antigo), Relativo(pastaNova, novo));
    return resultado;
}

int renameat2(int pastaAntiga, const char* antigo, int pastaNova, const char* novo,
              unsigned int opcoes) {
    static const auto real =
        Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    const int resultado = real(pastaAntiga, antigo, pastaNova, novo, opcoes);
    if (resultado == 0)
        Anotar("renameat2", Relativo(pastaAntiga, antigo), Relativo(pastaNova, novo));
    return resultado;
}

} // extern "C"
