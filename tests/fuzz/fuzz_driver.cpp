// Runs a libFuzzer target where there is no libFuzzer (g++): every input file once, then
// mutations of them drawn from a seeded generator, so that a run repeats exactly. There is no
// coverage guidance: the mutations aim where binary readers break (length and count fields, cut
// ends, repeated or spliced parts) and the build's sanitizers do the finding.
//
//   fuzz_driver [--execucoes=N] [--segundos=S] [--semente=N] arquivo-ou-pasta...
//
// Stops after N mutated inputs or S seconds, whichever comes first. When an input kills the
// process, it is left in fuzz-falha.bin in the working folder; run it again alone with
// `fuzz_driver --execucoes=0 fuzz-falha.bin`.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho);

namespace {

using Entrada = std::vector<uint8_t>;

struct Opcoes {
    uint64_t execucoes = 1'000'000;
    double segundos = 20;
    uint64_t semente = 1;
    std::vector<std::filesystem::path> caminhos;
};

// The input being run, for the handlers that save it when the process dies.
const uint8_t* atualDados = nullptr;
size_t atualTamanho = 0;

// Runs from a signal handler or a sanitizer's death callback: async-signal-safe calls only.
void GravarEntradaAtual() {
    if (!atualDados)
        return;
    const int arquivo = ::open("fuzz-falha.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (arquivo < 0)
        return;
    size_t gravados = 0;
    while (gravados < atualTamanho) {
        const ssize_t n = ::write(arquivo, atualDados + gravados, atualTamanho - gravados);
        if (n <= 0)
            break;
        gravados += size_t(n);
    }
    ::close(arquivo);
}

void AoAbortar(int sinal) {
    GravarEntradaAtual();
    std::signal(sinal, SIG_DFL);
    std::raise(sinal);
}

void GuardarEntradaAoMorrer() {
    std::signal(SIGABRT, AoAbortar);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers report a bad access and exit on their own, without SIGABRT.
    __sanitizer_set_death_callback(GravarEntradaAtual);
#endif
}

void Executar(const Entrada& entrada) {
    // A buffer of exactly the input's size, as libFuzzer gives: a read past its end lands in the
    // sanitizer's red zone instead of in spare capacity.
    const std::unique_ptr<uint8_t[]> copia(new uint8_t[entrada.size()]);
    std::copy(entrada.begin(), entrada.end(), copia.get());
    atualDados = copia.get();
    atualTamanho = entrada.size();
    LLVMFuzzerTestOneInput(copia.get(), entrada.size());
    atualDados = nullptr;
}

class Mutador {
public:
    Mutador(uint64_t semente, const std::vector<Entrada>& corpus)
        : gerador_(semente), corpus_(corpus) {}

    Entrada Proxima() {
        Entrada entrada = corpus_[Ate(corpus_.size())];
        for (size_t i = 0, vezes = 1 + Ate(4); i < vezes; ++i)
            Mutar(entrada);
        return entrada;
    }

private:
    size_t Ate(size_t limite) {
        return std::uniform_int_distribution<size_t>(0, limite - 1)(gerador_);
    }

    void Mutar(Entrada& e) {
        if (e.empty())
            return Inserir(e);
        switch (Ate(8)) {
        case 0:
            return InverterBit(e);
        case 1:
            return TrocarByte(e);
        case 2:
            return e.resize(Ate(e.size()));
        case 3:
            return Inserir(e);
        case 4:
            return Remover(e);
        case 5:
            return RepetirTrecho(e);
        case 6:
            return Enxertar(e);
        default:
            return PisarNumero(e);
        }
    }

    void InverterBit(Entrada& e) { e[Ate(e.size())] ^= uint8_t(1u << Ate(8)); }

    void TrocarByte(Entrada& e) {
        static constexpr uint8_t kInteressantes[] = {0x00, 0x01, 0x02, 0x03,
                                                     0x7F, 0x80, 0xC3, 0xFF};
        e[Ate(e.size())] =
            Ate(2) ? kInteressantes[Ate(std::size(kInteressantes))] : uint8_t(Ate(256));
    }

    void Inserir(Entrada& e) {
        Entrada bytes(1 + Ate(8));
        for (uint8_t& byte : bytes)
            byte = uint8_t(Ate(256));
        e.insert(e.begin() + std::ptrdiff_t(Ate(e.size() + 1)), bytes.begin(), bytes.end());
    }

    void Remover(Entrada& e) {
        const size_t inicio = Ate(e.size());
        const size_t quantos = std::min(e.size() - inicio, 1 + Ate(8));
        e.erase(e.begin() + std::ptrdiff_t(inicio), e.begin() + std::ptrdiff_t(inicio + quantos));
    }

    // Repeats a stretch in place: a field definition or a row twice, a record that overruns.
    void RepetirTrecho(Entrada& e) {
        const size_t inicio = Ate(e.size());
        const Entrada trecho(e.begin() + std::ptrdiff_t(inicio),
                             e.begin() + std::ptrdiff_t(inicio + 1 + Ate(e.size() - inicio)));
        e.insert(e.begin() + std::ptrdiff_t(Ate(e.size() + 1)), trecho.begin(), trecho.end());
    }

    // The front of this input with the back of another: one file's rows under another's fields.
    void Enxertar(Entrada& e) {
        const Entrada& outra = corpus_[Ate(corpus_.size())];
        e.resize(Ate(e.size() + 1));
        if (!outra.empty())
            e.insert(e.end(), outra.begin() + std::ptrdiff_t(Ate(outra.size())), outra.end());
    }

    // A 1-, 2-, 4- or 8-byte little-endian number written over the input: the values that break
    // length and count fields, including the exact number of bytes that follow and its
    // neighbours.
    void PisarNumero(Entrada& e) {
        const size_t posicao = Ate(e.size());
        const size_t largura = std::min<size_t>(size_t(1) << Ate(4), e.size() - posicao);
        const uint64_t restante = e.size() - posicao - largura;
        const uint64_t valores[] = {0,          1,         0x7F,         0x80,
                                    0xFF,       0xFFFF,    0x7FFFFFFF,   0xFFFFFFFF,
                                    UINT64_MAX, restante,  restante + 1, restante - 1,
                                    Ate(17),    1'000'000, 1'000'001,    1024};
        uint64_t valor = valores[Ate(std::size(valores))];
        for (size_t i = 0; i < largura; ++i, valor >>= 8)
            e[posicao + i] = uint8_t(valor);
    }

    std::mt19937_64 gerador_;
    const std::vector<Entrada>& corpus_;
};

bool LerOpcao(const std::string& argumento, const std::string& nome, std::string& valor) {
    if (argumento.rfind(nome, 0) != 0)
        return false;
    valor = argumento.substr(nome.size());
    return true;
}

bool LerOpcoes(int argc, char** argv, Opcoes& opcoes) {
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string argumento = argv[i];
            std::string valor;
            if (LerOpcao(argumento, "--execucoes=", valor))
                opcoes.execucoes = std::stoull(valor);
            else if (LerOpcao(argumento, "--segundos=", valor))
                opcoes.segundos = std::stod(valor);
            else if (LerOpcao(argumento, "--semente=", valor))
                opcoes.semente = std::stoull(valor);
            else if (argumento.rfind("--", 0) == 0)
                return false;
            else
                opcoes.caminhos.emplace_back(argumento);
        }
    } catch (const std::exception&) {
        return false;
    }
    return !opcoes.caminhos.empty();
}

