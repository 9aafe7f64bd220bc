/*
 * Tests InstalarArquivo, which installs one version row from its downloaded source
 * "Temp/<base>.se" into the row's diretorio under the program folder and reports whether the row
 * counts as installed. Successful cases compare the program folder, minus Temp, with the expected
 * files. Partial failures leave the good entries installed but the row not installed, and log
 * warnings only for an unreadable archive. Rows with unsafe arquivo or diretorio values, a corrupt
 * or missing source, or a folder that cannot be written change nothing and log nothing. The last
 * tests cover kept executable permissions, rows read by field name, and NomeBase and ExtensaoPath.
 */
#include "update/instalacao_p.h"

#include "tests/support/arquivos.h"
#include "tests/support/construtor_zip.h"
#include "tests/support/programa_teste.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <unistd.h>

namespace {

using teste::CriarZip;
using teste::EntradaTeste;

using teste::kA;
using teste::kAntigo;
using teste::kB;
// Added to an archive uncompressed so that its bytes appear as they are in the archive, where
// EstragarConteudo can damage them and break that entry's CRC.
const QByteArray kGuardado = "conteúdo guardado sem compressão";

// The b.xsd entry sits under "pasta/", yet the expected results place it beside a.dll, so folders
// inside entries are dropped on unpacking.
QByteArray ZipAB() {
    return CriarZip({{"a.dll", kA}, {"pasta/b.xsd", kB}});
}

class Instalacao : public teste::ProgramaTemporario {
protected:
    // The program folder without its work folder, paths relative to it.
    QMap<QString, QByteArray> Instalados() const {
        // A snapshot of the program folder with paths made relative to it. The folder's own entry
        // and everything under Temp are dropped.
        QMap<QString, QByteArray> instalados;
        const QMap<QString, QByteArray> foto = Foto();
        for (auto it = foto.begin(); it != foto.end(); ++it) {
            // Every snapshot key must lie under "programa", so any write outside the program
            // folder fails the test.
            EXPECT_TRUE(it.key().startsWith(u"programa"))
                << "fora da pasta: " << it.key().toStdString();
            // Strips "programa/", 9 characters. The key "programa" itself would become empty, so
            // the condition below leaves it out.
            const QString relativo = it.key().mid(QStringLiteral("programa/").size());
            if (it.key() != u"programa" && relativo != u"Temp" && !relativo.startsWith(u"Temp/"))
                instalados[relativo] = it.value();
        }
        return instalados;
    }
};

// antes holds files created before the install and depois the expected folder afterwards, with
// folders given the value "<pasta>". avisos is the number of log lines starting with "aviso:", and
// instalado is the expected return value.
struct CasoInstalado {
    const char* caso;
    LinhaVersao linha;
    QString base;
    QByteArray baixado; // the downloaded file once inflated
    QMap<QString, QByteArray> antes{};
    QMap<QString, QByteArray> depois{}; // the whole program folder but Temp
    qsizetype avisos = 0;
    bool instalado = true;

