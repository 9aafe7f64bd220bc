/*
 * Tests ExtrairArquivoZip, which unpacks an archive into a program folder and reports to a
 * recording window. Each test writes a crafted archive beside the program folder with the teste
 * helpers, runs the extraction, and then compares three things: a snapshot of the temporary folder
 * (Foto) against Esperado, the returned FimExtracao, and the window's record of warnings, password
 * prompts and pumps. Parameterized tables cover entry names, damaged archives, passwords and
 * unusable base folders. Fixed tests cover dates and permissions, local headers that disagree with
 * the central directory, names without the UTF-8 mark, and the rhythm of progress events.
 */
#include "update/zip_extracao_p.h"

#include "tests/support/arquivos.h"
#include "tests/support/construtor_zip.h"
#include "tests/support/fora.h"
#include "tests/support/programa_teste.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <deque>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace {

using teste::CriarZip;
using teste::EntradaTeste;

// Every parameterized case starts with this as the old a.txt. Finding it there afterwards shows
// that the entry was skipped or that the extraction stopped before reaching it.
const QByteArray kAntigo = "conteúdo antigo";
const QByteArray kA = "conteúdo de a: ficará guardado sem compressão";
// kB is 40000 bytes and kC is 900 bytes of sample data, so each case mixes one large file and one
// small one.
const QByteArray kB = teste::DadosDeExemplo(40000, 3);
const QByteArray kC = teste::DadosDeExemplo(900, 4);

// The false third field sets this entry apart from the defaults. It is used for entries that the
// tests need stored rather than compressed.
EntradaTeste Guardada(const QString& nome, const QByteArray& conteudo) {
    return {nome, conteudo, false};
}
// The password here is the same one that SenhaCerta queues, so only that case can read these
// entries.
EntradaTeste Cifrada(const QString& nome, const QByteArray& conteudo) {
    return {nome, conteudo, true, std::nullopt, false, 0, "segredo"};
}

class ExtracaoZip : public teste::ProgramaTemporario {
protected:
    // The archive lives in raiz, outside the program folder, so it shows up in every snapshot as
    // "Pacote.zip" with its own bytes.
    QString Zip() const { return raiz + "/Pacote.zip"; }

    // The temporary folder as it must look: the archive beside the program folder, which
    // holds its work folder and `arquivos`.
    QMap<QString, QByteArray> Esperado(const QByteArray& zip,
                                       const QMap<QString, QByteArray>& arquivos) const {
        // Folders appear in the snapshot as "<pasta>". For example, arquivos {"a.txt": kA} gives
        // four keys: the archive, the two folders and "programa/a.txt".
        QMap<QString, QByteArray> esperado{
            {"Pacote.zip", zip}, {"programa", "<pasta>"}, {"programa/Temp", "<pasta>"}};
        for (auto it = arquivos.begin(); it != arquivos.end(); ++it)
            esperado["programa/" + it.key()] = it.value();
        return esperado;
    }
};

// One row of the entry table: the archive bytes, what the program folder should hold afterwards,
// the expected end, the warning text and the password answers.
struct CasoZip {
    const char* caso;
    QByteArray zip;
    // The program folder afterwards, over an old a.txt and an empty folder "sub".
    QMap<QString, QByteArray> depois{};
    FimExtracao fim = FimExtracao::Completa;
    QString aviso{}; // what the one message must say; empty: no message
    // Each password prompt takes the front answer, and std::nullopt stands for the user
    // cancelling. SegueAsRegras checks that every queued answer was used exactly once.
    std::deque<std::optional<QString>> senhas{};

    friend void PrintTo(const CasoZip& caso, std::ostream* saida) { *saida << caso.caso; }
};

