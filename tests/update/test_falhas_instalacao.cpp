/*
 * Tests for FalhasInstalacao, which counts failed installations per table row and gives up on a
 * row once it has failed three times with the same versao. The count restarts when the versao
 * changes, and a successful install or a prune against a newer table drops the row. The counts
 * survive a round trip through Serializar and Ler, and any input the writer would never produce
 * reads back as no failures at all. The last tests go through CarregarFalhas and GravarFalhas on
 * "update.falhas" in a program folder, including the cases where a link or a folder sits at that
 * path.
 */
#include "update/falhas_instalacao_p.h"
#include "update/pasta_programa.h"

#include "platform/arquivos.h"
#include "tests/support/arquivos.h"
#include "tests/support/pasta_temporaria.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// The remembered failures: how they count, the file's form, and that a damaged or hostile file
// can only ever count as no failures at all.

namespace {

using namespace campos_versao;

// Rows of (arquivo, versao), each "<arquivo>.zip" in "Aplicacao".
QList<LinhaVersao> Tabela(const QList<std::pair<QString, QString>>& linhas) {
    // Builds rows through LinhasDaTabela, as the code under test sees them. Each row gets an
    // increasing id, the given arquivo and versao, path "<arquivo>.zip" and diretorio "Aplicacao".
    // For example, {{"A", "1"}} gives one row (1, "A", "1", "A.zip", "Aplicacao").
    TabelaVersoes tabela;
    tabela.campos = CamposVersao();
    // Ids always start at 1, so two tables built from lists of the same length give matching ids
    // row by row. v1 and v2 below differ only in versao.
    qlonglong id = 1;
    for (const auto& [arquivo, versao] : linhas)
        tabela.linhas.append(
            {id++, arquivo, versao, arquivo + QStringLiteral(".zip"), QStringLiteral("Aplicacao")});
    return LinhasDaTabela(tabela);
}

// Records `vezes` failed installations of one row. The false passed to Registrar means the row was
// not installed.
void Falhar(FalhasInstalacao& falhas, const QList<LinhaVersao>& tabela, qsizetype linha,
            int vezes) {
    for (int vez = 0; vez < vezes; ++vez)
        falhas.Registrar(tabela[linha], false);
}

// Two failures are not enough, and the third one gives up. The give-up is tied to the exact
// versao, so the same arquivo at a new versao is offered again and starts counting from zero.
TEST(FalhasInstalacao, DesisteAposTresFalhasDeUmaVersaoAteElaMudar) {
    const QList<LinhaVersao> v1 = Tabela({{"Relatorios", "1"}, {"Boletos", "1"}});
    const QList<LinhaVersao> v2 = Tabela({{"Relatorios", "2"}, {"Boletos", "1"}});
    FalhasInstalacao falhas;

    // After two failures the row is still offered. After the third, Desistiu turns true, so the
    // threshold sits between two and three.
    Falhar(falhas, v1, 0, 2);
    EXPECT_FALSE(falhas.Desistiu(v1[0]));
    Falhar(falhas, v1, 0, 1);
    EXPECT_TRUE(falhas.Desistiu(v1[0]));
    EXPECT_FALSE(falhas.Desistiu(v1[1])) << "only the failing row";
    EXPECT_FALSE(falhas.Desistiu(v2[0])) << "a new versao is offered again";

    // v1's three failures do not carry over to v2[0]. Two failures of the new versao leave it
    // offered, and one more gives up on it.
    Falhar(falhas, v2, 0, 2);
    EXPECT_FALSE(falhas.Desistiu(v2[0])) << "the count starts again for the new versao";
    Falhar(falhas, v2, 0, 1);
    EXPECT_TRUE(falhas.Desistiu(v2[0]));

    // Registering v2[0] as installed removes its entry. "Boletos" never failed, so nothing is left
    // and Vazia holds.
    falhas.Registrar(v2[0], true);
    EXPECT_TRUE(falhas.Vazia()) << "an installation forgets the row";
}

// Podar keeps an entry only when the new table still has that arquivo at the same versao. Here A
// has gone and B has moved from 1 to 2, so only C keeps its three failures.
TEST(FalhasInstalacao, PodaMantemSoAsLinhasQueAindaFalhamComSuaVersao) {
    const QList<LinhaVersao> antes = Tabela({{"A", "1"}, {"B", "1"}, {"C", "1"}});
    FalhasInstalacao falhas;
    Falhar(falhas, antes, 0, 3);
    Falhar(falhas, antes, 1, 3);
    Falhar(falhas, antes, 2, 3);

    const QList<LinhaVersao> depois = Tabela({{"C", "1"}, {"B", "2"}}); // A gone, B changed
    falhas.Podar(depois);

    // C is unchanged in the new table and stays given up.
    EXPECT_TRUE(falhas.Desistiu(depois[0]));
    // The removed and changed rows are asked about with their old versao and are no longer given
    // up. Pruning dropped their counts instead of keeping them under the old versao.
    EXPECT_FALSE(falhas.Desistiu(antes[0]));
    EXPECT_FALSE(falhas.Desistiu(antes[1]));
}

// A forgotten row leaves the file and starts counting again; the others keep their counts.
TEST(FalhasInstalacao, LinhaInstaladaEhEsquecidaEntreOutras) {
    // A and B reach three failures and C stops at two, so the round trip below can show both a
    // given-up row and a partial count.
    const QList<LinhaVersao> tabela = Tabela({{"A", "1"}, {"B", "1"}, {"C", "1"}});
    FalhasInstalacao falhas;
    Falhar(falhas, tabela, 0, 3);
    Falhar(falhas, tabela, 1, 3);
    Falhar(falhas, tabela, 2, 2);

    falhas.Registrar(tabela[1], true);
    // After B is installed it is absent from the serialized bytes, not just marked with a zero
    // count.
    const QByteArray gravado = falhas.Serializar();
    EXPECT_FALSE(gravado.contains("\"B\"")) << gravado.toStdString();
    FalhasInstalacao lidas = FalhasInstalacao::Ler(gravado);
    EXPECT_TRUE(lidas.Desistiu(tabela[0]));
    // C came back from the file with a count of two, so a single further failure gives up on it.
    Falhar(lidas, tabela, 2, 1);
    EXPECT_TRUE(lidas.Desistiu(tabela[2]));

    // B was forgotten when it was installed. Two new failures count from one, and two stays under
    // three.
    Falhar(falhas, tabela, 1, 2);
    EXPECT_FALSE(falhas.Desistiu(tabela[1])) << "counted again from one";
    falhas.Registrar(tabela[0], true);
    falhas.Registrar(tabela[1], true);
    falhas.Registrar(tabela[2], true);
    EXPECT_TRUE(falhas.Vazia());
}

// A file written by hand may list a row twice: the first entry counts, and the next file
// lists it once.
TEST(FalhasInstalacao, LinhaListadaDuasVezesContaPelaPrimeiraEntrada) {
    // Both entries describe the same row. The only difference is vezes, 3 in the first and 1 in
    // the second, so the result shows which entry won.
    const QByteArray entrada =
        R"({"arquivo":"A","path":"A.zip","diretorio":"Aplicacao","versao":"1","vezes":3})";
    const QByteArray repetida = QByteArray(entrada).replace("\"vezes\":3", "\"vezes\":1");
    const QList<LinhaVersao> tabela = Tabela({{"A", "1"}});

    // The duplicate does not make the whole file unreadable, unlike the cases in ArquivoIlegivel.
    // The first entry's count of 3 is kept.
    FalhasInstalacao lidas =
        FalhasInstalacao::Ler(R"({"formato":1,"falhas":[)" + entrada + ',' + repetida + "]}");

    EXPECT_TRUE(lidas.Desistiu(tabela[0]));
    // A new serialization writes the row only once.
    EXPECT_EQ(lidas.Serializar().count("\"arquivo\""), 1);
    lidas.Registrar(tabela[0], true);
    EXPECT_TRUE(lidas.Vazia());
}

// The example of docs/arquivo_falhas.md.
TEST(FalhasInstalacao, GravaAFormaDocumentadaEALeDeVolta) {
    // The non-ASCII arquivo "Relatórios" appears in the expected bytes as the character itself,
    // not as an escape.
    const QList<LinhaVersao> tabela = Tabela({{"Relatórios", "2.1"}});
    FalhasInstalacao falhas;
    Falhar(falhas, tabela, 0, 2);

    // The expected form is compact with no whitespace. Keys are in alphabetical order at both
    // levels, with "falhas" before "formato" and the entry keys from arquivo to vezes.
    const QByteArray gravado = falhas.Serializar();
    EXPECT_EQ(gravado.toStdString(),
              "{\"falhas\":[{\"arquivo\":\"Relatórios\",\"diretorio\":\"Aplicacao\","
              "\"path\":\"Relatórios.zip\",\"versao\":\"2.1\",\"vezes\":2}],\"formato\":1}");

    // The count of two read back leaves the row offered, so it must not have been raised to three
    // or reset.
    FalhasInstalacao lidas = FalhasInstalacao::Ler(gravado);
    EXPECT_FALSE(lidas.Desistiu(tabela[0]));
    lidas.Registrar(tabela[0], false);
    EXPECT_TRUE(lidas.Desistiu(tabela[0])) << "the count of two was read";
}

// A row given up on after three failures, as the writer would write it.
const QByteArray kEntradaDesistida =
    R"({"arquivo":"A","path":"A.zip","diretorio":"Aplicacao","versao":"1","vezes":3})";

// Wraps entries in the top-level object. The formato is inserted as raw JSON text, so passing
// "\"1\"" makes it a string instead of a number.
QByteArray ArquivoCom(const QByteArray& falhas, const QByteArray& formato = "1") {
    return "{\"formato\":" + formato + ",\"falhas\":[" + falhas + "]}";
}

// Builds a file whose single entry is kEntradaDesistida with every occurrence of `antes` replaced.
// The envelope is added after the replacement, so its own braces and keys are untouched.
QByteArray EntradaTrocando(const QByteArray& antes, const QByteArray& depois) {
    return ArquivoCom(QByteArray(kEntradaDesistida).replace(antes, depois));
}

// PrintTo prints only the case name, so gtest output never dumps the raw bytes of a damaged file.
struct CasoIlegivel {
    const char* nome;
    QByteArray dados;