    friend void PrintTo(const CasoInstalado& caso, std::ostream* saida) { *saida << caso.caso; }
};

QList<CasoInstalado> CasosInstalados() {
    const QByteArray pasta = "<pasta>";
    const QByteArray zipAB = ZipAB();
    // Two thirds of the archive's bytes, which cuts off its end.
    const QByteArray truncado = zipAB.left(zipAB.size() * 2 / 3);
    // Three entries in which only c.txt is damaged. Its old copy must stay while a.dll and b.xsd
    // are installed.
    const QByteArray crcErrado = teste::EstragarConteudo(
        CriarZip({{"a.dll", kA}, {"c.txt", kGuardado, false}, {"pasta/b.xsd", kB}}), kGuardado);
    return {
        // The folder is created; the archive inflated, unpacked and deleted.
        CasoInstalado{"SchemasNFeAusente",
                      teste::Nomes("Schemas", "C:\\Publicar\\Schemas.zip", "SchemasNFe"),
                      "Schemas",
                      zipAB,
                      {},
                      {{"SchemasNFe", pasta}, {"SchemasNFe/a.dll", kA}, {"SchemasNFe/b.xsd", kB}}},
        // Unpacked into the program folder.
        CasoInstalado{"ZipNaAplicacao",
                      teste::Nomes("Pacote", "Pacote.zip", "Aplicacao"),
                      "Pacote",
                      zipAB,
                      {{"a.dll", kAntigo}},
                      {{"a.dll", kA}, {"b.xsd", kB}}},
        // Installs the file itself.
        CasoInstalado{"PathSemExtensao",
                      teste::Nomes("MorvenaClient", "C:\\dist.d\\MorvenaClient", "Aplicacao"),
                      "MorvenaClient",
                      kA,
                      {{"MorvenaClient", kAntigo}},
                      {{"MorvenaClient", kA}}},
        // The extension is added to the whole arquivo; the source is found by the base name.
        CasoInstalado{"ArquivoComPonto",
                      teste::Nomes("Relatorio.v2", "C:\\dist\\Relatorio.v2.fr3", "Aplicacao"),
                      "Relatorio",
                      kB,
                      {},
                      {{"Relatorio.v2.fr3", kB}}},
        // Upper-case ZIP is no archive: installed as it is.
        CasoInstalado{"ZipMaiusculo",
                      teste::Nomes("Pacote", "Pacote.ZIP", "Aplicacao"),
                      "Pacote",
                      zipAB,
                      {},
                      {{"Pacote.ZIP", zipAB}}},
        // Another diretorio: its folder is created.
        CasoInstalado{"OutroDiretorio",
                      teste::Nomes("Manual", "Manual.pdf", "Ajuda"),
                      "Manual",
                      kB,
                      {},
                      {{"Ajuda", pasta}, {"Ajuda/Manual.pdf", kB}}},
        // One warning, the old files kept, the archive deleted, the row not installed.
        CasoInstalado{"ZipTruncado",
                      teste::Nomes("Pacote", "Pacote.zip", "Aplicacao"),
                      "Pacote",
                      truncado,
                      {{"a.dll", kAntigo}},
                      {{"a.dll", kAntigo}},
                      1,
                      false},
        // The good entries installed, no warning, the row not installed.
        CasoInstalado{"EntradaComCrcErrado",
                      teste::Nomes("Pacote", "Pacote.zip", "Aplicacao"),
                      "Pacote",
                      crcErrado,
                      {{"c.txt", kAntigo}},
                      {{"a.dll", kA}, {"b.xsd", kB}, {"c.txt", kAntigo}},
                      0,
                      false},
        // The other entries installed, no warning, the row not installed.
        CasoInstalado{"CabecalhoLocalEstragado",
                      teste::Nomes("Pacote", "Pacote.zip", "Aplicacao"),
                      "Pacote",
                      teste::EstragarCabecalhoLocal(zipAB, 0),
                      {{"a.dll", kAntigo}},
                      {{"a.dll", kAntigo}, {"b.xsd", kB}},
                      0,
                      false},
        // The other entries installed, the row not installed.
        CasoInstalado{"AlvoDeEntradaEhUmaPasta",
                      teste::Nomes("Pacote", "Pacote.zip", "Aplicacao"),
                      "Pacote",
                      zipAB,
                      {{"b.xsd/x", kAntigo}},
                      {{"a.dll", kA}, {"b.xsd", pasta}, {"b.xsd/x", kAntigo}},
                      0,
                      false},
    };
}

class InstalacaoDeUmaLinha : public Instalacao,
                             public ::testing::WithParamInterface<CasoInstalado> {};

// Creates the existing files and the download, runs the install, and compares the folder, the
// source and the warning count with the case.
TEST_P(InstalacaoDeUmaLinha, InstalaEmSeuLugar) {
    const CasoInstalado& caso = GetParam();
    for (auto it = caso.antes.begin(); it != caso.antes.end(); ++it)
        Existente(it.key(), it.value());
    Baixado(caso.base, caso.baixado);
    // The source is where Baixado puts the download for this base. The test requires it to be left
    // byte for byte as it was.
    const QString fonte = programa + "Temp/" + caso.base + ".se";
    const QByteArray fonteAntes = teste::LerArquivo(fonte);

    EXPECT_EQ(InstalarArquivo(caso.linha, programa, janela), caso.instalado);

    EXPECT_EQ(Instalados(), caso.depois);
    EXPECT_EQ(teste::LerArquivo(fonte), fonteAntes) << "a fonte fica para a limpeza";
    // Counts only warnings. On failure, the whole log is printed.
    EXPECT_EQ(Registro("aviso:").size(), caso.avisos) << janela.registro.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Casos, InstalacaoDeUmaLinha, ::testing::ValuesIn(CasosInstalados()),
                         [](const auto& info) { return std::string(info.param.caso); });

// With base empty, nothing is downloaded. seCorrompido cuts 40 bytes off the downloaded source.
struct CasoRecusado {
    const char* caso;
    LinhaVersao linha;
    std::optional<QString> base; // where the download would have left its file
    bool seCorrompido = false;

