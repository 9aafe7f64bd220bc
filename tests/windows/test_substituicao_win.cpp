/*
 * Tests Substituir, which puts a new work file in place of a target, in each target state: plain,
 * read-only, an executable in use, one with an earlier ".antigo" beside it, and one held without
 * sharing. Each case's preparar function builds a Cenario in a fresh temporary folder, and
 * Segurador processes keep the target busy. The main test wraps aoFalharTentativa to count failed
 * tries. Other tests check the error when the target stays held, that RemoverSobrasDeTrabalho
 * removes a set-aside program only after it ends, and a program replacing its own executable.
 */
#include "platform/windows/restos_win.h"
#include "platform/windows/substituicao_win.h"

#include "tests/windows/apoio_arquivos_win.h"
#include "tests/windows/apoio_processos_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace plataforma::win {
namespace {

using namespace std::chrono_literals;
using teste::Escrever;
using teste::Existe;
using teste::Ler;
using teste::PastaTemporaria;
using teste::Segurador;

const std::string kNovo = "conteúdo novo";
const std::string kAntigo = "conteúdo antigo";

// A target in a given state, and the options the replacement runs with.
struct Cenario {
    std::wstring destino;
    std::string antes; // what `destino` holds before the replacement
    // The process keeping the target busy; null when nothing holds it.
    std::unique_ptr<Segurador> processo;
    OpcoesSubstituicao opcoes;
    int falhas = 0; // tries that failed, as aoFalharTentativa counted them
};

std::wstring ProgramaAuxiliar() {
    return teste::PastaDosProgramas() + L"auxiliar_segurador.exe";
}

void ArquivoComum(const PastaTemporaria& pasta, Cenario& cenario) {
    cenario.destino = pasta.Em(L"dados.bin");
    cenario.antes = kAntigo;
    Escrever(cenario.destino, kAntigo);
}

// A copy of the helper in the test's folder, running: its executable is in use.
void ProgramaRodando(const PastaTemporaria& pasta, Cenario& cenario) {
    cenario.destino = pasta.Em(L"programa.exe");
    ASSERT_TRUE(::CopyFileW(ProgramaAuxiliar().c_str(), cenario.destino.c_str(), TRUE));
    // Read before the copy starts running: these bytes are what the ".antigo" file must hold
    // afterwards.
    cenario.antes = Ler(cenario.destino).value();
    cenario.processo = std::make_unique<Segurador>(std::wstring(), cenario.destino);
    // Asserted so the case really replaces a file in use.
    ASSERT_TRUE(cenario.processo->Rodando());
}

struct CasoSubstituicao {
    const char* nome;
    std::function<void(const PastaTemporaria&, Cenario&)> preparar;
    bool afastado; // the old target expected at "<destino>.antigo"
    int falhasEsperadas;
};

// afastado is true only where the target is a running program: such a file is renamed to
// ".antigo", not overwritten.
const CasoSubstituicao kCasos[] = {
    {"arquivo comum", ArquivoComum, false, 0},
    {"somente leitura",
     [](const PastaTemporaria& pasta, Cenario& cenario) {
         ArquivoComum(pasta, cenario);
         ASSERT_TRUE(::SetFileAttributesW(cenario.destino.c_str(), FILE_ATTRIBUTE_READONLY));
     },
     false, 0},
    {"programa em execução", ProgramaRodando, true, 0},
    {"afastado anterior substituído",
     [](const PastaTemporaria& pasta, Cenario& cenario) {
         ProgramaRodando(pasta, cenario);
         // This earlier ".antigo" is not running; afterwards it must hold the current program's
         // bytes, so it was replaced.
         Escrever(cenario.destino + L".antigo", "de uma atualização anterior");
     },
     true, 0},
    // Released at the first failure: the next try finds it free. The wait is long so that only
    // the release, never the clock, decides the outcome.
    {"preso sem compartilhar, liberado na primeira falha",
     [](const PastaTemporaria& pasta, Cenario& cenario) {
         ArquivoComum(pasta, cenario);
         cenario.processo = std::make_unique<Segurador>(cenario.destino);
         cenario.opcoes.espera = 10min;
         // Captures cenario by reference; it is called within the same loop pass, while cenario
         // still exists.
         cenario.opcoes.aoFalharTentativa = [&cenario](unsigned long) {
             cenario.processo->Encerrar();
         };
     },
     false, 1},
};

TEST(SubstituicaoWin, NovoArquivoTomaOLugarDoDestinoEmCadaEstado) {
    for (const CasoSubstituicao& caso : kCasos) {
        SCOPED_TRACE(caso.nome);
        const PastaTemporaria pasta;
        Cenario cenario;
        caso.preparar(pasta, cenario);
        // An ASSERT inside preparar only leaves that function; this stops the test too.
        if (::testing::Test::HasFatalFailure())
            return;
        // The case's own callback is copied before being replaced, so the wrapper counts every
        // failure and still calls it; without the copy the wrapper would call itself.
        std::function<void(unsigned long)> proprio = cenario.opcoes.aoFalharTentativa;
        cenario.opcoes.aoFalharTentativa = [&](unsigned long erro) {
            ++cenario.falhas;
            if (proprio)
                proprio(erro);
        };
        const std::wstring novo = pasta.Em(L".dados.novo-1");
        Escrever(novo, kNovo);

        Substituir(novo, cenario.destino, cenario.opcoes);

        EXPECT_EQ(Ler(cenario.destino), kNovo);
        // The work file must be gone: it was moved into place, not copied.
        EXPECT_FALSE(Existe(novo));
        EXPECT_EQ(cenario.falhas, caso.falhasEsperadas);
        const std::wstring afastado = cenario.destino + L".antigo";
        if (caso.afastado) {
            EXPECT_EQ(Ler(afastado), cenario.antes);
            // processo is set here, since both afastado cases go through ProgramaRodando.
            EXPECT_TRUE(cenario.processo->Rodando()) << "the program set aside still runs";
        } else {
            EXPECT_FALSE(Existe(afastado));
        }
    }
}

TEST(SubstituicaoWin, DestinoPresoAteOFimDaEsperaFicaComoEstavaEONovoFica) {
    const PastaTemporaria pasta;
    Cenario cenario;
    ArquivoComum(pasta, cenario);
    // With one argument the holder keeps the file open without sharing until it ends, outlasting
    // the default wait.
    Segurador segurador(cenario.destino);
    const std::wstring novo = pasta.Em(L".dados.bin.novo-2");
    Escrever(novo, kNovo);
    unsigned long ultimo = 0;
    int falhas = 0;
    OpcoesSubstituicao opcoes;
    opcoes.aoFalharTentativa = [&](unsigned long erro) {
        ultimo = erro;
        ++falhas;
    };

    try {
        Substituir(novo, cenario.destino, opcoes);
        FAIL() << "a target held without sharing was replaced";
    } catch (const std::system_error& erro) {
        EXPECT_GE(falhas, 1);
        // The thrown code must equal the last failure the callback saw.
        EXPECT_EQ(static_cast<unsigned long>(erro.code().value()), ultimo);
        EXPECT_TRUE(ultimo == ERROR_SHARING_VIOLATION || ultimo == ERROR_ACCESS_DENIED) << ultimo;
        // The message must name the target, ending in a closing quote, and start with the fixed
        // prefix.
        EXPECT_NE(std::string(erro.what()).find("dados.bin\""), std::string::npos) << erro.what();
        EXPECT_EQ(std::string(erro.what()).rfind("Falha ao substituir \"", 0), 0u) << erro.what();
    }
    EXPECT_TRUE(segurador.Rodando());
    EXPECT_EQ(Ler(novo), kNovo);
    // No ".antigo": the held target was never moved aside.
    EXPECT_FALSE(Existe(cenario.destino + L".antigo"));
    // Read once the holder has let go, which also shows it still is the old file.
    segurador.Encerrar();
    EXPECT_EQ(Ler(cenario.destino), kAntigo);
}

TEST(SubstituicaoWin, ProgramaAfastadoSaiNaExecucaoSeguinteSoDepoisDeTerminar) {
    const PastaTemporaria pasta;
    Cenario cenario;
    ProgramaRodando(pasta, cenario);
    const std::wstring novo = pasta.Em(L".programa.exe.novo-3");
    Escrever(novo, kNovo);
    Substituir(novo, cenario.destino);
    const std::wstring afastado = cenario.destino + L".antigo";
    ASSERT_TRUE(Existe(afastado));

    // While its program runs, the set-aside file is left alone and nothing is counted.
    EXPECT_EQ(RemoverSobrasDeTrabalho(pasta.Caminho()), 0);
    EXPECT_TRUE(Existe(afastado)) << "a running program's file was removed";

    cenario.processo->Encerrar();
    // Once the program has ended, the same call removes it and counts 1.
    EXPECT_EQ(RemoverSobrasDeTrabalho(pasta.Caminho()), 1);
    EXPECT_FALSE(Existe(afastado));
    EXPECT_EQ(Ler(cenario.destino), kNovo);
}

// The launcher updates its own executable the same way: a program replaces the file it runs
// from, and the next run removes the old one once it has ended.
TEST(SubstituicaoWin, ProgramaSubstituiOProprioExecutavel) {
    const PastaTemporaria pasta;
    const std::wstring programa = pasta.Em(L"MorvenaLauncher.exe");
    ASSERT_TRUE(::CopyFileW((teste::PastaDosProgramas() + L"auxiliar_substitui_a_si.exe").c_str(),
                            programa.c_str(), TRUE));
    const std::string antes = Ler(programa).value();
    const std::wstring novo = pasta.Em(L".MorvenaLauncher.exe.novo-5");
    Escrever(novo, kNovo);

    // The helper gets the quoted path of the new file and must exit with 0.
    const teste::Processo processo(programa, L"\"" + novo + L"\"");
    EXPECT_EQ(processo.Fim(), std::optional<DWORD>(0));

    EXPECT_EQ(Ler(programa), kNovo);
    EXPECT_EQ(Ler(programa + L".antigo"), antes);
    EXPECT_EQ(RemoverSobrasDeTrabalho(pasta.Caminho()), 1);
    // Only the executable may remain: the ".antigo" file is gone.
    EXPECT_EQ(pasta.Nomes(), std::set<std::wstring>{L"MorvenaLauncher.exe"});
}

// The earlier file set aside still runs too: there is nowhere to set the target aside.
TEST(SubstituicaoWin, AfastadoAnteriorAindaRodandoImpedeASubstituicao) {
    const PastaTemporaria pasta;
    Cenario cenario;
    ProgramaRodando(pasta, cenario);
    const std::wstring afastado = cenario.destino + L".antigo";
    // A second running copy at ".antigo" keeps that name busy, so the target has nowhere to go.
    ASSERT_TRUE(::CopyFileW(ProgramaAuxiliar().c_str(), afastado.c_str(), TRUE));
    const Segurador anterior(std::wstring(), afastado);
    const std::wstring novo = pasta.Em(L".programa.exe.novo-4");
    Escrever(novo, kNovo);
    OpcoesSubstituicao opcoes;
    // No wait, so the failure comes at once instead of after the default wait.
    opcoes.espera = 0ms;

    EXPECT_THROW(Substituir(novo, cenario.destino, opcoes), std::system_error);

    // Target, work file and running program all stay as they were.
    EXPECT_EQ(Ler(cenario.destino), cenario.antes);
    EXPECT_TRUE(Existe(novo));
    EXPECT_TRUE(cenario.processo->Rodando());
}

} // namespace
} // namespace plataforma::win