QList<CasoZip> CasosZip() {
    // Shared base for the damage cases. Index 1 in the helpers below is b.bin, as the expected
    // maps show: that entry is the one lost when it is spoiled.
    const QByteArray abc = CriarZip({Guardada("a.txt", kA), {"b.bin", kB}, {"c.xml", kC}});
    return {
        // Both files land loose in the base folder.
        CasoZip{"PastaComDoisArquivos",
                CriarZip({{"docs/", {}}, {"docs/a.txt", kA}, {"docs/sub/b.bin", kB}}),
                {{"a.txt", kA}, {"b.bin", kB}}},
        // The last one wins.
        CasoZip{"MesmoNomeSimples",
                CriarZip({{"x/a.txt", kA}, {"y/a.txt", kB}, {"a.txt/", {}}}),
                {{"a.txt", kB}}},
        // Each lands in the base folder under its bare name.
        CasoZip{"NomesHostis",
                CriarZip({{"../fora.txt", kA},
                          {"/abs/b.bin", kB},
                          {"..\\..\\c.xml", kC},
                          {"sub/..", kA},
                          {"sub/.", kA},
                          {"./", {}},
                          {"..\\", kA},
                          {"C:fora.txt", kA}}),
                {{"fora.txt", kA}, {"b.bin", kB}, {"c.xml", kC}},
                FimExtracao::ComEntradasPuladas},
        CasoZip{"SoPastasEArquivos",
                CriarZip({{"docs/", {}}, {"..\\", {}}, {"docs/a.txt", kA}}),
                {{"a.txt", kA}}},
        // The entry skipped, the old file kept, nothing left behind.
        CasoZip{"CrcErrado",
                teste::EstragarConteudo(abc, kA),
                {{"a.txt", kAntigo}, {"b.bin", kB}, {"c.xml", kC}},
                FimExtracao::ComEntradasPuladas},
        CasoZip{"MetodoNaoSuportado",
                teste::TrocarMetodo(abc, 0, 12),
                {{"a.txt", kAntigo}, {"b.bin", kB}, {"c.xml", kC}},
                FimExtracao::ComEntradasPuladas},
        CasoZip{"AlvoEhUmaPasta",
                CriarZip({{"a.txt", kA}, {"sub", kB}, {"c.xml", kC}}),
                {{"a.txt", kA}, {"c.xml", kC}},
                FimExtracao::ComEntradasPuladas},
        // A warning; the old file kept.
        CasoZip{"ZipTruncado",
                abc.left(abc.size() - 30),
                {{"a.txt", kAntigo}},
                FimExtracao::Interrompida,
                "Not a zip archive"},
        CasoZip{"NaoEhZip",
                teste::DadosDeExemplo(3000, 9),
                {{"a.txt", kAntigo}},
                FimExtracao::Interrompida,
                "Not a zip archive"},
        CasoZip{"Zip64", teste::EmZip64(abc), {{"a.txt", kA}, {"b.bin", kB}, {"c.xml", kC}}},
        // A comment holding an end record that points to the start.
        CasoZip{"ComentarioComUmFimDeZip",
                teste::ComComentario(abc, QByteArray("PK\x05\x06\0\0\0\0\x01\0\x01\0\x0a\0\0\0"
                                                     "\0\0\0\0\0\0",
                                                     22)),
                {{"a.txt", kA}, {"b.bin", kB}, {"c.xml", kC}}},
        // Only its own entry is skipped.
        CasoZip{"CabecalhoLocalEstragado",
                teste::EstragarCabecalhoLocal(abc, 1),
                {{"a.txt", kA}, {"c.xml", kC}},
                FimExtracao::ComEntradasPuladas},
        // Stops there; what was written stays.
        CasoZip{"FluxoComprimidoEstragado",
                teste::EstragarFluxo(abc, 1),
                {{"a.txt", kA}},
                FimExtracao::Interrompida,
                "\"b.bin\" em \"Pacote.zip\": Zlib error"},
        CasoZip{"SenhaCerta",
                CriarZip({{"a.txt", kA}, Cifrada("b.bin", kB), Cifrada("c.xml", kC)}),
                {{"a.txt", kA}, {"b.bin", kB}, {"c.xml", kC}},
                FimExtracao::Completa,
                {},
                {"segredo"}},
        // The encrypted entries skipped, the password asked once.
        CasoZip{"SenhaErrada",
                CriarZip({Cifrada("b.bin", kB), {"a.txt", kA}, Cifrada("c.xml", kC)}),
                {{"a.txt", kA}},
                FimExtracao::ComEntradasPuladas,
                {},
                {"errada"}},
        // Stops the archive without a warning.
        CasoZip{"SenhaCancelada",
                CriarZip({{"c.xml", kC}, Cifrada("b.bin", kB), {"a.txt", kA}}),
                {{"a.txt", kAntigo}, {"c.xml", kC}},
                FimExtracao::Cancelada,
                {},
                {std::nullopt}},
    };
}