    friend void PrintTo(const CasoRecusado& caso, std::ostream* saida) { *saida << caso.caso; }
};

class LinhaRecusada : public Instalacao, public ::testing::WithParamInterface<CasoRecusado> {};

// a/b.exe and Temp/a exist, so names that climb out of a folder or into a subfolder have real
// files to hit. The whole snapshot, including Temp, must stay equal.
TEST_P(LinhaRecusada, NaoMudaNada) {
    const CasoRecusado& caso = GetParam();
    Existente("MorvenaServer.exe", kAntigo);
    Existente("a.dll", kAntigo);
    Existente("a/b.exe", kAntigo);
    ASSERT_TRUE(QDir().mkpath(programa + "Temp/a"));
    // With no base this becomes "Temp/.se", which is never written. It is only read when
    // seCorrompido is set, and every such case has a base.
    const QString fonte = programa + "Temp/" + caso.base.value_or("") + ".se";
    if (caso.base)
        Baixado(*caso.base, ZipAB());
    if (caso.seCorrompido)
        teste::EscreverArquivo(fonte, teste::LerArquivo(fonte).chopped(40));
    const QMap<QString, QByteArray> antes = Foto();

    // Every case must be refused without a single log line.
    EXPECT_FALSE(InstalarArquivo(caso.linha, programa, janela));

    EXPECT_EQ(Foto(), antes);
    EXPECT_TRUE(janela.registro.isEmpty()) << janela.registro.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Casos, LinhaRecusada,
    ::testing::Values(
        CasoRecusado{"SeCorrompidoSemPassoZip", teste::Nomes("Pacote", "Pacote.zip", "Aplicacao"),
                     "Pacote", true},
        CasoRecusado{"SeCorrompidoNaoSubstitui",
                     teste::Nomes("MorvenaServer", "MorvenaServer.exe", "Aplicacao"),
                     "MorvenaServer", true},
        CasoRecusado{"FonteAusente",
                     teste::Nomes("MorvenaServer", "MorvenaServer.exe", "Aplicacao"), std::nullopt},
        CasoRecusado{"ArquivoSobeUmaPasta", teste::Nomes("../fora", "fora.zip", "Aplicacao"),
                     "../fora"},
        CasoRecusado{"ArquivoPontoPonto", teste::Nomes("..", "x", "Aplicacao"), "."},
        CasoRecusado{"ArquivoPontoComExtensaoPonto", teste::Nomes(".", "x.", "Aplicacao"), "."},
        CasoRecusado{"ArquivoComBarraInvertida", teste::Nomes("a\\b", "a.exe", "Aplicacao"),
                     "a\\b"},
        CasoRecusado{"ArquivoComLetraDeUnidade", teste::Nomes("C:x", "x.exe", "Aplicacao"), "C:x"},
        CasoRecusado{"ArquivoComSubpasta", teste::Nomes("a/b", "b.exe", "Aplicacao"), "a/b"},
        CasoRecusado{"ArquivoAbsoluto", teste::Nomes("/a/b", "b.exe", "Aplicacao"), "/a/b"},
        CasoRecusado{"ArquivoQueOWindowsLeComoPontoPonto", teste::Nomes("...", "x", "Aplicacao"),
                     ".."},
        CasoRecusado{"ArquivoVazio", teste::Nomes("", ".exe", "Aplicacao"), ""},
        CasoRecusado{"DiretorioPontoPonto", teste::Nomes("Pacote", "Pacote.zip", ".."), "Pacote"},
        CasoRecusado{"DiretorioSobeUmaPasta", teste::Nomes("Pacote", "Pacote.zip", "../fora"),
                     "Pacote"},
        CasoRecusado{"DiretorioAbsoluto", teste::Nomes("Pacote", "Pacote.zip", "/tmp"), "Pacote"},
        CasoRecusado{"DiretorioComLetraDeUnidade", teste::Nomes("Pacote", "Pacote.zip", "C:"),
                     "Pacote"},
        CasoRecusado{"DiretorioComSubpasta", teste::Nomes("Pacote", "Pacote.zip", "a/b"), "Pacote"},
        CasoRecusado{"DiretorioComBarraInvertida", teste::Nomes("Pacote", "Pacote.zip", "a\\b"),
                     "Pacote"},
        CasoRecusado{"DiretorioQueOWindowsLeComoPontoPonto",
                     teste::Nomes("Pacote", "Pacote.zip", ".. "), "Pacote"},
        CasoRecusado{"DiretorioVazio", teste::Nomes("Pacote", "Pacote.zip", ""), "Pacote"}),
    [](const auto& info) { return std::string(info.param.caso); });

// On Linux a folder that refuses new entries stands in for a file locked by a running
// program. Root ignores permission bits, so it gets the immutable attribute instead.
bool Travar(const QString& pasta, bool travar) {
    // Removing the owner's write bit is enough for a normal user. Root ignores that bit, so chattr
    // sets or clears the immutable attribute instead. Unlocking gives back read, write and execute
    // to the owner only.
    if (geteuid() != 0)
        return QFile::setPermissions(pasta, travar ? QFile::ReadOwner | QFile::ExeOwner
                                                   : QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner);
    return QProcess::execute("chattr", {travar ? "+i" : "-i", pasta}) == 0;
}

// Both a plain replacement and an archive unpack must fail while the folder cannot take new
// entries. Nothing in the snapshot may change and nothing may be logged.
TEST_F(Instalacao, DestinoQueNaoPodeSerSubstituidoFalhaSemMudarNada) {
    Existente("MorvenaServer.exe", kAntigo);
    Existente("Pacote.zip", kAntigo);
    Baixado("MorvenaServer", kA);
    Baixado("Pacote", ZipAB());
    const QMap<QString, QByteArray> antes = Foto();
    // The test is skipped instead of failed when the folder cannot be locked, since nothing could
    // then make the install fail.
    if (!Travar(programa, true))
        GTEST_SKIP() << "sem como travar a pasta: chattr +i falhou e chmod não detém o root";

    const bool servidor = InstalarArquivo(
        teste::Nomes("MorvenaServer", "MorvenaServer.exe", "Aplicacao"), programa, janela);
    const bool pacote =
        InstalarArquivo(teste::Nomes("Pacote", "Pacote.zip", "Aplicacao"), programa, janela);

    // The folder is unlocked before any expectation, so the temporary folder can still be emptied
    // after the test even when a check fails.
    ASSERT_TRUE(Travar(programa, false));
    EXPECT_FALSE(servidor);
    EXPECT_FALSE(pacote);
    EXPECT_EQ(Foto(), antes);
    EXPECT_TRUE(janela.registro.isEmpty()) << janela.registro.join('\n').toStdString();
}

// Owner and user read, write and execute plus group read and execute are set on the old file, and
// the replacement must carry exactly the same bits.
TEST_F(Instalacao, ExecutavelSubstituidoContinuaExecutavel) {
    Existente("MorvenaServer.exe", kAntigo);
    const auto executavel = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                            QFile::ReadUser | QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup |
                            QFile::ExeGroup;
    ASSERT_TRUE(QFile::setPermissions(programa + "MorvenaServer.exe", executavel));
    Baixado("MorvenaServer", kA);

    ASSERT_TRUE(InstalarArquivo(teste::Nomes("MorvenaServer", "MorvenaServer.exe", "Aplicacao"),
                                programa, janela));

    EXPECT_EQ(teste::LerArquivo(programa + "MorvenaServer.exe"), kA);
    EXPECT_EQ(QFile::permissions(programa + "MorvenaServer.exe"), executavel);
}

// Fields are declared in the order diretorio, path, id, arquivo, so LinhasDaTabela must find each
// value by field name, not by position. The first row's path is null and it is installed as plain
// "Leiame".
TEST_F(Instalacao, LinhaDaTabelaLidaPeloNomeDosCampos) {
    TabelaVersoes tabela;
    for (const QString& nome : {campos_versao::kDiretorio, campos_versao::kPath, campos_versao::kId,
                                campos_versao::kArquivo})
        tabela.campos.append(Campo{nome, TipoCampo::Texto, 600});
    tabela.linhas.append(
        {QStringLiteral("Aplicacao"), QVariant(), qlonglong(1), QStringLiteral("Leiame")});
    tabela.linhas.append({QStringLiteral("Ajuda"), QStringLiteral("Manual.pdf"), qlonglong(2),
                          QStringLiteral("Manual")});
    Baixado("Leiame", kA);
    Baixado("Manual", kB);

    const QList<LinhaVersao> linhas = LinhasDaTabela(tabela);
    EXPECT_TRUE(InstalarArquivo(linhas[0], programa, janela));
    EXPECT_TRUE(InstalarArquivo(linhas[1], programa, janela));

    EXPECT_EQ(teste::LerArquivo(programa + "Leiame"), kA);
    EXPECT_EQ(teste::LerArquivo(programa + "Ajuda/Manual.pdf"), kB);
}

// texto is the input, base the expected NomeBase and extensao the expected ExtensaoPath.
struct CasoNomeDaLinha {
    const char* nome;
    QString texto, base, extensao;

