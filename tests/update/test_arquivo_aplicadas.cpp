/*
 * Tests the binary applied-versions table by writing it, reading it back, comparing it to a fixed
 * byte sequence and feeding the reader damaged inputs. SerializarTabela and LerTabela are checked
 * as a pair: tables built here go through both, and the result must match field by field and value
 * by value. The small table Pequena and its bytes PequenaGravada anchor the format, and every
 * rejection case is built by patching those bytes at an offset given in the comment above Pequena.
 * ExigirTabelaGravavel and SerializarTabela must refuse the same unwritable tables with the same
 * message. The last group goes through a temporary program folder, where the table is compressed
 * into update.se and loaded back with CarregarAplicadas.
 */
#include "update/arquivo_aplicadas_p.h"
#include "update/pasta_programa.h"

#include "base/erros.h"
#include "codec/codec_se.h"

#include "tests/support/arquivos.h"
#include "tests/support/capturar.h"
#include "tests/support/pasta_temporaria.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

// The applied-versions table in its binary form: the exact bytes written, round trips of every
// kind of value, the file inside update.se, and the refusal of every malformed input without
// reading a byte outside it.

namespace {

using namespace campos_versao;
using teste::Capturar;

QVariant Inteiro(qlonglong valor) {
    return QVariant::fromValue(valor);
}

// Three rows under the standard fields: a full row, one with a null version, and one with a null
// id, an empty name and a null file name, so nulls and empty texts both have to survive a round
// trip.
TabelaVersoes CincoCampos() {
    TabelaVersoes tabela;
    tabela.campos = CamposVersao();
    tabela.linhas = {
        {Inteiro(1), "MorvenaClient", "2.4.1", "MorvenaClient.exe", "Aplicacao"},
        {Inteiro(2), "Relatório Ção", QVariant(), "Relatório Ção.zip", "Aplicacao"},
        {QVariant(), "", "1.0", QVariant(), "SchemasNFe"},
    };
    return tabela;
}

TabelaVersoes ColunasExtras() {
    // Two more columns added after the standard ones, with values at both ends of the 64-bit
    // range. The third row stores a plain int, which the reader has to give back as qlonglong (see
    // TipoLido).
    TabelaVersoes tabela = CincoCampos();
    tabela.campos << Campo{"tamanho", TipoCampo::Inteiro, 0}
                  << Campo{"observacao", TipoCampo::Texto, 200};
    const qlonglong menor = std::numeric_limits<qint64>::min();
    const qlonglong maior = std::numeric_limits<qint64>::max();
    const QVariant extras[][2] = {{Inteiro(menor), "ação"},
                                  {Inteiro(maior), QVariant()},
                                  {QVariant(-1), "int do Qt"}}; // int is taken as qlonglong
    // Each of the three rows gets its own pair of extra values, so extras must have as many rows
    // as the table.
    for (qsizetype i = 0; i < tabela.linhas.size(); ++i)
        tabela.linhas[i] << extras[i][0] << extras[i][1];
    return tabela;
}

TabelaVersoes SemLinhas() {
    // The fields are kept and the rows are dropped, so the header is written with a row count of
    // zero.
    TabelaVersoes tabela = CincoCampos();
    tabela.linhas.clear();
    return tabela;
}

TabelaVersoes SemCampos() {
    // Two rows with no values under no fields: the row count still has to survive even though each
    // record is empty.
    TabelaVersoes tabela;
    tabela.linhas = {{}, {}};
    return tabela;
}

// Texts whose encoding a careless reader or writer changes.
TabelaVersoes TextosDificeis() {
    TabelaVersoes tabela;
    // kMaxBytesNome / 2 characters of 'ç' at 2 UTF-8 bytes each make a name of exactly
    // kMaxBytesNome bytes when the limit is even, so a writer that counted characters instead of
    // bytes would go wrong here.
    const QString nomeNoLimite(formato_aplicadas::kMaxBytesNome / 2, u'ç'); // 2 bytes each
    tabela.campos = {{nomeNoLimite, TipoCampo::Texto, 0}};
    // A leading byte-order mark, an embedded NUL and a 4-byte UTF-8 sequence each have to come
    // back unchanged rather than be stripped, cut short or replaced.
    const QString comBom = QChar(0xFEFF) + QStringLiteral("com marca de ordem");
    const QString comNulo = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    // 70,000 is more than 65,535, so a text length written in 16 bits would wrap around and the
    // round trip would fail.
    const QString longo(70'000, u'x'); // longer than a 16-bit length could say
    for (const QString& texto : {comBom, comNulo, QString::fromUtf8("\xF0\x9F\x98\x80"), longo})
        tabela.linhas.append(Linha{texto});
    return tabela;
}

// Integers come back as qlonglong whatever integer type went in; QVariant's own == would let
// any numeric type pass, and would not tell an empty text from a null.
int TipoLido(const QVariant& gravado) {
    // A null written value is expected to come back with no type at all, which is why a null is
    // not compared by type name.
    if (gravado.isNull())
        return QMetaType::UnknownType;
    return gravado.typeId() == QMetaType::Int ? QMetaType::LongLong : gravado.typeId();
}

void EsperarIgual(const TabelaVersoes& lida, const TabelaVersoes& gravada) {
    // ASSERT only returns from this helper, so after a size mismatch the test goes on; the caller
    // checks nothing else afterwards.
    ASSERT_EQ(lida.campos.size(), gravada.campos.size());
    for (qsizetype i = 0; i < lida.campos.size(); ++i)
        EXPECT_TRUE(lida.campos[i] == gravada.campos[i]) << "campo " << i;
    ASSERT_EQ(lida.linhas.size(), gravada.linhas.size());
    for (qsizetype l = 0; l < lida.linhas.size(); ++l) {
        ASSERT_EQ(lida.linhas[l].size(), gravada.linhas[l].size()) << "linha " << l;
        for (qsizetype c = 0; c < lida.linhas[l].size(); ++c) {
            const QVariant& valor = lida.linhas[l][c];
            const QVariant& esperado = gravada.linhas[l][c];
            // The type is checked first and then the value, because QVariant's == alone would
            // accept an int where a qlonglong was written.
            EXPECT_EQ(valor.typeId(), TipoLido(esperado)) << "linha " << l << ", campo " << c;
            EXPECT_TRUE(valor == esperado)
                << "linha " << l << ", campo " << c << ": " << valor.toString().toStdString();
        }
    }
}

// Names a round-trip case and the function that builds its table, so that the table is built
// inside the test and not when the suite is set up.
struct CasoIdaEVolta {
    const char* nome;
    TabelaVersoes (*tabela)();
};

// Lets gtest print the case name instead of raw bytes in its output.
void PrintTo(const CasoIdaEVolta& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class IdaEVolta : public ::testing::TestWithParam<CasoIdaEVolta> {};

TEST_P(IdaEVolta, VoltaIgualAoQueFoiGravado) {
    // Each table has to pass the pre-write check as well as the round trip, so the check never
    // refuses something the writer handles.
    const TabelaVersoes tabela = GetParam().tabela();
    EXPECT_NO_THROW(ExigirTabelaGravavel(tabela));
    EsperarIgual(LerTabela(SerializarTabela(tabela)), tabela);
}

// The last argument makes each instance's name the case name, for example
// Tabelas/IdaEVolta.VoltaIgualAoQueFoiGravado/SemCampos.
INSTANTIATE_TEST_SUITE_P(Tabelas, IdaEVolta,
                         ::testing::Values(CasoIdaEVolta{"CincoCampos", CincoCampos},
                                           CasoIdaEVolta{"ColunasExtras", ColunasExtras},
                                           CasoIdaEVolta{"SemLinhas", SemLinhas},
                                           CasoIdaEVolta{"SemCampos", SemCampos},
                                           CasoIdaEVolta{"TextosDificeis", TextosDificeis}),
                         [](const auto& info) { return std::string(info.param.nome); });

// The small file of docs/arquivo_aplicadas.md, byte by byte. Offsets used below:
// 0 magic, 8 version, 10 field count, 14 "tamanho" (23 type), 28 "arquivo" (30 name, 37 type),
// 42 row count, 46 record 1 (50 tag, 51 integer, 59 tag, 60 text length, 64 text),
// 69 record 2 (73 and 74 tags), 75 the end.
TabelaVersoes Pequena() {
    TabelaVersoes tabela;
    // Two fields, one of each type. The text field has a size of 100, which the writer stores in
    // the header.
    tabela.campos = {{"tamanho", TipoCampo::Inteiro, 0}, {"arquivo", TipoCampo::Texto, 100}};
    // The second row is two nulls, which is why record 2 in the offsets above is only its length
    // plus two tags, from offset 69 to 75.
    tabela.linhas = {{Inteiro(-2), "ção"}, {QVariant(), QVariant()}};
    return tabela;
}

// The expected bytes for Pequena, one hex piece per header item or value, in the order of the
// offsets listed above.
const QByteArray PequenaGravada = QByteArray::fromHex("4D564E41504C4943"
                                                      "0100"
                                                      "02000000"
                                                      "0700"
                                                      "74616D616E686F"
                                                      "01"
                                                      "00000000"
                                                      "0700"
                                                      "6172717569766F"
                                                      "02"
                                                      "64000000"
                                                      "02000000"
                                                      "13000000"
                                                      "01"
                                                      "FEFFFFFFFFFFFFFF"
                                                      "02"
                                                      "05000000"
                                                      "C3A7C3A36F"
                                                      "02000000"
                                                      "00"
                                                      "00");

TEST(Formato, GravaOsBytesDocumentados) {
    // The hex strings are compared so that a failure shows the first byte that differs.
    EXPECT_EQ(SerializarTabela(Pequena()).toHex().toStdString(),
              PequenaGravada.toHex().toStdString());
    // The reader has to give back exactly the table the documented bytes stand for, not just what
    // this writer produces.
    EsperarIgual(LerTabela(PequenaGravada), Pequena());
}

// Reads from a copy of exactly `tamanho` bytes on the heap, so that under AddressSanitizer a read
// one byte past the end is caught instead of landing in the rest of a larger buffer.
std::optional<ErroFormatoAplicadas> ErroAoLer(const QByteArray& dados, qsizetype tamanho) {
    // The copy holds only the first `tamanho` bytes, so the reader sees a buffer that ends exactly
    // where the test says it does.
    const std::vector<char> copia(dados.begin(), dados.begin() + tamanho);
    return Capturar<ErroFormatoAplicadas>(
        [&] { LerTabela(QByteArrayView(copia.data(), qsizetype(copia.size()))); });
}

TEST(Formato, TodoPrefixoDeUmArquivoBomEhRecusado) {
    for (const QByteArray& bom : {PequenaGravada, SerializarTabela(ColunasExtras())}) {
        // Every length from 0 up to one byte short of the full file is tried, and each one must be
        // refused.
        for (qsizetype tamanho = 0; tamanho < bom.size(); ++tamanho) {
            const auto erro = ErroAoLer(bom, tamanho);
            ASSERT_TRUE(erro) << "prefixo de " << tamanho << " bytes";
            // The reported position must lie inside the bytes that were given, so no error can
            // point past the end of a cut-off file.
            EXPECT_LE(erro->posicao(), tamanho) << erro->what();
        }
    }
}

QByteArray Trocar(qsizetype posicao, const char* hex) {
    // Overwrites as many bytes as the hex string holds, starting at `posicao`, and leaves the
    // file's length unchanged. For example, Trocar(8, "02") changes only the version byte.
    return QByteArray(PequenaGravada).replace(posicao, qstrlen(hex) / 2, QByteArray::fromHex(hex));
}

struct CasoRejeitado {
    const char* nome;
    QByteArray dados;
    // The byte offset the error must report. It is not always where the patch was made:
    // RegistroUmByteCurto patches offset 46 but fails at 60.
    qsizetype posicao;
    const char* motivo; // a part of the message
};

void PrintTo(const CasoRejeitado& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class Rejeitado : public ::testing::TestWithParam<CasoRejeitado> {};

TEST_P(Rejeitado, DizOQueEstaErradoEOnde) {
    const CasoRejeitado& caso = GetParam();
    // The whole patched file is read, through the same exact-size copy used for the prefixes.
    const auto erro = ErroAoLer(caso.dados, caso.dados.size());
    ASSERT_TRUE(erro);
    EXPECT_EQ(erro->posicao(), caso.posicao) << erro->what();
    EXPECT_TRUE(erro->motivo().contains(QString::fromUtf8(caso.motivo))) << erro->what();
    // Every format error message starts with the same fixed text, whichever check failed.
    EXPECT_TRUE(QString::fromUtf8(erro->what())
                    .startsWith(QStringLiteral("Arquivo de versões aplicadas inválido na posição")))
        << erro->what();
}

// The limits follow from the 75-byte file. After the field count at 10 there are 75 − 14 = 61
// bytes left, after the name length at 14 there are 59, and after the row count at 42 there are
// 29. Record 1's values run from 50 to 69, which is 19 bytes. A text is measured against its
// record rather than the file: at 60 only 69 − 64 = 5 bytes remain, or 4 once the record is
// declared one byte shorter.
const CasoRejeitado CasosRejeitados[] = {
    {"AssinaturaErrada", Trocar(0, "58"), 0, "assinatura"},
    {"Versao2", Trocar(8, "02"), 8, "versão de formato 2 desconhecida"},
    {"CamposAcimaDoLimite", Trocar(10, "01040000"), 10, "1025 campos, acima do limite"},
    {"CamposQueNaoCabem", Trocar(10, "00040000"), 10, "1024 campos não cabem nos 61 bytes"},
    {"NomeAcimaDoLimite", Trocar(14, "0104"), 14, "1025 bytes, acima do limite"},
    {"NomeMaiorQueOResto", Trocar(14, "0004"), 14, "1024 bytes, mas restam 59"},
    {"NomeSemUtf8", Trocar(30, "C3"), 30, "nome de um campo que não é UTF-8"},
    {"TipoDesconhecido", Trocar(23, "03"), 23, "tipo de campo 3"},
    {"CampoRepetido", Trocar(30, "74616D616E686F"), 28, "\"tamanho\" repetido"},
    {"LinhasAcimaDoLimite", Trocar(42, "41420F00"), 42, "1000001 linhas, acima do limite"},
    {"LinhasNoLimiteQueNaoCabem", Trocar(42, "40420F00"), 42, "1000000 linhas não cabem"},
    {"LinhasEnormes", Trocar(42, "FFFFFFFF"), 42, "4294967295 linhas"},
    {"UmaLinhaAMaisDoQueCabe", Trocar(42, "05000000"), 42, "5 linhas não cabem nos 29 bytes"},
    {"RegistroUmByteCurto", Trocar(46, "12"), 60, "um texto com 5 bytes, mas restam 4"},
    {"RegistroUmByteLongo", Trocar(46, "14"), 46, "declara 20 bytes, mas seus valores ocupam 19"},
    {"RegistroImpossivel", Trocar(46, "FFFFFFFF"), 46, "registro de 4294967295 bytes"},
    {"TextoImpossivel", Trocar(60, "FFFFFFFF"), 60, "4294967295 bytes, mas restam 5"},
    {"MarcadorDesconhecido", Trocar(50, "07"), 50, "marcador de valor 7 desconhecido"},
    {"TextoNumCampoInteiro", Trocar(73, "02"), 73, "valor texto num campo inteiro"},
    {"InteiroNumCampoTexto", Trocar(74, "01"), 74, "valor inteiro num campo texto"},
    {"TextoSemUtf8", Trocar(64, "FF6F6F6F6F"), 64, "texto que não é UTF-8"},
    {"TextoComSequenciaCortada", Trocar(64, "6F6F6F6FC3"), 64, "não é UTF-8"},
    {"TextoComFormaLonga", Trocar(64, "C0A76F6F6F"), 64, "não é UTF-8"},
    {"TextoComSubstituto", Trocar(64, "EDA0806F6F"), 64, "não é UTF-8"},
    {"ByteSobrando", PequenaGravada + '\0', 75, "1 bytes sobrando após a última linha"},
};

INSTANTIATE_TEST_SUITE_P(Arquivos, Rejeitado, ::testing::ValuesIn(CasosRejeitados),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(Rejeitado, MaisBytesDoQueALeituraInfla) {
    // One byte over kMaxBytes is refused by size alone, before any of its content is read.
    const QByteArray demais(formato_aplicadas::kMaxBytes + 1, '\0');
    const auto erro = Capturar<ErroFormatoAplicadas>([&] { LerTabela(demais); });
    ASSERT_TRUE(erro);
    EXPECT_TRUE(erro->motivo().startsWith(QStringLiteral("268435457 bytes, acima do limite")))
        << erro->what();
}

TEST(Rejeitado, ErroDentroDeUmaLinhaNomeiaALinhaEOCampo) {
    // Offset 59 is the tag of record 1's text, so the error names row 1 (rows are counted from 1)
    // and the field "arquivo".
    const auto erro = ErroAoLer(Trocar(59, "07"), PequenaGravada.size());
    ASSERT_TRUE(erro);
    EXPECT_TRUE(erro->motivo().endsWith(QStringLiteral("(linha 1, campo \"arquivo\")")))
        << erro->what();
}

// Names a table that cannot be written and a piece of the reason both refusals have to give.
struct CasoNaoGravavel {
    const char* nome;
    TabelaVersoes (*tabela)();
    const char* motivo;
};

void PrintTo(const CasoNaoGravavel& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class NaoGravavel : public ::testing::TestWithParam<CasoNaoGravavel> {};

// What the reader would refuse is refused when written, so a saved file always loads back; the
// check the database step makes refuses it just the same.
TEST_P(NaoGravavel, RecusaComOMotivo) {
    // The table is built once and the same table goes to the pre-write check and to the writer.
    const TabelaVersoes tabela = GetParam().tabela();
    const auto naVerificacao =
        Capturar<std::invalid_argument>([&] { ExigirTabelaGravavel(tabela); });
    const auto naGravacao = Capturar<std::invalid_argument>([&] { SerializarTabela(tabela); });
    for (const auto& erro : {naVerificacao, naGravacao}) {
        ASSERT_TRUE(erro);
        EXPECT_TRUE(QString::fromUtf8(erro->what())
                        .startsWith(QStringLiteral("Tabela de versões impossível de gravar: ")))
            << erro->what();
        EXPECT_TRUE(QString::fromUtf8(erro->what()).contains(QString::fromUtf8(GetParam().motivo)))
            << erro->what();
    }
}

const CasoNaoGravavel CasosNaoGravaveis[] = {
    {"LinhaCurta",
     [] {
         TabelaVersoes tabela = CincoCampos();
         // Removing the last value leaves row 1 with 4 values under 5 fields.
         tabela.linhas[1].removeLast();
         return tabela;
     },
     "linha com 4 valores para 5 campos"},
    {"TextoNumCampoInteiro",
     [] {
         TabelaVersoes tabela = CincoCampos();
         tabela.linhas[0][0] = QStringLiteral("1");
         return tabela;
     },
     "valor do tipo QString no campo inteiro \"id\""},
    {"InteiroNumCampoTexto",
     [] {
         TabelaVersoes tabela = CincoCampos();
         tabela.linhas[0][2] = Inteiro(3);
         return tabela;
     },
     "valor do tipo qlonglong no campo texto \"versao\""},
    {"CampoRepetido",
     [] {
         TabelaVersoes tabela = SemLinhas();
         // The copied field is the second one, "arquivo", which now appears twice.
         tabela.campos.append(tabela.campos[1]);
         return tabela;
     },
     "campo \"arquivo\" repetido"},
    {"NomeLongoEmBytes",
     [] {
         TabelaVersoes tabela;
         // 513 characters of 'ç' take 1026 UTF-8 bytes, which is over the 1024-byte limit even
         // though the name has only 513 characters.
         tabela.campos = {{QString(513, u'ç'), TipoCampo::Texto, 0}};
         return tabela;
     },
     "nome de campo com 1026 bytes"},
    {"CamposDemais",
     [] {
         TabelaVersoes tabela;
         // The loop includes kMaxCampos itself, so it makes kMaxCampos + 1 fields, one more than
         // the limit.
         for (quint32 i = 0; i <= formato_aplicadas::kMaxCampos; ++i)
             tabela.campos.append({QString::number(i), TipoCampo::Inteiro, 0});
         return tabela;
     },
     "1025 campos, acima do limite de 1024"},
    {"LinhasDemais",
     [] {
         TabelaVersoes tabela;
         // The rows are empty and there are no fields, so only the row count breaks the limit.
         tabela.linhas.resize(formato_aplicadas::kMaxLinhas + 1);
         return tabela;
     },
     "1000001 linhas, acima do limite de 1000000"},
    // Each text is 90 MB in UTF-8 and shares one 60 MB string: the three pass what the reader
    // inflates into memory.
    {"MaiorQueALeituraInfla",
     [] {
         TabelaVersoes tabela;
         tabela.campos = {{"versao", TipoCampo::Texto, 0}};
         // 30,000,000 characters of U+20AC take 3 UTF-8 bytes each, about 90 MB per text. Three
         // such texts come to about 270 MB, which is over 268,435,456.
         const QString texto(30'000'000, QChar(0x20AC));
         tabela.linhas = {{texto}, {texto}, {texto}};
         return tabela;
     },
     "mais de 268435456 bytes, o limite da leitura"},
};

INSTANTIATE_TEST_SUITE_P(Tabelas, NaoGravavel, ::testing::ValuesIn(CasosNaoGravaveis),
                         [](const auto& info) { return std::string(info.param.nome); });

// A program folder with its update.se, as the update run leaves it.
class PastaDoPrograma : public teste::PastaTemporaria {
protected:
    // An empty path gives the folder itself; the trailing slash is there because CaminhoAplicadas
    // is given a folder path that ends in a slash.
    QString Pasta() const { return Caminho({}) + '/'; }

    void GravarAplicadas(const QByteArray& conteudo) {
        // The raw table is written first and then compressed into update.se, which is the form
        // CarregarAplicadas reads.
        teste::EscreverArquivo(Caminho("tabela"), conteudo);
        CompactarArquivo(Caminho("tabela"), CaminhoAplicadas(Pasta()));
    }
};

TEST_F(PastaDoPrograma, CarregaOQueFoiGravadoEmUpdateSe) {
    // The applied-versions file is update.se directly inside the program folder.
    EXPECT_EQ(CaminhoAplicadas(Pasta()), Pasta() + "update.se");
    GravarAplicadas(SerializarTabela(ColunasExtras()));
    EsperarIgual(CarregarAplicadas(Pasta()), ColunasExtras());
}

TEST_F(PastaDoPrograma, SemUpdateSeLancaOErroDoArquivo) {
    // With no update.se present, the failure to open the file comes out as a file error naming the
    // path, and not as a format error.
    const auto erro = Capturar<ErroArquivo>([&] { CarregarAplicadas(Pasta()); });
    ASSERT_TRUE(erro);
    EXPECT_EQ(erro->erro(), QFileDevice::OpenError);
    EXPECT_TRUE(QString::fromUtf8(erro->what()).contains(CaminhoAplicadas(Pasta())))
        << erro->what();
}

TEST_F(PastaDoPrograma, UpdateSeQueNaoEhZlibLancaOErroDoCodec) {
    // The table is written uncompressed, so the codec refuses the file before the table reader
    // ever sees it.
    teste::EscreverArquivo(CaminhoAplicadas(Pasta()), SerializarTabela(CincoCampos()));
    EXPECT_THROW(CarregarAplicadas(Pasta()), ErroDaBiblioteca);
}

TEST_F(PastaDoPrograma, TabelaInvalidaDentroDeUpdateSeNomeiaOArquivo) {
    // Offset 8 is the format version byte. The error keeps its position inside the table, and the
    // message gains the file's path.
    GravarAplicadas(Trocar(8, "02"));
    const auto erro = Capturar<ErroFormatoAplicadas>([&] { CarregarAplicadas(Pasta()); });
    ASSERT_TRUE(erro);
    EXPECT_EQ(erro->posicao(), 8);
    EXPECT_TRUE(QString::fromUtf8(erro->what())
                    .startsWith(QStringLiteral("Arquivo de versões aplicadas \"%1\" inválido")
                                    .arg(CaminhoAplicadas(Pasta()))))
        << erro->what();
}

} // namespace
