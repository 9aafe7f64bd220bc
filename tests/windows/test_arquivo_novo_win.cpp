/*
 * Tests ArquivoNovo, which writes to a work file and only replaces the target when Confirmar is
 * called. The tests cover device names being refused, data, read-only and modification time
 * arriving whole on confirm, and no work file being left after dropping or failing. They also
 * cover a volume reserve that refuses writes. Each case uses its own PastaTemporaria, and the
 * listing shows what the class left behind.
 */
#include "platform/windows/arquivo_novo_win.h"

#include "platform/windows/texto_win.h"
#include "tests/windows/apoio_arquivos_win.h"
#include "tests/windows/apoio_processos_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <set>

namespace plataforma::win {
namespace {

using namespace std::chrono_literals;
using teste::Escrever;
using teste::Ler;
using teste::PastaTemporaria;

// The listing expected when only the target remains and no work file was left.
const std::set<std::wstring> kSoDados = {L"dados.bin"};

bool ArquivoSomenteLeitura(const std::wstring& caminho) {
    const DWORD atributos = ::GetFileAttributesW(caminho.c_str());
    return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_READONLY);
}

// Milliseconds since 1970 of the file's last write.
long long DataDeModificacao(const std::wstring& caminho) {
    WIN32_FILE_ATTRIBUTE_DATA dados{};
    EXPECT_TRUE(::GetFileAttributesExW(caminho.c_str(), GetFileExInfoStandard, &dados));
    const auto intervalos = (static_cast<long long>(dados.ftLastWriteTime.dwHighDateTime) << 32) |
                            dados.ftLastWriteTime.dwLowDateTime;
    // FILETIME counts 100-nanosecond intervals from 1601. Dividing by 10000 gives milliseconds,
    // and the subtraction moves the start to 1970.
    return intervalos / 10000 - 11644473600000LL;
}

TEST(ArquivoNovoWin, NomeReservadoParaDispositivoRecusadoSemGravarNada) {
    for (const wchar_t* nome :
         {L"CON", L"con.txt", L"NUL", L"AUX.log", L"PRN", L"COM1", L"LPT9.dat", L"CONIN$"}) {
        SCOPED_TRACE(Utf8(nome));
        // A fresh folder for each name lets the empty check below show that this name created
        // nothing.
        const PastaTemporaria pasta;
        try {
            ArquivoNovo arquivo(pasta.Em(nome));
            FAIL() << "a device name was accepted";
        } catch (const std::system_error& erro) {
            EXPECT_EQ(erro.code(), std::errc::invalid_argument);
            const std::string texto = erro.what();
            // The error must quote the path with a '/' before the name, e.g. /con.txt".
            EXPECT_NE(texto.find("/" + Utf8(nome) + "\""), std::string::npos) << texto;
            EXPECT_NE(texto.find("dispositivo"), std::string::npos) << texto;
        }
        EXPECT_TRUE(pasta.Nomes().empty());
    }
}

// The attributes go with the new file, whatever the target had.
TEST(ArquivoNovoWin, ConfirmadoChegaInteiroComSomenteLeituraEData) {
    struct Caso {
        const char* nome;
        bool destinoSomenteLeitura;
        bool novoSomenteLeitura;
    };
    const Caso casos[] = {
        {"destino comum, novo somente leitura", false, true},
        {"destino somente leitura, novo gravável", true, false},
    };
    const long long data = 1614834367890; // 2021-03-04 05:06:07.890 UTC
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const PastaTemporaria pasta;
        const std::wstring destino = pasta.Em(L"dados.bin");
        Escrever(destino, "antigo");
        if (caso.destinoSomenteLeitura) {
            ASSERT_TRUE(::SetFileAttributesW(destino.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        // Written in two calls, 100000 bytes and then 200000, to check that the second write
        // appends.
        const std::string conteudo(300000, 'x');

        ArquivoNovo arquivo(destino);
        // Reports the target's attribute before anything is set on the new file.
        EXPECT_EQ(arquivo.SomenteLeitura(), caso.destinoSomenteLeitura);
        arquivo.Gravar(conteudo.data(), 100000);
        arquivo.Gravar(conteudo.data() + 100000, conteudo.size() - 100000);
        arquivo.DefinirSomenteLeitura(caso.novoSomenteLeitura);
        arquivo.DefinirDataModificacao(data);
        arquivo.Confirmar();

        EXPECT_EQ(Ler(destino), conteudo);
        EXPECT_EQ(ArquivoSomenteLeitura(destino), caso.novoSomenteLeitura);
        EXPECT_EQ(DataDeModificacao(destino), data);
        EXPECT_EQ(pasta.Nomes(), kSoDados);
        // Once confirmed, the file refuses more writes with bad_file_descriptor.
        try {
            arquivo.Gravar("a", 1);
            ADD_FAILURE() << "a confirmed file took more bytes";
        } catch (const std::system_error& erro) {
            EXPECT_EQ(erro.code(), std::errc::bad_file_descriptor);
        }
    }
}

TEST(ArquivoNovoWin, SemConfirmarOuComConfirmarFalhoNaoDeixaArquivoDeTrabalho) {
    const PastaTemporaria pasta;
    const std::wstring destino = pasta.Em(L"dados.bin");
    Escrever(destino, "antigo");
    {
        ArquivoNovo arquivo(destino);
        arquivo.Gravar("novo", 4);
        arquivo.DefinirSomenteLeitura(true);
        arquivo.AplicarAtributos(); // a read-only work file is removed too
    }
    // Leaving scope without Confirmar keeps only the old target, even though the work file was
    // read-only.
    EXPECT_EQ(pasta.Nomes(), kSoDados);

    // The helper holds the target open without sharing, so the replacement cannot happen. A wait
    // of 0 ms makes Confirmar fail at once.
    const teste::Segurador segurador(destino);
    ArquivoNovo arquivo(destino);
    arquivo.Gravar("novo", 4);
    OpcoesSubstituicao semEspera;
    semEspera.espera = 0ms;
    EXPECT_THROW(arquivo.Confirmar(semEspera), std::system_error);
    // The failed Confirmar has already removed the work file.
    EXPECT_EQ(pasta.Nomes(), kSoDados);
    // A second Confirmar after the failure also throws, with no work file left to use.
    EXPECT_THROW(arquivo.Confirmar(semEspera), std::system_error);
}

TEST(ArquivoNovoWin, ReservaMaiorQueOEspacoLivreRecusaAGravacaoEApagaOTrabalho) {
    const PastaTemporaria pasta;
    // Every byte of the volume kept free: no volume has that much room left.
    ArquivoNovo arquivo(pasta.Em(L"dados.bin"), ReservaDoVolume{1LL << 62, 100});
    try {
        arquivo.Gravar("x", 1);
        FAIL() << "the reserve was crossed";
    } catch (const std::system_error& erro) {
        // The reserve error is a generic-category errc, not a Windows error code.
        EXPECT_EQ(erro.code(), std::errc::no_space_on_device);
        EXPECT_EQ(erro.code().category(), std::generic_category());
        EXPECT_NE(std::string(erro.what()).find("dados.bin\": o volume precisa manter"),
                  std::string::npos)
            << erro.what();
    }
    // The refused write removed the work file, and later writes keep failing.
    EXPECT_TRUE(pasta.Nomes().empty());
    EXPECT_THROW(arquivo.Gravar("x", 1), std::system_error);
}

} // namespace
} // namespace plataforma::win
