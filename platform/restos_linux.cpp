#include "platform/arquivos.h"

#include "platform/nome_de_trabalho_p.h"
#include "platform/posix_linux_p.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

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

// A file set aside whose replacement never arrived (a kill between the two renames): the work
// file of its name still stands beside it while the name itself is free. It goes back, so that
// the product keeps its old file.
bool DevolverSeInterrompido(int dentro, const std::vector<std::string>& nomes,
                            std::string_view nome) {
    const std::string_view original = trabalho::NomeOriginalDoAfastado(nome);
    if (original.empty() || Existe(dentro, std::string(original)))
        return false;
    const bool comTrabalho =
        std::any_of(nomes.begin(), nomes.end(), [original](const std::string& outro) {
            return trabalho::NomeOriginalDoTrabalho(std::string_view(outro)) == original;
        });
    return comTrabalho && ::renameat2(dentro, std::string(nome).c_str(), dentro,
                                      std::string(original).c_str(), RENAME_NOREPLACE) == 0;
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
    try {
        std::vector<std::string> nomes;
        while (const dirent* entrada = ::readdir(aberta.get()))
            nomes.emplace_back(entrada->d_name);
        int removidas = 0;
        // What goes back first: its work file is what tells it apart from a product's own file.
        for (const std::string& nome : nomes) {
            if (DevolverSeInterrompido(dentro, nomes, nome))
                ++removidas;
        }
        for (const std::string& nome : nomes) {
            if (RemoverSeForSobra(dentro, nome.c_str()))
                ++removidas;
        }
        return removidas;
    } catch (...) {
        // Out of memory for the names: what stays goes with the next run.
        return 0;
    }
}

} // namespace plataforma
