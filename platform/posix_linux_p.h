#pragma once

// Internal to platform/: what the Linux sources of the file operations share.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <memory>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace plataforma::posix {

// Owns one file descriptor. Not copyable.
class Descritor {
public:
    explicit Descritor(int fd = -1) noexcept : fd_(fd) {}
    ~Descritor() { Fechar(); }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;

    int Valor() const noexcept { return fd_; }
    bool Aberto() const noexcept { return fd_ >= 0; }
    void Trocar(int fd) noexcept {
        Fechar();
        fd_ = fd;
    }
    // The result of close(): on some file systems a delayed write error shows only here.
    int Fechar() noexcept {
        const int resultado = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return resultado;
    }

private:
    int fd_;
};

struct FecharPasta {
    void operator()(DIR* pasta) const noexcept { ::closedir(pasta); }
};
// A folder being read; closing it closes the descriptor it was opened from.
using PastaAberta = std::unique_ptr<DIR, FecharPasta>;

inline QByteArray Nativo(const QString& caminho) {
    return QFile::encodeName(caminho);
}

// Opens the folder at `nativo` for reading its entries or flushing it, never through a link
// standing there: -1 with errno otherwise (ELOOP or ENOTDIR for a link). A trailing '/' is
// dropped first, since with it the system would follow such a link despite O_NOFOLLOW.
inline int AbrirPastaSemSeguir(QByteArray nativo) {
    while (nativo.size() > 1 && nativo.endsWith('/'))
        nativo.chop(1);
    return ::open(nativo.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The project's system error: what() reads "<mensagem>: <the system's text>".
[[noreturn]] inline void LancarErro(int erro, const QString& mensagem) {
    throw std::system_error(erro, std::generic_category(), mensagem.toStdString());
}

// "Falha ao <acao> \"<caminho>\": <the system's text>" for the current errno.
[[noreturn]] inline void LancarFalha(const QString& acao, const QString& caminho) {
    const int erro = errno;
    LancarErro(erro, QStringLiteral("Falha ao %1 \"%2\"").arg(acao, caminho));
}

} // namespace plataforma::posix