// Runs each CasoZip through the fixture's temporary program folder and window.
class EntradaDoZip : public ExtracaoZip, public ::testing::WithParamInterface<CasoZip> {};

TEST_P(EntradaDoZip, SegueAsRegras) {
    const CasoZip& caso = GetParam();
    Existente("a.txt", kAntigo);
    ASSERT_TRUE(QDir().mkpath(programa + "sub"));
    teste::EscreverArquivo(Zip(), caso.zip);
    janela.senhas = caso.senhas;
    // The program folder starts with the old a.txt and the empty folder "sub", and the case's map
    // is laid over that. For example, PastaComDoisArquivos replaces a.txt with kA and adds b.bin,
    // while "sub" stays.
    QMap<QString, QByteArray> depois{{"a.txt", kAntigo}, {"sub", "<pasta>"}};
    depois.insert(caso.depois);

    EXPECT_EQ(ExtrairArquivoZip(Zip(), programa, janela), caso.fim);

    EXPECT_EQ(Foto(), Esperado(caso.zip, depois));
    const QStringList avisos = Registro("aviso:");
    // An empty aviso means no warning may appear; otherwise exactly one, naming the archive and
    // containing the case's text.
    EXPECT_EQ(avisos.size(), caso.aviso.isEmpty() ? 0 : 1) << avisos.join('\n').toStdString();
    for (const QString& aviso : avisos) {
        EXPECT_TRUE(aviso.contains("\"Pacote.zip\"")) << aviso.toStdString();
        EXPECT_TRUE(aviso.contains(caso.aviso)) << aviso.toStdString();
    }
    // One "senha:" record per queued answer, together with an empty queue afterwards, shows the
    // password was asked exactly as often as the case expects.
    EXPECT_EQ(Registro("senha:").size(), qsizetype(caso.senhas.size()));
    EXPECT_TRUE(janela.senhas.empty());
}

INSTANTIATE_TEST_SUITE_P(Casos, EntradaDoZip, ::testing::ValuesIn(CasosZip()),
                         [](const auto& info) { return std::string(info.param.caso); });

TEST_F(ExtracaoZip, AplicaDataEAtributos) {
    const qint64 data1 = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8)).toSecsSinceEpoch();
    const qint64 data2 = QDateTime(QDate(2019, 12, 31), QTime(23, 58, 0)).toSecsSinceEpoch();
    // The fields after the content are: compressed flag, Unix mode, read-only flag and
    // modification time in seconds.
    const QByteArray zip = CriarZip({
        {"MorvenaServer.exe", kB, true, 04755, false, data1},
        {"somente.txt", kA, true, std::nullopt, true, data2},
        {"gravavel.txt", kC, true, std::nullopt, false, data2},
    });
    // gravavel.txt already exists as owner-read-only, so the extraction has to replace a file it
    // cannot write to. The check further down shows the new file does not inherit that read-only
    // state.
    Existente("gravavel.txt", kAntigo);
    ASSERT_TRUE(QFile::setPermissions(programa + "gravavel.txt", QFile::ReadOwner));
    teste::EscreverArquivo(Zip(), zip);

    EXPECT_EQ(ExtrairArquivoZip(Zip(), programa, janela), FimExtracao::Completa);

    using P = QFileDevice;
    const struct {
        QString nome;
        QByteArray conteudo;
        QFileDevice::Permissions permissoes;
        qint64 data;
    } esperados[] = {
        {"MorvenaServer.exe", kB,
         P::ReadOwner | P::WriteOwner | P::ExeOwner | P::ReadUser | P::WriteUser | P::ExeUser |
             P::ReadGroup | P::ExeGroup | P::ReadOther | P::ExeOther,
         data1},
        {"somente.txt", kA, {}, data2},
        {"gravavel.txt", kC, {}, data2},
    };
    for (const auto& esperado : esperados) {
        SCOPED_TRACE(esperado.nome.toStdString());
        const QFileInfo info(programa + esperado.nome);
        EXPECT_EQ(teste::LerArquivo(info.filePath()), esperado.conteudo);
        EXPECT_EQ(info.lastModified().toSecsSinceEpoch(), esperado.data);
        // The two text files have empty permission sets, so only their content and time are
        // checked in this loop; their write bits are tested separately below.
        if (esperado.permissoes) {
            EXPECT_EQ(info.permissions(), esperado.permissoes);
        }
    }
    // The User flags say what the current user may do, which for root is everything.
    const auto escrita = P::WriteOwner | P::WriteGroup | P::WriteOther;
    // somente.txt carries the read-only flag, so none of its write bits may remain.
    EXPECT_FALSE(QFileInfo(programa + "somente.txt").permissions() & escrita);
    EXPECT_TRUE(QFileInfo(programa + "gravavel.txt").permissions() & P::WriteOwner)
        << "o somente-leitura do antigo não fica";
}