    friend void PrintTo(const CasoIlegivel& caso, std::ostream* saida) { *saida << caso.nome; }
};

class ArquivoIlegivel : public ::testing::TestWithParam<CasoIlegivel> {};

// The good file is checked first, so each case's negative result must come from its damage and not
// from a row that would never have been given up.
TEST_P(ArquivoIlegivel, SeLeComoNenhumaFalha) {
    const QList<LinhaVersao> tabela = Tabela({{"A", "1"}});
    ASSERT_TRUE(FalhasInstalacao::Ler(ArquivoCom(kEntradaDesistida)).Desistiu(tabela[0]))
        << "the good one";

    // Each unreadable file must read as no failures, so row A is offered again.
    EXPECT_FALSE(FalhasInstalacao::Ler(GetParam().dados).Desistiu(tabela[0]));
}

// What the writer would never write.
INSTANTIATE_TEST_SUITE_P(
    Casos, ArquivoIlegivel,
    ::testing::Values(
        CasoIlegivel{"Vazio", ""}, CasoIlegivel{"BytesAoAcaso", teste::DadosDeExemplo(300)},
        CasoIlegivel{"Cortado", ArquivoCom(kEntradaDesistida).chopped(3)},
        CasoIlegivel{"OutroFormato", ArquivoCom(kEntradaDesistida, "2")},
        CasoIlegivel{"FormatoEmTexto", ArquivoCom(kEntradaDesistida, "\"1\"")},
        CasoIlegivel{"UmaLista", "[" + ArquivoCom(kEntradaDesistida) + "]"},
        CasoIlegivel{"ZeroVezes", EntradaTrocando("\"vezes\":3", "\"vezes\":0")},
        CasoIlegivel{"VezesDemais", EntradaTrocando("\"vezes\":3", "\"vezes\":4")},
        CasoIlegivel{"VezesFracionaria", EntradaTrocando("\"vezes\":3", "\"vezes\":2.5")},
        CasoIlegivel{"VezesEmTexto", EntradaTrocando("\"vezes\":3", "\"vezes\":\"3\"")},
        CasoIlegivel{"VersaoNula", EntradaTrocando("\"1\"", "null")},
        CasoIlegivel{"SemPath", EntradaTrocando("\"path\":\"A.zip\",", "")},
        CasoIlegivel{"CampoAMais", EntradaTrocando("{", "{\"x\":1,")},
        CasoIlegivel{"UmaBoaEUmaRuim", ArquivoCom(kEntradaDesistida + ",{}")},
        // Whitespace JSON allows.
        CasoIlegivel{"MaiorQueOLimite",
                     ArquivoCom(kEntradaDesistida) + QByteArray(FalhasInstalacao::kMaxBytes, ' ')}),
    [](const auto& info) { return std::string(info.param.nome); });

// A versao of 600 control characters costs 600 × 6 = 3600 bytes escaped. 400 such rows come to
// 1,440,000 bytes before any other field, which the test relies on to exceed kMaxBytes.
TEST(FalhasInstalacao, OGravadorDeixaDeForaOQueOLeitorRecusaria) {
    // Control characters take six bytes each in the file: 400 such rows pass the limit.
    const QString versao(600, QChar(1));
    QList<std::pair<QString, QString>> linhas;
    for (int i = 0; i < 400; ++i)
        linhas.append({QStringLiteral("Arquivo%1").arg(i), versao});
    const QList<LinhaVersao> tabela = Tabela(linhas);
    FalhasInstalacao falhas;
    for (qsizetype linha = 0; linha < tabela.size(); ++linha)
        Falhar(falhas, tabela, linha, 3);

    const QByteArray gravado = falhas.Serializar();

    // The writer must not produce anything over kMaxBytes, since the reader rejects such files as
    // a whole.
    EXPECT_LE(gravado.size(), FalhasInstalacao::kMaxBytes);
    const FalhasInstalacao lidas = FalhasInstalacao::Ler(gravado);
    // Rows are written in the order they were registered, and the ones that no longer fit are
    // dropped from the end. Row 0 survives and row 399 does not.
    EXPECT_TRUE(lidas.Desistiu(tabela[0])) << "the first rows are kept";
    EXPECT_FALSE(lidas.Desistiu(tabela[399])) << "the last ones left out";
}

// A program folder with its "update.falhas".
class ArquivoFalhas : public teste::PastaTemporaria {
protected:
    // The folder path ends in '/', and CaminhoFalhas appends "update.falhas" to it directly.
    QString Pasta() const { return Caminho({}) + '/'; }