Entrada LerArquivo(const std::filesystem::path& caminho) {
    std::ifstream arquivo(caminho, std::ios::binary);
    return Entrada(std::istreambuf_iterator<char>(arquivo), {});
}

// Files in name order, so that the same folder gives the same run.
std::vector<Entrada> LerCorpus(const std::vector<std::filesystem::path>& caminhos) {
    std::vector<std::filesystem::path> arquivos;
    for (const auto& caminho : caminhos) {
        if (!std::filesystem::is_directory(caminho)) {
            arquivos.push_back(caminho);
            continue;
        }
        std::vector<std::filesystem::path> daPasta;
        for (const auto& item : std::filesystem::directory_iterator(caminho))
            if (item.is_regular_file())
                daPasta.push_back(item.path());
        std::sort(daPasta.begin(), daPasta.end());
        arquivos.insert(arquivos.end(), daPasta.begin(), daPasta.end());
    }
    std::vector<Entrada> corpus;
    for (const auto& arquivo : arquivos)
        corpus.push_back(LerArquivo(arquivo));
    return corpus;
}

} // namespace

int main(int argc, char** argv) {
    Opcoes opcoes;
    if (!LerOpcoes(argc, argv, opcoes)) {
        std::fprintf(stderr,
                     "uso: %s [--execucoes=N] [--segundos=S] [--semente=N] "
                     "arquivo-ou-pasta...\n",
                     argv[0]);
        return 2;
    }
    const std::vector<Entrada> corpus = LerCorpus(opcoes.caminhos);
    if (corpus.empty()) {
        std::fprintf(stderr, "%s: nenhuma entrada nos caminhos dados\n", argv[0]);
        return 2;
    }
    GuardarEntradaAoMorrer();
    for (const Entrada& entrada : corpus)
        Executar(entrada);

    Mutador mutador(opcoes.semente, corpus);
    const auto fim =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(opcoes.segundos);
    uint64_t feitas = 0;
    while (feitas < opcoes.execucoes && std::chrono::steady_clock::now() < fim) {
        Executar(mutador.Proxima());
        ++feitas;
    }
    std::printf("%zu entradas do corpus e %llu mutações (semente %llu) sem falha\n", corpus.size(),
                static_cast<unsigned long long>(feitas),
                static_cast<unsigned long long>(opcoes.semente));
    return 0;
}