// Tools that write the local header their own way (another time; the name in the ANSI code
// page, with backslashes) make archives every desktop tool extracts: the central directory
// counts.
TEST_F(ExtracaoZip, CabecalhoLocalDiscordanteInstalaComoDizODiretorioCentral) {
    using teste::Cabecalho;
    const qint64 data = QDateTime(QDate(2022, 7, 8), QTime(9, 10, 12)).toSecsSinceEpoch();
    // The empty name together with nomeBruto means the central directory stores these raw bytes.
    // The test expects the bytes to be read as Configuração.
    EntradaTeste configuracao{{}, kA, true, std::nullopt, false, data};
    configuracao.nomeBruto = "pasta/Configura\x87\xC6o.xml";
    QByteArray zip = CriarZip({{"b.bin", kB, true, std::nullopt, false, data}, configuracao});
    // Entry 0 (b.bin) gets a different time in its local header only. The check below expects the
    // central directory's time.
    zip = teste::Sobrescrever(zip, Cabecalho::Local, 0, teste::kHoraLocal, {"\0\0\x21\0", 4});
    // Entry 1's local header gets a backslash path with other bytes for the same name. The
    // expected snapshot still holds the central name, reduced to its base name.
    zip = teste::Sobrescrever(zip, Cabecalho::Local, 1, teste::kNomeLocal,
                              "pasta\\Configura\xE7\xE3o.xml");
    teste::EscreverArquivo(Zip(), zip);

    EXPECT_EQ(ExtrairArquivoZip(Zip(), programa, janela), FimExtracao::Completa);

    EXPECT_EQ(Foto(), Esperado(zip, {{"b.bin", kB}, {QStringLiteral("Configuração.xml"), kA}}));
    EXPECT_EQ(QFileInfo(programa + "b.bin").lastModified().toSecsSinceEpoch(), data);
    // A disagreeing local header is not treated as damage: no warning is recorded.
    EXPECT_TRUE(Registro("aviso:").isEmpty());
}

// Windows tools in Brazil store names in CP850 without the UTF-8 flag; where CP437 differs
// from it (ã, õ, Á, Ó ...) a CP437 reading gives other letters.
TEST_F(ExtracaoZip, NomeSemMarcaUtf8QueNaoEUtf8ECp850) {
    const struct {
        QByteArray bruto; // empty: `nome` written as UTF-8, flagged
        QString nome;
    } casos[] = {
        {"Configura\x87\xC6o.xml", QStringLiteral("Configuração.xml")},
        {"\xB5RVORE.TXT", QStringLiteral("ÁRVORE.TXT")},
        {"Notifica\x87\xE4"
         "es.dll",
         QStringLiteral("Notificações.dll")},
        {"MANUTEN\x80\xC7O.PDF", QStringLiteral("MANUTENÇÃO.PDF")},
        {"\xD6ndice \xE0timo \xE9nico.txt", QStringLiteral("Índice Ótimo Único.txt")},
        {"C\xB6MBIO \xB7 VISTA, V\xD2NUS, \xE2NIBUS, POR\xE5"
         "ES.TXT",
         QStringLiteral("CÂMBIO À VISTA, VÊNUS, ÔNIBUS, PORÕES.TXT")},
        {"docs\\Relat\xA2rio.fr3", QStringLiteral("Relatório.fr3")},
        {{}, QStringLiteral("Pré-visualização ÃÕ.dat")},
        {{}, QStringLiteral("Relatório Anual.pdf")}, // its flag is cleared below
    };
    QList<EntradaTeste> entradas;
    QMap<QString, QByteArray> esperado;
    for (const auto& caso : casos) {
        // Each entry's content is its own name in UTF-8, so a name decoded one way paired with
        // content from another entry would fail the snapshot.
        entradas.append({caso.nome, caso.nome.toUtf8()});
        entradas.last().nomeBruto = caso.bruto;
        esperado.insert(caso.nome, caso.nome.toUtf8());
    }
    // The last entry is the one whose UTF-8 flag gets cleared.
    const int semMarca = int(entradas.size()) - 1;
    QByteArray zip = CriarZip(entradas);
    // The general-purpose flags are zeroed in both the local and the central header, so that
    // entry's UTF-8 bytes arrive unmarked. Its expected name is still the correct one, showing
    // that unmarked bytes which are valid UTF-8 are read as UTF-8 rather than as CP850.
    zip =
        teste::Sobrescrever(zip, teste::Cabecalho::Local, semMarca, teste::kBitsLocal, {"\0\0", 2});
    zip = teste::Sobrescrever(zip, teste::Cabecalho::Central, semMarca, teste::kBitsCentral,
                              {"\0\0", 2});
    teste::EscreverArquivo(Zip(), zip);

    EXPECT_EQ(ExtrairArquivoZip(Zip(), programa, janela), FimExtracao::Completa);

    EXPECT_EQ(Foto(), Esperado(zip, esperado));
}