    // One row, A at versao 1, shared by every test of this fixture.
    const QList<LinhaVersao> tabela_ = Tabela({{"A", "1"}});

    // A failure set in which A is given up, so reading it back can be told apart from an empty
    // one.
    FalhasInstalacao Desistidas() const {
        FalhasInstalacao falhas;
        Falhar(falhas, tabela_, 0, 3);
        return falhas;
    }
};

// A missing file loads as empty. Writing an empty set deletes the file, which leaves the temporary
// folder with no entries at all.
TEST_F(ArquivoFalhas, GravadoLidoERemovidoQuandoNadaFalha) {
    EXPECT_TRUE(CarregarFalhas(Pasta()).Vazia()) << "no file yet";
    ASSERT_TRUE(GravarFalhas(Pasta(), Desistidas()));
    EXPECT_EQ(CaminhoFalhas(Pasta()), Pasta() + "update.falhas");
    EXPECT_TRUE(CarregarFalhas(Pasta()).Desistiu(tabela_[0]));

    ASSERT_TRUE(GravarFalhas(Pasta(), {}));
    EXPECT_EQ(Conteudo(), QStringList());
}

// The file at the path is a symbolic link to a file holding given-up failures elsewhere. Loading
// ignores it, and writing replaces the link with a regular file while the link's target keeps its
// old bytes.
TEST_F(ArquivoFalhas, UmLinkNaoEhLidoNemEscritoAtraves) {
    QTemporaryDir fora;
    const QString alvo = fora.filePath("falhas");
    teste::EscreverArquivo(alvo, Desistidas().Serializar());
    ASSERT_TRUE(QFile::link(alvo, CaminhoFalhas(Pasta())));

    EXPECT_TRUE(CarregarFalhas(Pasta()).Vazia());

    FalhasInstalacao outra;
    outra.Registrar(tabela_[0], false);
    ASSERT_TRUE(GravarFalhas(Pasta(), outra));
    EXPECT_EQ(plataforma::TipoSemSeguir(CaminhoFalhas(Pasta())), plataforma::TipoEntrada::Arquivo);
    EXPECT_EQ(teste::LerArquivo(CaminhoFalhas(Pasta())), outra.Serializar());
    EXPECT_EQ(teste::LerArquivo(alvo), Desistidas().Serializar());
}

// A folder with contents sits at "update.falhas". Loading reads it as empty, and writing moves it
// to "update.falhas.ilegivel" with its contents intact before writing the real file.
TEST_F(ArquivoFalhas, UmaPastaNoSeuLugarEhAfastada) {
    ASSERT_TRUE(QDir().mkpath(CaminhoFalhas(Pasta()) + "/dentro"));

    EXPECT_TRUE(CarregarFalhas(Pasta()).Vazia());
    ASSERT_TRUE(GravarFalhas(Pasta(), Desistidas()));

    EXPECT_TRUE(CarregarFalhas(Pasta()).Desistiu(tabela_[0]));
    EXPECT_TRUE(QFileInfo(CaminhoFalhas(Pasta()) + ".ilegivel/dentro").isDir());
}

} // namespace
