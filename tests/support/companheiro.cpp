// Stand-in for the product's server and client programs, copied into a program folder as
// "MorvenaServer.exe" or "MorvenaClient.exe". Each start appends one line to companheiros.log
// beside its own executable:
//     <executable file name> TAB <pid> TAB <working directory> TAB sessao-propria|mesma-sessao
// "sessao-propria" means it leads a session of its own (sid == pid). With --aguardar <seconds> it
// then stays running that long, so that a test can have a server already running.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string ProprioExecutavel() {
    std::string caminho(4096, '\0');
    const ssize_t lidos = ::readlink("/proc/self/exe", caminho.data(), caminho.size());
    caminho.resize(lidos > 0 ? static_cast<std::size_t>(lidos) : 0);
    return caminho;
}

std::string PastaAtual() {
    std::string caminho(4096, '\0');
    if (::getcwd(caminho.data(), caminho.size()) == nullptr)
        return "?";
    caminho.resize(std::strlen(caminho.c_str()));
    return caminho;
}

std::string LinhaDeInicio(const std::string& nome) {
    const bool sessaoPropria = ::getsid(0) == ::getpid();
    return nome + '\t' + std::to_string(::getpid()) + '\t' + PastaAtual() + '\t' +
           (sessaoPropria ? "sessao-propria" : "mesma-sessao") + '\n';
}

// One write to an O_APPEND file, so that lines of companions started together never interleave.
bool Acrescentar(const std::string& arquivo, const std::string& linha) {
    const int fd = ::open(arquivo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const ssize_t escritos = ::write(fd, linha.data(), linha.size());
    const bool completo = escritos == static_cast<ssize_t>(linha.size());
    return ::close(fd) == 0 && completo;
}

// Seconds to stay running: 0 without arguments, nothing when the arguments are not understood.
std::optional<long> SegundosDeEspera(int argc, char** argv) {
    if (argc == 1)
        return 0;
    if (argc != 3 || std::string_view(argv[1]) != "--aguardar")
        return std::nullopt;
    char* fim = nullptr;
    const long segundos = std::strtol(argv[2], &fim, 10);
    if (*argv[2] == '\0' || *fim != '\0' || segundos < 0)
        return std::nullopt;
    return segundos;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<long> espera = SegundosDeEspera(argc, argv);
    if (!espera) {
        std::fprintf(stderr, "uso: %s [--aguardar <segundos>]\n", argv[0]);
        return 2;
    }
    const std::string executavel = ProprioExecutavel();
    const std::size_t barra = executavel.rfind('/');
    if (executavel.empty() || barra == std::string::npos) {
        std::fprintf(stderr, "companheiro: /proc/self/exe: %s\n", std::strerror(errno));
        return 1;
    }
    const std::string nome = executavel.substr(barra + 1);
    const std::string log = executavel.substr(0, barra + 1) + "companheiros.log";
    const std::string linha = LinhaDeInicio(nome);
    if (!Acrescentar(log, linha)) {
        std::fprintf(stderr, "companheiro: %s: %s\n", log.c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("%s iniciado: %s", nome.c_str(), linha.c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(*espera));
    return 0;
}
