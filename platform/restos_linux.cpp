#include "platform/arquivos.h"

#include "platform/nome_de_trabalho_p.h"
#include "platform/posix_linux_p.h"

#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plataforma {

using posix::PastaAberta;

namespace {

bool Existe(int dentro, const std::string& nome) {
    struct stat info {};
    return ::fstatat(dentro, nome.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// A work file, or a file set aside whose replacement stands beside it.
bool EhSobra(int dentro, std::string_view nome) {
    if (trabalho::EhNomeDeTrabalho(nome))
        return true;
    const std::string_view original = trabalho::NomeOriginalDoAfastado(nome);
    return !original.empty() && Existe(dentro, std::string(original));
}

// fstatat rather than readdir's type, which some file systems leave unknown.
bool RemoverSeForSobra(int dentro, const char* nome) {
    struct stat info {};
    if (!EhSobra(dentro, nome) || ::fstatat(dentro, nome, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
        return false;
    return ::unlinkat(dentro, nome, 0) == 0;
}

} // namespace

int RemoverSobrasDeTrabalho(const QString& pasta) noexcept {
    // A link standing for the folder fails here, and nothing behind it is read.
    const int fd = posix::AbrirPastaSemSeguir(posix::Nativo(pasta));
    if (fd < 0)
        return 0;
    const PastaAberta aberta(::fdopendir(fd));
    if (!aberta) {
        ::close(fd);
        return 0;
    }
    const int dentro = ::dirfd(aberta.get());
    int removidas = 0;
    // Only entries already returned are removed, which readdir tolerates.
    while (const dirent* entrada = ::readdir(aberta.get())) {
        if (RemoverSeForSobra(dentro, entrada->d_name))
            ++removidas;
    }
    return removidas;
}

} // namespace plataforma