struct CasoPastaBase {
    const char* nome;
    // motivo is the text the warning must carry right after the quoted, cleaned base path.
    const char* base; // relative to the program folder, where a link "Link" leads outside
    QString motivo;

    friend void PrintTo(const CasoPastaBase& caso, std::ostream* saida) { *saida << caso.nome; }
};

class PastaBaseImpropria : public ExtracaoZip,
                           public ::testing::WithParamInterface<CasoPastaBase> {};

TEST_P(PastaBaseImpropria, NaoGravaNada) {
    const QString base = programa + GetParam().base;
    const QByteArray zip = CriarZip({{"a.txt", kA}});
    teste::EscreverArquivo(Zip(), zip);
    const QString fora = raiz + "/fora";
    ASSERT_TRUE(QDir().mkpath(fora));
    // Link points to fora. An empty fora afterwards shows nothing was written through the link.
    teste::CriarLink(fora, programa + "Link");

    EXPECT_EQ(ExtrairArquivoZip(Zip(), base, janela), FimExtracao::Interrompida);

    EXPECT_TRUE(QDir(fora).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(programa + "a.txt"));
    const QStringList avisos = Registro("aviso:");
    ASSERT_EQ(avisos.size(), 1);
    // cleanPath drops the trailing slash, so the "Link/" case expects the same path text as
    // "Link".
    EXPECT_TRUE(avisos[0].contains(QDir::cleanPath(base) + "\" " + GetParam().motivo))
        << avisos[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Casos, PastaBaseImpropria,
                         ::testing::Values(CasoPastaBase{"Ausente", "Inexistente", "não existe"},
                                           CasoPastaBase{"Link", "Link", "é um link"},
                                           CasoPastaBase{"LinkComBarraFinal", "Link/",
                                                         "é um link"}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST_F(ExtracaoZip, ProgressoNoInicioEmCadaEntradaACada32KiBENoFim) {
    teste::EscreverArquivo(Zip(), CriarZip({Guardada("grande", teste::DadosDeExemplo(100 * 1024)),
                                            Guardada("pequeno", kA)}));

    ExtrairArquivoZip(Zip(), programa, janela);

    // Twice at the start, start and end of each entry, three full 32 KiB steps of the large
    // one, once at the end. A slow disk adds plain pumps while an entry is flushed: those are
    // no progress events.
    QStringList eventos = janela.registro;
    // Walking backwards keeps removeAt from shifting entries that have not been visited yet. Only
    // pumps that are not immediately followed by a status event are removed.
    for (qsizetype i = eventos.size() - 1; i >= 0; --i)
        if (eventos[i] == "bombear" && eventos.value(i + 1) != "status:Instalando")
            eventos.removeAt(i);
    const QStringList evento{"bombear", "status:Instalando", "download:..."};
    QStringList esperado;
    // 2 + 2 + 3 + 2 + 1 = 10 progress events. The large entry is 100 KiB, and 102400 / 32768 =
    // 3.125, which gives three full 32 KiB steps.
    for (int i = 0; i < 2 + 2 + 3 + 2 + 1; ++i)
        esperado << evento;
    EXPECT_EQ(eventos, esperado);
}

} // namespace
