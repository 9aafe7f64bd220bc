#include "update/instalacao_p.h"

#include "tests/support/arquivos.h"
#include "tests/support/construtor_zip.h"
#include "tests/support/fora.h"
#include "tests/support/programa_teste.h"
#include "tests/support/volume_pequeno.h"

#include <QDir>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

#include <sys/stat.h>

// What installation leaves on the disk beyond the content: links planted in the program
// folder, the modes of installed files, the disk reserve.
namespace {

using teste::CriarZip;
using teste::EntradaTeste;

using teste::kA;
using teste::kAntigo;
using teste::kB;

mode_t Umask() {
    const mode_t atual = ::umask(0);
    ::umask(atual);
    return atual;
}

bool ArquivoRegular(const QString& caminho) {
    return S_ISREG(teste::InfoSemSeguir(caminho).st_mode);
}

class InstalacaoNoDisco : public teste::ProgramaTemporario {
protected:
    // Starts the program folder afresh and plants a file outside it, in raiz + "/fora".
    void Recomecar() {
        fora = raiz + "/fora";
        QDir(programa).removeRecursively();
        QDir(fora).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(programa + "Temp"));
        ASSERT_TRUE(QDir().mkpath(fora));
        alvo = teste::PlantarArquivoDeFora(fora + "/alvo.txt");
    }
    QStringList NomesEm(const QString& pasta) const {
        return QDir(pasta).entryList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    }

    QString fora;
    teste::Retrato alvo;
};

struct CasoLink {
    const char* caso;
    LinhaVersao linha;
    QByteArray baixado;
    QString link;        // where the link stands, relative to the program folder
    bool paraPasta;      // the link names the outside folder; else the file in it
    QString substituido; // empty: the row fails; else the file that replaces the link
    QByteArray conteudo{};

    friend void PrintTo(const CasoLink& caso, std::ostream* saida) { *saida << caso.caso; }
};

class LinkNoPrograma : public InstalacaoNoDisco, public ::testing::WithParamInterface<CasoLink> {};

// A link in the program folder may name anything, anywhere: the row either replaces the link
// itself or fails, and nothing outside changes.
TEST_P(LinkNoPrograma, NuncaLevaParaFora) {
    const CasoLink& caso = GetParam();
    Recomecar();
    teste::CriarLink(caso.paraPasta ? fora : fora + "/alvo.txt", programa + caso.link);
    Baixado(NomeBase(caso.linha.arquivo()), caso.baixado);

    EXPECT_EQ(InstalarArquivo(caso.linha, programa, janela), !caso.substituido.isEmpty());

    EXPECT_EQ(teste::RetratoDe(fora + "/alvo.txt"), alvo);
    EXPECT_EQ(NomesEm(fora), QStringList{"alvo.txt"});
    if (caso.substituido.isEmpty()) {
        EXPECT_EQ(teste::AlvoDoLink(programa + caso.link), fora) << "o link fica";
        return;
    }
    EXPECT_TRUE(ArquivoRegular(programa + caso.substituido));
    EXPECT_EQ(teste::LerArquivo(programa + caso.substituido), caso.conteudo);
    EXPECT_FALSE(QFileInfo::exists(programa + "Pacote.zip"));
}