    friend void PrintTo(const CasoNomeDaLinha& caso, std::ostream* saida) { *saida << caso.nome; }
};

class NomesDaLinha : public ::testing::TestWithParam<CasoNomeDaLinha> {};

// NomeBase cuts off the last dot and what follows, and ExtensaoPath returns that part with its
// dot. A dot counts only in the last path component, with either slash as separator. For example,
// ".oculto" gives base "" and extension ".oculto", and "final." gives "final" and ".".
TEST_P(NomesDaLinha, NomeBaseEExtensao) {
    EXPECT_EQ(NomeBase(GetParam().texto), GetParam().base);
    EXPECT_EQ(ExtensaoPath(GetParam().texto), GetParam().extensao);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, NomesDaLinha,
    ::testing::Values(CasoNomeDaLinha{"Executavel", "MorvenaClient.exe", "MorvenaClient", ".exe"},
                      CasoNomeDaLinha{"DoisPontos", "Relatorio.v2.fr3", "Relatorio.v2", ".fr3"},
                      CasoNomeDaLinha{"SemPonto", "semponto", "semponto", ""},
                      CasoNomeDaLinha{"PontoSoNaPastaWindows", "C:\\dist.d\\semponto",
                                      "C:\\dist.d\\semponto", ""},
                      CasoNomeDaLinha{"PontoSoNaPasta", "dist.d/semponto", "dist.d/semponto", ""},
                      CasoNomeDaLinha{"CaminhoWindowsComExtensaoMaiuscula", "C:\\dist\\Pacote.ZIP",
                                      "C:\\dist\\Pacote", ".ZIP"},
                      CasoNomeDaLinha{"Oculto", ".oculto", "", ".oculto"},
                      CasoNomeDaLinha{"PontoFinal", "final.", "final", "."}),
    [](const auto& info) { return std::string(info.param.nome); });

} // namespace
