/*
 * Tests the Windows file helpers against real files, each fixture test working in its own
 * PastaTemporaria through paths built by Em. The helpers covered are: classifying an entry from
 * attribute bits or from the path without following links, making sure a real folder stands at a
 * path, removing files and emptying folders, moving an entry onto a destination, reading volume
 * space, and appending to a log. Failures are checked through std::system_error codes and through
 * messages that must contain the path with forward slashes, which ComBarras builds for comparison.
 */
#include "platform/windows/arquivos_win.h"
#include "platform/windows/texto_win.h"

#include "apoio_arquivos_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

namespace plataforma::win {
namespace {

using teste::Escrever;
using teste::Ler;
using teste::PastaTemporaria;
using teste::Vazia;

// Converts a wide path to the UTF-8, forward-slash form expected inside error messages. For
// example, L"C:\\t\\a.txt" becomes "C:/t/a.txt". The parameter is taken by value, so the
// replacement edits a local copy.
std::string ComBarras(std::wstring caminho) {
    std::replace(caminho.begin(), caminho.end(), L'\\', L'/');
    return Utf8(caminho);
}

// What a cloud placeholder shows while its content is elsewhere; mingw-w64's headers lack it.
constexpr DWORD kRecallOnDataAccess = 0x00400000;

// The table fixes the precedence TipoPelosAtributos must keep. The reparse bit wins over every
// other bit listed here, including directory, device and the cloud placeholder bits. Directory
// wins over hidden and system, and device alone is Outra. Anything else, including 0, is Arquivo.
TEST(AtributosWin, TipoDeCadaCombinacao) {
    struct Caso {
        DWORD atributos;
        TipoEntrada tipo;
    };
    const Caso casos[] = {
        {FILE_ATTRIBUTE_REPARSE_POINT, TipoEntrada::Link},
        {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, TipoEntrada::Link},
        {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY,
         TipoEntrada::Link},
        {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE, TipoEntrada::Link},
        // A cloud placeholder not yet on the disk.
        {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_OFFLINE | kRecallOnDataAccess,
         TipoEntrada::Link},
        {FILE_ATTRIBUTE_DIRECTORY, TipoEntrada::Pasta},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
         TipoEntrada::Pasta},
        {FILE_ATTRIBUTE_DEVICE, TipoEntrada::Outra},
        {FILE_ATTRIBUTE_NORMAL, TipoEntrada::Arquivo},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, TipoEntrada::Arquivo},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SPARSE_FILE, TipoEntrada::Arquivo},
        {0, TipoEntrada::Arquivo},
    };
    // The attribute bits are streamed in hex so a failing line names the exact combination that
    // was misclassified.
    for (const Caso& caso : casos)
        EXPECT_EQ(TipoPelosAtributos(caso.atributos), caso.tipo) << std::hex << caso.atributos;
}

// Gives each test its own PastaTemporaria member, created anew for every test, so no test sees
// another's files.
class ArquivosWin : public ::testing::Test {
protected:
    PastaTemporaria pasta_;
};

// A trailing backslash on a folder still gives Pasta. A missing name, even under a missing parent,
// gives Nenhuma rather than an exception.
TEST_F(ArquivosWin, TipoSemSeguirDoQueEstaNoCaminho) {
    Escrever(pasta_.Em(L"a.txt"), "a");
    ASSERT_TRUE(::CreateDirectoryW(pasta_.Em(L"sub").c_str(), nullptr));
    EXPECT_EQ(TipoSemSeguir(pasta_.Em(L"a.txt")), TipoEntrada::Arquivo);
    EXPECT_EQ(TipoSemSeguir(pasta_.Em(L"sub")), TipoEntrada::Pasta);
    EXPECT_EQ(TipoSemSeguir(pasta_.Em(L"sub\\")), TipoEntrada::Pasta);
    EXPECT_EQ(TipoSemSeguir(pasta_.Em(L"nada")), TipoEntrada::Nenhuma);
    EXPECT_EQ(TipoSemSeguir(pasta_.Em(L"nada\\mais")), TipoEntrada::Nenhuma);
}