QByteArray ZipComPasta() {
    return CriarZip({{"pasta/a.dll", kA, true, 0777, false, 1'000'000'000}});
}

INSTANTIATE_TEST_SUITE_P(
    Casos, LinkNoPrograma,
    ::testing::Values(CasoLink{"ArquivoDoProduto",
                               teste::Nomes("MorvenaServer", "MorvenaServer.exe", "Aplicacao"), kA,
                               "MorvenaServer.exe", false, "MorvenaServer.exe", kA},
                      CasoLink{"AlvoDeUmaEntrada",
                               teste::Nomes("Pacote", "Pacote.zip", "Aplicacao"), ZipComPasta(),
                               "a.dll", false, "a.dll", kA},
                      CasoLink{"OProprioArquivoCompactado",
                               teste::Nomes("Pacote", "Pacote.zip", "Aplicacao"), ZipComPasta(),
                               "Pacote.zip", false, "a.dll", kA},
                      CasoLink{"SchemasNFe",
                               teste::Nomes("Esquema", "Esquema.xsd", "SchemasNFe"),
                               kB,
                               "SchemasNFe",
                               true,
                               {}},
                      CasoLink{"PastaBaseDoZip",
                               teste::Nomes("Pacote", "Pacote.zip", "Ajuda"),
                               ZipComPasta(),
                               "Ajuda",
                               true,
                               {}}),
    [](const auto& info) { return std::string(info.param.caso); });

struct CasoModo {
    const char* nome;
    QString arquivo, path;
    std::optional<mode_t> antes; // the old file's mode; none: no old file
    mode_t depois;

    friend void PrintTo(const CasoModo& caso, std::ostream* saida) { *saida << caso.nome; }
};

class ModoDoInstalado : public InstalacaoNoDisco, public ::testing::WithParamInterface<CasoModo> {};

// Installed programs must run: on Linux a companion without its execute bit would go to the
// desktop's file opener. What the old file allowed stays allowed.
TEST_P(ModoDoInstalado, ProgramasDescompactadosSaoExecutaveis) {
    const CasoModo& caso = GetParam();
    const QString nome = caso.arquivo + ExtensaoPath(caso.path);
    Recomecar();
    if (caso.antes) {
        Existente(nome, kAntigo);
        ASSERT_EQ(::chmod(QFile::encodeName(programa + nome).constData(), *caso.antes), 0);
    }
    Baixado(caso.arquivo, kB);

    ASSERT_TRUE(
        InstalarArquivo(teste::Nomes(caso.arquivo, caso.path, "Aplicacao"), programa, janela));

    EXPECT_EQ(teste::LerArquivo(programa + nome), kB);
    EXPECT_EQ(teste::Modo(programa + nome), caso.depois)
        << std::oct << teste::Modo(programa + nome);
}

QList<CasoModo> CasosDeModo() {
    const mode_t novo = 0666 & ~Umask();
    return {
        CasoModo{"ExecutavelNovo", "MorvenaClient", "MorvenaClient.exe", std::nullopt,
                 mode_t(novo | (novo & 0444) >> 2)},
        CasoModo{"ExecutavelSemBitDeExecucao", "MorvenaServer", "MorvenaServer.exe", 0640, 0750},
        CasoModo{"ExtensaoExeMaiuscula", "Extra", "Extra.EXE", 0604, 0705},
        CasoModo{"TextoExistente", "Leiame", "Leiame.txt", 0640, 0640},
        CasoModo{"TextoNovo", "Leiame", "Leiame.txt", std::nullopt, novo},
        CasoModo{"SemExtensao", "MorvenaClient", "sem extensão", 0644, 0644},
        CasoModo{"Script", "script", "script.sh", 0750, 0750},
    };
}

INSTANTIATE_TEST_SUITE_P(Casos, ModoDoInstalado, ::testing::ValuesIn(CasosDeModo()),
                         [](const auto& info) { return std::string(info.param.nome); });

// An archive says what mode its entries want; the launcher never lets one be written by
// others or run as someone else, and programs still get their execute bits.
TEST_F(InstalacaoNoDisco, ModosDasEntradas) {
    const mode_t novo = 0644 & ~Umask();
    const struct {
        EntradaTeste entrada;
        std::optional<mode_t> antes;
        mode_t depois;
    } casos[] = {
        {{"tudo.bin", kB, true, 0777}, std::nullopt, 0755},
        {{"MorvenaServer.exe", kB, true, 04755}, 0700, 0755},
        {{"setgid.bin", kB, true, 02775}, std::nullopt, 0755},
        {{"prog.exe", kB, true, 0644}, std::nullopt, 0755},
        {{"MorvenaClient.exe", kB, true, 0600}, std::nullopt, 0700},
        {{"texto.txt", kB, true, 0666}, std::nullopt, 0644},
        {{"dos.exe", kB}, std::nullopt, novo | (novo & 0444) >> 2},
        {{"dos.txt", kB}, 0664, 0644},
        {{"somente.txt", kB, true, std::nullopt, true}, 0644, 0444},
        {{"antigo.txt", kB}, 0400, 0600},
    };
    QList<EntradaTeste> entradas;
    Recomecar();
    for (const auto& caso : casos) {
        entradas << caso.entrada;
        if (caso.antes) {
            Existente(caso.entrada.nome, kAntigo);
            ASSERT_EQ(
                ::chmod(QFile::encodeName(programa + caso.entrada.nome).constData(), *caso.antes),
                0);
        }
    }
    Baixado("Pacote", CriarZip(entradas));

    ASSERT_TRUE(
        InstalarArquivo(teste::Nomes("Pacote", "Pacote.zip", "Aplicacao"), programa, janela));

    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.entrada.nome.toStdString());
        const QString caminho = programa + caso.entrada.nome;
        EXPECT_EQ(teste::LerArquivo(caminho), kB);
        EXPECT_EQ(teste::Modo(caminho), caso.depois) << std::oct << teste::Modo(caminho);
    }
}

// The reserve is what keeps the customer's books writable: a file that would eat into it
// fails its row and leaves no half-written file behind, while the rest of the run goes on.
// The program folder is on a volume of the test's own: another process freeing space between
// the measure and the writing would let the large file through.
TEST_F(InstalacaoNoDisco, ReservaDoDiscoFalhaALinhaSemDeixarResto) {
    if (!teste::VolumePequeno::Possivel())
        GTEST_SKIP() << teste::VolumePequeno::Impedimento().toStdString();
    const teste::VolumePequeno volume(32 * 1024 * 1024);
    programa = volume.Caminho("programa/");
    // The headroom holds the small entry and the compressed files; the large file is far
    // beyond it.
    constexpr qint64 kFolga = 4 * 1024 * 1024;
    const QByteArray grande(2 * kFolga + 1, 'g');
    const struct {
        const char* caso;
        LinhaVersao linha;
        QByteArray baixado;
        QStringList depois; // the program folder afterwards
    } casos[] = {
        {"inflação",
         teste::Nomes("Grande", "Grande.bin", "Aplicacao"),
         grande,
         {"Grande.bin", "Temp"}},
        {"entrada do zip",
         teste::Nomes("Pacote", "Pacote.zip", "Aplicacao"),
         CriarZip({{"pequeno.txt", kB}, {"Grande.bin", grande}}),
         {"Grande.bin", "Temp", "pequeno.txt"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        Recomecar();
        Existente("Grande.bin", kAntigo);
        Baixado(NomeBase(caso.linha.arquivo()), caso.baixado);
        const plataforma::ReservaDisco reserva{volume.Livre() - kFolga, 100};

        EXPECT_FALSE(InstalarArquivo(caso.linha, programa, janela, reserva));

        EXPECT_EQ(NomesEm(programa), caso.depois);
        EXPECT_EQ(teste::LerArquivo(programa + "Grande.bin"), kAntigo);
        if (caso.depois.contains("pequeno.txt")) {
            EXPECT_EQ(teste::LerArquivo(programa + "pequeno.txt"), kB);
        }
        EXPECT_TRUE(janela.registro.filter("aviso:").isEmpty());
    }
}

} // namespace
