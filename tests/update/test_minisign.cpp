// Signatures made by the real minisign tool, verified the way the launcher will, and every way
// a signature file or key is refused.
#include "base/erros.h"
#include "tests/support/arquivos.h"
#include "tests/support/capturar.h"
#include "tests/support/minisign_ferramenta.h"
#include "tests/support/pasta_temporaria.h"
#include "update/minisign.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <functional>

using ::testing::HasSubstr;
using namespace minisign;

namespace {

// The trusted comment that SetUp signs into f.se.minisig and that accepted cases must read back
// byte for byte; ComentarioConfiavelEditado relies on it holding the text "2.0".
const QString kComentario =
    QStringLiteral(R"({"arquivo":"Financeiro","versao":"2.0","path":"Financeiro.exe",)"
                   R"("diretorio":"Aplicacao","tamanho":40000})");

// A key pair from `minisign -G -W` and a .se file it signed with `-t`, in a temporary folder.
class AssinaturaDoMinisign : public teste::PastaTemporaria {
protected:
    // The base fixture's SetUp runs first so that Caminho() has its folder before the minisign
    // check can skip the test.
    void SetUp() override {
        PastaTemporaria::SetUp();
        if (!teste::MinisignPresente())
            GTEST_SKIP() << "minisign não está no PATH";
        // Each step runs the tool in the temporary folder, so the relative names k.key and f.se
        // resolve there; the 40000-byte file matches the size the comment announces.
        GerarChave(QStringLiteral("k"));
        teste::EscreverArquivo(Se(), teste::DadosDeExemplo(40'000));
        Executar({QStringLiteral("-S"), QStringLiteral("-s"), QStringLiteral("k.key"),
                  QStringLiteral("-m"), QStringLiteral("f.se"), QStringLiteral("-t"), kComentario});
        // By default only the pair that signed is trusted; cases may overwrite this before calling
        // Verificar.
        chaves = QStringLiteral("k");
    }

public:
    // What the cases of the tables below change.
    QString Se() const { return Caminho(QStringLiteral("f.se")); }
    QString Minisig() const { return Caminho(QStringLiteral("f.se.minisig")); }

    // Fails the test with the tool's error output whenever minisign exits with a nonzero code.
    void Executar(const QStringList& argumentos) const {
        const teste::ExecucaoMinisign execucao = teste::Minisign(argumentos, Caminho(QString()));
        ASSERT_EQ(execucao.codigo, 0) << execucao.erros.toStdString();
    }
    // The -W flag makes a key with no password, so neither this nor a later -S step stops to ask
    // for one.
    void GerarChave(const QString& nome) const {
        Executar({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"),
                  nome + QStringLiteral(".pub"), QStringLiteral("-s"),
                  nome + QStringLiteral(".key")});
    }
    // The public key lines of the pairs named in `chaves`, separated by a blank.
    QString LinhasDasChaves() const {
        // Splitting on single blanks turns "nova k" into two names, each read from its own .pub
        // file.
        QStringList linhas;
        for (const QString& nome : chaves.split(u' '))
            linhas.append(teste::LinhaChavePublica(Caminho(nome + QStringLiteral(".pub"))));
        return linhas.join(u' ');
    }

    // What the launcher will do with a downloaded file and its signature.
    Assinatura Verificar() const {
        // Parsing, hashing and checking run in the same order as in the launcher; any refusal
        // throws an Erro and never returns, so callers get back only signatures that passed.
        const Assinatura assinatura = LerAssinatura(teste::LerArquivo(Minisig()));
        VerificarAssinatura(assinatura, ResumoDoArquivo(Se()),
                            LerChavesPublicas(LinhasDasChaves()));
        return assinatura;
    }

    // Rewrites line `indice` (from 0) of the signature file.
    void TrocarLinha(int indice, const std::function<QByteArray(QByteArray)>& trocar) const {
        QList<QByteArray> linhas = teste::LerArquivo(Minisig()).split('\n');
        linhas[indice] = trocar(linhas[indice]);
        teste::EscreverArquivo(Minisig(), linhas.join('\n'));
    }

    QString chaves; // names of the key pairs the launcher trusts, separated by blanks
};

// The unaltered output of minisign must pass, and the trusted comment it returns must be exactly
// the JSON given with -t.
TEST_F(AssinaturaDoMinisign, ArquivoAssinadoPeloMinisignEhAceitoComOComentarioConfiavel) {
    const Assinatura assinatura = Verificar();
    EXPECT_EQ(assinatura.comentarioConfiavel, kComentario.toUtf8());
}

// Streaming the file in uneven pieces gives the hash the tool signed.
TEST_F(AssinaturaDoMinisign, ResumoEmPedacosIgualAoDoArquivoInteiro) {
    // Pieces grow as 1, 3, 9, 27 and so on: after ten pieces 29524 bytes are in, and the eleventh
    // (59049 by the rule) is clipped to the remaining 10476.
    const QByteArray dados = teste::LerArquivo(Se());
    CalculoResumo calculo;
    for (qsizetype inicio = 0, passo = 1; inicio < dados.size(); inicio += passo, passo *= 3)
        calculo.Acrescentar(
            QByteArrayView(dados).sliced(inicio, qMin(passo, dados.size() - inicio)));
    const Resumo resumo = calculo.Concluir();

    // The streamed hash must equal the whole-file hash and must also verify against the signature
    // the tool wrote.
    EXPECT_EQ(resumo, ResumoDoArquivo(Se()));
    VerificarAssinatura(LerAssinatura(teste::LerArquivo(Minisig())), resumo,
                        LerChavesPublicas(LinhasDasChaves()));
}

// One row of the signature table: a change made to the fixture's files or trusted keys before
// verifying.
struct CasoAssinatura {
    const char* nome;
    std::function<void(AssinaturaDoMinisign&)> alterar;
    const char* mensagem; // part of the refusal; nullptr: accepted
};

// Names the case in the test's name rather than as bytes.
void PrintTo(const CasoAssinatura& caso, std::ostream* saida) {
    *saida << caso.nome;
}

// Inherits SetUp, so every row starts from a freshly generated key and a fresh signature.
class VariacaoDaAssinatura : public AssinaturaDoMinisign,
                             public ::testing::WithParamInterface<CasoAssinatura> {};

TEST_P(VariacaoDaAssinatura, AceitaOuRecusaComAMensagemDoCaso) {
    const CasoAssinatura& caso = GetParam();
    // The change runs after SetUp and before verification, so it can rewrite the .se or .minisig
    // file or replace the trusted key names.
    caso.alterar(*this);
    if (caso.mensagem == nullptr) {
        EXPECT_EQ(Verificar().comentarioConfiavel, kComentario.toUtf8());
        return;
    }
    // Capturar hands back the thrown Erro, if any, and the test fails when verification did not
    // throw.
    const auto erro = teste::Capturar<Erro>([this] { Verificar(); });
    ASSERT_TRUE(erro);
    EXPECT_THAT(erro->what(), HasSubstr(caso.mensagem));
    // Every refusal in the table must be marked not transient.
    EXPECT_FALSE(erro->Transitoria());
}

// Flips one bit of the byte at `posicao` (negative: from the end).
QByteArray Inverter(QByteArray dados, qsizetype posicao) {
    // A position of -1 lands on the last byte; 20000 lands in the middle of the 40000-byte file.
    if (posicao < 0)
        posicao += dados.size();
    dados[posicao] = static_cast<char>(dados[posicao] ^ 0x01);
    return dados;
}

// The bytes of a base64 line changed at `posicao` and encoded again.
QByteArray TrocarByte(const QByteArray& linha, qsizetype posicao) {
    // The signature line is decoded, changed and encoded again so that it remains valid base64 and
    // only the decoded bytes differ.
    return Inverter(QByteArray::fromBase64(linha), posicao).toBase64();
}

INSTANTIATE_TEST_SUITE_P(
    Casos, VariacaoDaAssinatura,
    ::testing::Values(
        CasoAssinatura{"ComoOMinisignGrava", [](auto&) {}, nullptr},
        CasoAssinatura{"FinsDeLinhaCRLF",
                       [](auto& t) {
                           // Line ends written as CRLF are still accepted.
                           teste::EscreverArquivo(
                               t.Minisig(), teste::LerArquivo(t.Minisig()).replace("\n", "\r\n"));
                       },
                       nullptr},
        CasoAssinatura{"SemFimDeLinhaNoFinal",
                       [](auto& t) {
                           // Dropping the final newline is accepted too, so the last line needs no
                           // terminator.
                           teste::EscreverArquivo(t.Minisig(),
                                                  teste::LerArquivo(t.Minisig()).chopped(1));
                       },
                       nullptr},
        CasoAssinatura{
            "ComentarioNaoConfiavelEditado",
            [](auto& t) { t.TrocarLinha(0, [](auto) { return "untrusted comment: outro"; }); },
            nullptr},
        // While a key is being replaced the launcher trusts two.
        CasoAssinatura{"UmaDeDuasChavesConfiaveis",
                       [](auto& t) {
                           // The signing key k is now the second of two trusted keys; verification
                           // has to locate it by key id rather than taking the first.
                           t.GerarChave(QStringLiteral("nova"));
                           t.chaves = QStringLiteral("nova k");
                       },
                       nullptr},
        CasoAssinatura{"ArquivoAlteradoDepoisDeAssinado",
                       [](auto& t) {
                           // A single bit flipped in the signed file has to fail the check against
                           // the file's hash.
                           teste::EscreverArquivo(t.Se(),
                                                  Inverter(teste::LerArquivo(t.Se()), 20'000));
                       },
                       "não confere com o arquivo"},
        CasoAssinatura{
            "ArquivoCortado",
            [](auto& t) { teste::EscreverArquivo(t.Se(), teste::LerArquivo(t.Se()).chopped(1)); },
            "não confere com o arquivo"},
        CasoAssinatura{"OutraChave",
                       [](auto& t) {
                           // A key the file was never signed with gives its own message, which is
                           // distinct from a hash mismatch.
                           t.GerarChave(QStringLiteral("outra"));
                           t.chaves = QStringLiteral("outra");
                       },
                       "assinado com outra chave"},
        CasoAssinatura{
            "ComentarioConfiavelEditado",
            [](auto& t) { t.TrocarLinha(2, [](QByteArray l) { return l.replace("2.0", "3.0"); }); },
            "comentário confiável da assinatura foi alterado"},
        CasoAssinatura{"AssinaturaComUmByteTrocado",
                       [](auto& t) { t.TrocarLinha(1, [](auto l) { return TrocarByte(l, -1); }); },
                       "não confere com o arquivo"},
        CasoAssinatura{"IdDaChaveTrocado",
                       [](auto& t) { t.TrocarLinha(1, [](auto l) { return TrocarByte(l, 2); }); },
                       "assinado com outra chave"},
        CasoAssinatura{"AssinaturaGlobalComUmByteTrocado",
                       [](auto& t) { t.TrocarLinha(3, [](auto l) { return TrocarByte(l, 0); }); },
                       "comentário confiável da assinatura foi alterado"},
        CasoAssinatura{
            "LinhaDaAssinaturaQueNaoEhBase64",
            [](auto& t) { t.TrocarLinha(1, [](QByteArray l) { return l.insert(5, '*'); }); },
            "a linha da assinatura: não é base64 válido"},
        CasoAssinatura{"LinhaDaAssinaturaCurta",
                       [](auto& t) {
                           // Dropping one decoded byte leaves 73 where the expected length is 74;
                           // the check on length comes before the check on the algorithm.
                           t.TrocarLinha(1, [](QByteArray l) {
                               return QByteArray::fromBase64(l).chopped(1).toBase64();
                           });
                       },
                       "a linha da assinatura tem 73 bytes, e não 74"},
        CasoAssinatura{"AlgoritmoDesconhecido",
                       [](auto& t) {
                           // The first two decoded bytes become the characters "EE", and the
                           // message prints them as hex, 4545.
                           t.TrocarLinha(1, [](QByteArray l) {
                               return QByteArray::fromBase64(l).replace(0, 2, "EE").toBase64();
                           });
                       },
                       "algoritmo de assinatura desconhecido (bytes 4545)"},
        // `minisign -l` signs the whole file, which cannot be checked as the file streams in.
        CasoAssinatura{"AlgoritmoAntigo",
                       [](auto& t) {
                           // The signature made by SetUp is removed first, so the file read
                           // afterwards is the one that -l writes.
                           ASSERT_TRUE(QFile::remove(t.Minisig()));
                           t.Executar({QStringLiteral("-S"), QStringLiteral("-l"),
                                       QStringLiteral("-s"), QStringLiteral("k.key"),
                                       QStringLiteral("-m"), QStringLiteral("f.se"),
                                       QStringLiteral("-t"), kComentario});
                       },
                       "formato antigo do minisign"},
        CasoAssinatura{"LongaDemais",
                       [](auto& t) {
                           // Appending 8192 bytes to the first line pushes the whole file over the
                           // 8192-byte limit, whatever the other lines hold.
                           t.TrocarLinha(
                               0, [](QByteArray l) { return l + QByteArray(8 * 1024, 'x'); });
                       },
                       "mais que o limite de 8192"},
        CasoAssinatura{"FaltaAAssinaturaGlobal",
                       [](auto& t) {
                           // Only the first three lines remain, joined without a final newline, so
                           // the count found is 3.
                           QList<QByteArray> linhas = teste::LerArquivo(t.Minisig()).split('\n');
                           teste::EscreverArquivo(t.Minisig(), linhas.mid(0, 3).join('\n'));
                       },
                       "tem 3 linhas, e não 4"},
        CasoAssinatura{"LinhaAMais",
                       [](auto& t) {
                           // One more newline after the existing final one counts as a fifth,
                           // empty line; a single trailing newline does not count as a line.
                           teste::EscreverArquivo(t.Minisig(),
                                                  teste::LerArquivo(t.Minisig()) + "\n");
                       },
                       "tem 5 linhas, e não 4"},
        CasoAssinatura{"SemComentarioNaoConfiavel",
                       [](auto& t) { t.TrocarLinha(0, [](auto) { return "comment: x"; }); },
                       "a 1ª linha não começa com \"untrusted comment:\""},
        CasoAssinatura{"SemComentarioConfiavel",
                       [](auto& t) { t.TrocarLinha(2, [](QByteArray l) { return l.mid(1); }); },
                       "a 3ª linha não começa com \"trusted comment: \""}),
    [](const auto& info) { return std::string(info.param.nome); });

// One row of the public key table; texto is passed unchanged to LerChavePublica.
struct CasoChave {
    const char* nome;
    const char* texto;
    const char* mensagem; // part of the refusal; nullptr: one valid key
};

// Names the case in the test's name rather than as bytes.
void PrintTo(const CasoChave& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class ChavePublicaMalformada : public ::testing::TestWithParam<CasoChave> {};

// Valid rows have to give back the trimmed text along with the same key id, because both hold the
// same key.
TEST_P(ChavePublicaMalformada, EhRecusadaDizendoPorque) {
    const CasoChave& caso = GetParam();
    // Latin-1 is used for the conversion, and the case strings contain only base64 characters and
    // blanks.
    const QString texto = QString::fromLatin1(caso.texto);
    if (caso.mensagem == nullptr) {
        const ChavePublica chave = LerChavePublica(texto);
        EXPECT_EQ(chave.Texto(), texto.trimmed());
        EXPECT_EQ(chave.IdTexto(), QStringLiteral("71B3943B51D5F5EC"));
        return;
    }
    const auto erro = teste::Capturar<Erro>([&] { LerChavePublica(texto); });
    ASSERT_TRUE(erro);
    EXPECT_THAT(erro->what(), HasSubstr(caso.mensagem));
}

// A key line the minisign tool printed, with its id 71B3943B51D5F5EC, and variants of it.
INSTANTIATE_TEST_SUITE_P(
    Casos, ChavePublicaMalformada,
    ::testing::Values(
        CasoChave{"Valida", "RWTs9dVRO5Szcd1bVLmmiVzS3MjTI4RibdplDT0me4HGEzrX3ZrlHqJ0", nullptr},
        CasoChave{"ValidaEntreBrancos",
                  " \tRWTs9dVRO5Szcd1bVLmmiVzS3MjTI4RibdplDT0me4HGEzrX3ZrlHqJ0\n", nullptr},
        CasoChave{"NaoEhBase64", "RWTs9dVRO5Szcd1bVLmmiVzS3MjTI4Rib*plDT0me4HGEzrX3ZrlHqJ0",
                  "não é base64 válido"},
        CasoChave{"Curta", "RWTs9dVRO5Szcd1bVLmmiVzS3MjTI4RibdplDT0me4HGEzrX3Zrl",
                  "tem 39 bytes, e não 42"},
        // The same bytes under the algorithm "ED", which names signatures, not keys.
        CasoChave{"AlgoritmoDeAssinatura",
                  "RUTs9dVRO5Szcd1bVLmmiVzS3MjTI4RibdplDT0me4HGEzrX3ZrlHqJ0",
                  "o algoritmo não é Ed25519"},
        CasoChave{"Vazia", "", "tem 0 bytes, e não 42"}),
    [](const auto& info) { return std::string(info.param.nome); });

// The list is split on any blank: spaces, newlines and tabs mixed together give two keys, in the
// order they were written.
TEST(ChavesPublicas, ListaSeparadaPorBrancosVaziaOuComUmaMalformada) {
    const QString a = QStringLiteral("RWTs9dVRO5Szcd1bVLmmiVzS3MjTI4RibdplDT0me4HGEzrX3ZrlHqJ0");
    const QString b = QStringLiteral("RWQoh+PV3JGE7k/KFShAgDI1SSp5HSTWVmyMI/S8QHXOCdH7Rv0C4Ess");

    const QList<ChavePublica> duas = LerChavesPublicas(QStringLiteral(" %1\n\t %2 ").arg(a, b));
    ASSERT_EQ(duas.size(), 2);
    EXPECT_EQ(duas[0].Texto(), a);
    EXPECT_EQ(duas[1].Texto(), b);
    // Text made only of blanks gives an empty list and not an error.
    EXPECT_TRUE(LerChavesPublicas(QStringLiteral(" \n ")).isEmpty());

    // With four base64 characters removed from its end, b decodes to 39 bytes instead of 42; the
    // error has to quote that key's text so the bad key can be found in the list.
    const auto erro = teste::Capturar<Erro>([&] { LerChavesPublicas(a + u' ' + b.chopped(4)); });
    ASSERT_TRUE(erro);
    EXPECT_THAT(erro->what(), HasSubstr(b.chopped(4).toStdString()));
}

} // namespace