// A trailing backslash is accepted when creating. A second call on an existing folder keeps its
// content, as the surviving dentro.txt shows.
TEST_F(ArquivosWin, GarantirPastaRealCriaAQueFaltaEMantemAQueExiste) {
    GarantirPastaReal(pasta_.Em(L"nova"));
    GarantirPastaReal(pasta_.Em(L"com-barra\\"));
    EXPECT_EQ(TipoSemSeguir(pasta_.Em(L"nova")), TipoEntrada::Pasta);
    EXPECT_EQ(TipoSemSeguir(pasta_.Em(L"com-barra")), TipoEntrada::Pasta);

    Escrever(pasta_.Em(L"nova\\dentro.txt"), "fica");
    GarantirPastaReal(pasta_.Em(L"nova"));
    EXPECT_EQ(Ler(pasta_.Em(L"nova\\dentro.txt")), "fica");
}

// A file standing at the path must raise not_a_directory with the slash path in the message, and
// the file's content must survive unchanged.
TEST_F(ArquivosWin, GarantirPastaRealRecusaUmArquivoNoLugar) {
    const std::wstring caminho = pasta_.Em(L"arquivo");
    Escrever(caminho, "conteúdo");
    try {
        GarantirPastaReal(caminho);
        ADD_FAILURE() << "sem erro";
    } catch (const std::system_error& erro) {
        EXPECT_EQ(erro.code(), std::errc::not_a_directory);
        EXPECT_NE(std::string(erro.what()).find(ComBarras(caminho)), std::string::npos)
            << erro.what();
    }
    EXPECT_EQ(Ler(caminho), "conteúdo");
}

// With the parent missing, the code keeps the system value ERROR_PATH_NOT_FOUND. The message must
// equal the Portuguese prefix, the quoted slash path and the system's own text for that code, with
// nothing before or after.
TEST_F(ArquivosWin, GarantirPastaRealSemAPastaMaeLevaOTextoDoSistema) {
    const std::wstring caminho = pasta_.Em(L"falta\\nova");
    try {
        GarantirPastaReal(caminho);
        ADD_FAILURE() << "sem erro";
    } catch (const std::system_error& erro) {
        EXPECT_EQ(erro.code().value(), ERROR_PATH_NOT_FOUND);
        const std::string esperado = "Falha ao criar a pasta \"" + ComBarras(caminho) +
                                     "\": " + std::system_category().message(ERROR_PATH_NOT_FOUND);
        EXPECT_EQ(erro.what(), esperado);
    }
}

// Reserved device names are refused in any letter case, with an extension, or with a trailing
// backslash. The error is invalid_argument and the message mentions "dispositivo". Nothing may be
// created, so the folder stays empty.
TEST_F(ArquivosWin, GarantirPastaRealRecusaNomesDeDispositivo) {
    for (const wchar_t* nome : {L"CON", L"nul", L"Com1", L"LPT9.txt", L"aux.log", L"PRN\\"}) {
        try {
            GarantirPastaReal(pasta_.Em(nome));
            ADD_FAILURE() << ComBarras(nome) << ": sem erro";
        } catch (const std::system_error& erro) {
            EXPECT_EQ(erro.code(), std::errc::invalid_argument) << ComBarras(nome);
            EXPECT_NE(std::string(erro.what()).find("dispositivo"), std::string::npos)
                << erro.what();
        }
    }
    EXPECT_TRUE(Vazia(pasta_.Caminho()));
}

// RemoverSemSeguir returns true for a removed file whatever its read-only, hidden or system bits,
// and also for a path that never existed. For a folder it returns false and leaves the folder in
// place.
TEST_F(ArquivosWin, RemoverSemSeguirArquivosSimSubpastasNao) {
    struct Caso {
        const wchar_t* nome;
        DWORD atributos;
    };
    const Caso arquivos[] = {
        {L"comum.txt", FILE_ATTRIBUTE_NORMAL},
        {L"leitura.txt", FILE_ATTRIBUTE_READONLY},
        {L"oculto.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM},
    };
    for (const Caso& caso : arquivos) {
        Escrever(pasta_.Em(caso.nome), "x", caso.atributos);
        EXPECT_TRUE(RemoverSemSeguir(pasta_.Em(caso.nome))) << ComBarras(caso.nome);
        EXPECT_EQ(TipoSemSeguir(pasta_.Em(caso.nome)), TipoEntrada::Nenhuma);
    }
    EXPECT_TRUE(RemoverSemSeguir(pasta_.Em(L"nunca-existiu")));

    ASSERT_TRUE(::CreateDirectoryW(pasta_.Em(L"sub").c_str(), nullptr));
    EXPECT_FALSE(RemoverSemSeguir(pasta_.Em(L"sub")));
    EXPECT_EQ(TipoSemSeguir(pasta_.Em(L"sub")), TipoEntrada::Pasta);
}

// EsvaziarPasta accepts the folder with a trailing backslash. It removes every top-level file,
// read-only and hidden ones included, and keeps subfolders with their content. On a missing folder
// it must return without throwing, as the call on nunca-existiu checks.
TEST_F(ArquivosWin, EsvaziarPastaRemoveArquivosEMantemSubpastas) {
    Escrever(pasta_.Em(L"comum.txt"), "x");
    Escrever(pasta_.Em(L"leitura.txt"), "x", FILE_ATTRIBUTE_READONLY);
    Escrever(pasta_.Em(L".oculto"), "x", FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(::CreateDirectoryW(pasta_.Em(L"sub").c_str(), nullptr));
    Escrever(pasta_.Em(L"sub\\fica.txt"), "fica", FILE_ATTRIBUTE_READONLY);

    EsvaziarPasta(pasta_.Caminho() + L"\\");

    for (const wchar_t* nome : {L"comum.txt", L"leitura.txt", L".oculto"})
        EXPECT_EQ(TipoSemSeguir(pasta_.Em(nome)), TipoEntrada::Nenhuma) << ComBarras(nome);
    EXPECT_EQ(Ler(pasta_.Em(L"sub\\fica.txt")), "fica");
    EsvaziarPasta(pasta_.Em(L"nunca-existiu"));
}

// A fresh PastaTemporaria is built inside the loop, so each destination starts from the same
// setup. Afastar must put the new content in place whether the destination is absent, a file, a
// read-only file or an empty folder, and origem must be gone afterwards.
TEST(AfastarWin, SubstituiArquivoArquivoSomenteLeituraEPastaVazia) {
    for (const wchar_t* destino : {L"nada", L"arquivo", L"somente-leitura", L"vazia"}) {
        const PastaTemporaria pasta;
        Escrever(pasta.Em(L"origem"), "novo");
        Escrever(pasta.Em(L"arquivo"), "velho");
        Escrever(pasta.Em(L"somente-leitura"), "velho", FILE_ATTRIBUTE_READONLY);
        ASSERT_TRUE(::CreateDirectoryW(pasta.Em(L"vazia").c_str(), nullptr));

        Afastar(pasta.Em(L"origem"), pasta.Em(destino));

        EXPECT_EQ(Ler(pasta.Em(destino)), "novo") << ComBarras(destino);
        EXPECT_EQ(TipoSemSeguir(pasta.Em(L"origem")), TipoEntrada::Nenhuma);
    }
}

// The system sees one folder under both names: an empty folder at destino must not be taken for
// another one and removed.
TEST_F(ArquivosWin, AfastarUmaPastaVaziaParaOMesmoNomeEmOutraCaixa) {
    // Only the letter case differs, so the destination names the source itself; the folder must
    // still exist under the new spelling.
    ASSERT_TRUE(::CreateDirectoryW(pasta_.Em(L"Pasta").c_str(), nullptr));
    Afastar(pasta_.Em(L"Pasta"), pasta_.Em(L"PASTA"));
    EXPECT_EQ(TipoSemSeguir(pasta_.Em(L"PASTA")), TipoEntrada::Pasta);
}

// A destination folder with content makes Afastar throw with ERROR_DIR_NOT_EMPTY. Neither the
// source file nor the folder's content may change.
TEST_F(ArquivosWin, AfastarSobrePastaComConteudoFalhaSemTocarEmNada) {
    Escrever(pasta_.Em(L"origem"), "novo");
    ASSERT_TRUE(::CreateDirectoryW(pasta_.Em(L"cheia").c_str(), nullptr));
    Escrever(pasta_.Em(L"cheia\\dentro.txt"), "fica");
    try {
        Afastar(pasta_.Em(L"origem"), pasta_.Em(L"cheia"));
        ADD_FAILURE() << "sem erro";
    } catch (const std::system_error& erro) {
        EXPECT_EQ(erro.code().value(), ERROR_DIR_NOT_EMPTY);
        const std::string esperado = "Falha ao afastar \"" + ComBarras(pasta_.Em(L"origem")) +
                                     "\" para \"" + ComBarras(pasta_.Em(L"cheia")) + "\"";
        // rfind with position 0 returns 0 only when the message begins with esperado, so any
        // system text appended after the two paths is not compared.
        EXPECT_EQ(std::string(erro.what()).rfind(esperado, 0), 0u) << erro.what();
    }
    EXPECT_EQ(Ler(pasta_.Em(L"origem")), "novo");
    EXPECT_EQ(Ler(pasta_.Em(L"cheia\\dentro.txt")), "fica");
}

// The source is checked before the destination is touched: a missing origem throws, and the empty
// folder at vazia must still be there.
TEST_F(ArquivosWin, AfastarSemOrigemFalhaAntesDeTocarNoDestino) {
    ASSERT_TRUE(::CreateDirectoryW(pasta_.Em(L"vazia").c_str(), nullptr));
    EXPECT_THROW(Afastar(pasta_.Em(L"nada"), pasta_.Em(L"vazia")), std::system_error);
    EXPECT_EQ(TipoSemSeguir(pasta_.Em(L"vazia")), TipoEntrada::Pasta);
}

// EspacoDoVolume accepts both a folder path and a file path. Total must be positive and livre must
// lie between 0 and total, and a missing path must throw.
TEST_F(ArquivosWin, EspacoDoVolumeDeUmaPastaEDeUmArquivo) {
    Escrever(pasta_.Em(L"a.txt"), "a");
    for (const std::wstring& caminho : {pasta_.Caminho(), pasta_.Em(L"a.txt")}) {
        const EspacoVolume espaco = EspacoDoVolume(caminho);
        EXPECT_GT(espaco.total, 0) << ComBarras(caminho);
        EXPECT_GE(espaco.livre, 0) << ComBarras(caminho);
        EXPECT_LE(espaco.livre, espaco.total) << ComBarras(caminho);
    }
    EXPECT_THROW(EspacoDoVolume(pasta_.Em(L"nada")), std::system_error);
}

// Two ArquivoAcrescimo objects on one file alternate 50 writes each. The file must end as the
// initial text followed by each pair in call order, so every write lands at the current end of the
// file. For example, after the first pass it holds "início\nA0\nbb0\n". Tamanho on either object
// must report the whole file, not just its own writes.
TEST_F(ArquivosWin, AcrescimosDeDoisObjetosNuncaSeSobrepoem) {
    const std::wstring caminho = pasta_.Em(L"registro.log");
    Escrever(caminho, "início\n");
    ArquivoAcrescimo primeiro(caminho);
    ArquivoAcrescimo segundo(caminho);
    std::string esperado = "início\n";
    for (int volta = 0; volta < 50; ++volta) {
        const std::string a = "A" + std::to_string(volta) + "\n";
        const std::string b = "bb" + std::to_string(volta) + "\n";
        primeiro.Acrescentar(a.data(), static_cast<long long>(a.size()));
        segundo.Acrescentar(b.data(), static_cast<long long>(b.size()));
        esperado += a + b;
    }
    EXPECT_EQ(primeiro.Tamanho(), static_cast<long long>(esperado.size()));
    EXPECT_EQ(segundo.Tamanho(), static_cast<long long>(esperado.size()));
    EXPECT_EQ(Ler(caminho), esperado);
}

// A missing path is created empty: Tamanho is 0, then 6 after one write of the six bytes of
// "linha\n".
TEST_F(ArquivosWin, AcrescimoCriaOArquivoQueFalta) {
    ArquivoAcrescimo arquivo(pasta_.Em(L"novo.log"));
    EXPECT_EQ(arquivo.Tamanho(), 0);
    arquivo.Acrescentar("linha\n", 6);
    EXPECT_EQ(arquivo.Tamanho(), 6);
    EXPECT_EQ(Ler(pasta_.Em(L"novo.log")), "linha\n");
}

// Construction on a folder must throw and must leave nothing inside the folder.
TEST_F(ArquivosWin, AcrescimoRecusaUmaPasta) {
    ASSERT_TRUE(::CreateDirectoryW(pasta_.Em(L"sub").c_str(), nullptr));
    EXPECT_THROW(ArquivoAcrescimo(pasta_.Em(L"sub")), std::system_error);
    EXPECT_TRUE(Vazia(pasta_.Em(L"sub")));
}

} // namespace
} // namespace plataforma::win
