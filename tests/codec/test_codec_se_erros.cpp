/*
 * Each test builds a source or destination in a temporary folder, runs a codec operation inside
 * Capturar, and compares the caught error's text, code and kind with what zlib or the system
 * reports for the same input. Corrupted and truncated streams go through FonteRuim, which feeds
 * the same bytes to both the file and the memory decompression and then inspects the old
 * destination and the folder listing. Missing, unreadable and uncreatable files instead run each
 * operation from a table of function pointers. The last test gives a small stream that inflates
 * past a caller-given memory limit.
 */
#include "base/erros.h"
#include "codec/codec_se.h"

#include "tests/codec/zlib_direto.h"
#include "tests/support/arquivos.h"
#include "tests/support/capturar.h"
#include "tests/support/pasta_temporaria.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <zlib.h>

// What the codec does with input it must refuse and with files it cannot use: it throws the
// library's or the system's own text, and leaves the disk as it found it.

namespace {

using teste::Capturar;
using teste::PastaTemporaria;

// Written into the destination before each failing call, so reading it back unchanged afterwards
// shows the failure did not write there.
const QByteArray Anterior = "conteúdo anterior do destino";

// Takes the stream by value and flips every bit of the bytes from inicio up to inicio + quantos,
// so each touched byte is sure to differ; for example, Invertido(s, 1, 1) changes only the second
// header byte, which carries the header check.
QByteArray Invertido(QByteArray fluxo, qsizetype inicio, qsizetype quantos) {
    for (qsizetype i = inicio; i < inicio + quantos; ++i)
        fluxo[i] = static_cast<char>(~fluxo[i]);
    return fluxo;
}

// Decodes what() as UTF-8, so it compares with QString messages built from paths and texts that
// may hold non-ASCII characters.
QString TextoDe(const std::exception& erro) {
    return QString::fromUtf8(erro.what());
}

// A bad source beside an existing destination; both inflating operations must refuse it with
// the same error, and neither may touch the destination or leave a work file behind.
class FonteRuim : public PastaTemporaria {
protected:
    QString Origem() const { return Caminho("entrada.se"); }

    // Writes the stream and the old destination, then runs file decompression and memory
    // decompression on the same bytes. Kind, code and text are compared only when both throw, but
    // the destination and folder checks run either way. It returns the file operation's error,
    // empty if that call did not throw, so the caller's ASSERT_TRUE flags a stream that was
    // accepted.
    std::optional<ErroDaBiblioteca> ErroAoDescompactar(const QByteArray& fluxo) {
        teste::EscreverArquivo(Origem(), fluxo);
        teste::EscreverArquivo(Caminho("destino"), Anterior);
        auto arquivo =
            Capturar<ErroDaBiblioteca>([&] { DescompactarArquivo(Origem(), Caminho("destino")); });
        auto memoria = Capturar<ErroDaBiblioteca>([&] { DescompactarParaMemoria(Origem()); });
        if (arquivo && memoria) {
            EXPECT_EQ(arquivo->biblioteca(), Biblioteca::Zlib);
            EXPECT_FALSE(arquivo->Transitoria()) << "the same bytes fail the same way again";
            EXPECT_STREQ(memoria->what(), arquivo->what());
            EXPECT_EQ(memoria->codigo(), arquivo->codigo());
        }
        // Checked after both calls, so either one writing into the destination shows up here.
        EXPECT_EQ(teste::LerArquivo(Caminho("destino")), Anterior);
        // Exactly these two names are expected: a work file that was left behind would appear as a
        // third entry.
        EXPECT_EQ(Conteudo(), QStringList({"destino", "entrada.se"}));
        return arquivo;
    }
};

// More than one read long, so that failures late in the stream come after output was written.
const QByteArray& Dados() {
    // Built once and shared by every case, so each FluxoBom() compresses the same 400 KiB.
    static const QByteArray dados = teste::DadosDeExemplo(400 * 1024, 3);
    return dados;
}

// The corrupted and truncated cases all start from this level-9 zlib stream, so the only
// difference from a good stream is the bytes each case changes.
QByteArray FluxoBom() {
    return teste::ComprimirComZlib(Dados(), 9, 15);
}

// fluxo is a function, so a case's stream is only built when its test runs.
struct CasoRejeitado {
    const char* nome;
    QByteArray (*fluxo)();
    // The zlib return code the codec must report.
    int codigo;
    const char* texto; // nullptr: whatever plain zlib says of the same stream
};

// Names the case in test listings, instead of a dump of its bytes.
void PrintTo(const CasoRejeitado& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class FluxoRejeitado : public FonteRuim, public ::testing::WithParamInterface<CasoRejeitado> {};

TEST_P(FluxoRejeitado, LancaOTextoDoZlib) {
    // The expected text is the case's own, or else whatever plain zlib says of the same bytes. The
    // assert stops a case whose expected text came out empty before anything is compared against
    // it.
    const QByteArray fluxo = GetParam().fluxo();
    const QString texto = GetParam().texto != nullptr ? QString::fromUtf8(GetParam().texto)
                                                      : teste::MensagemDoZlib(fluxo);
    ASSERT_FALSE(texto.isEmpty());

    const auto erro = ErroAoDescompactar(fluxo);
    ASSERT_TRUE(erro);
    // The codec wraps the zlib text as: Falha ao descompactar "<path>": <text>.
    EXPECT_EQ(TextoDe(*erro),
              QStringLiteral("Falha ao descompactar \"%1\": %2").arg(Origem(), texto));
    EXPECT_EQ(erro->codigo(), GetParam().codigo);
}

// With windowBits 31 the stream gets a gzip wrapper, and with -15 it is raw deflate; a
// zlib-wrapped reader refuses both. 0x78F9 keeps the header check valid (0x78F9 = 30969 = 999 ×
// 31) while setting the preset-dictionary bit 0x20 in the second byte.
INSTANTIATE_TEST_SUITE_P(
    Casos, FluxoRejeitado,
    ::testing::Values(
        CasoRejeitado{"gzip", [] { return teste::ComprimirComZlib(Dados(), 9, 31); }, Z_DATA_ERROR,
                      "incorrect header check"},
        CasoRejeitado{"deflate_sem_cabecalho",
                      [] { return teste::ComprimirComZlib(Dados(), 9, -15); }, Z_DATA_ERROR,
                      nullptr},
        CasoRejeitado{"cabecalho_com_verificacao_errada",
                      [] { return Invertido(FluxoBom(), 1, 1); }, Z_DATA_ERROR,
                      "incorrect header check"},
        // A valid header that asks for a preset dictionary: zlib gives a code, no msg.
        CasoRejeitado{"cabecalho_exige_dicionario",
                      [] { return FluxoBom().replace(0, 2, QByteArray::fromHex("78F9")); },
                      Z_NEED_DICT, "need dictionary"},
        CasoRejeitado{"inicio_dos_dados_invertido", [] { return Invertido(FluxoBom(), 2, 4); },
                      Z_DATA_ERROR, nullptr},
        CasoRejeitado{"meio_dos_dados_invertido",
                      [] {
                          const QByteArray bom = FluxoBom();
                          // Eight bytes from the middle lie well inside the deflate data, past the
                          // two-byte header.
                          return Invertido(bom, bom.size() / 2, 8);
                      },
                      Z_DATA_ERROR, nullptr},
        // Found only after every byte was inflated and written.
        CasoRejeitado{"adler32_invertido",
                      [] {
                          const QByteArray bom = FluxoBom();
                          // The last byte belongs to the four-byte Adler-32 trailer, so the data
                          // itself inflates cleanly and only the checksum comparison fails.
                          return Invertido(bom, bom.size() - 1, 1);
                      },
                      Z_DATA_ERROR, "incorrect data check"}),
    [](const auto& caso) { return std::string(caso.param.nome); });

struct CasoTruncado {
    const char* nome;
    qsizetype (*corte)(qsizetype tamanho); // bytes of the good stream that remain
};

void PrintTo(const CasoTruncado& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class FluxoTruncado : public FonteRuim, public ::testing::WithParamInterface<CasoTruncado> {};

// Whatever the cut, the result must be an error with Z_BUF_ERROR and the codec's own text rather
// than a short output; a cut stream that decompressed without error would fail ASSERT_TRUE.
TEST_P(FluxoTruncado, EhErroENaoResultadoCurto) {
    const QByteArray bom = FluxoBom();
    const auto erro = ErroAoDescompactar(bom.left(GetParam().corte(bom.size())));
    ASSERT_TRUE(erro);
    EXPECT_EQ(TextoDe(*erro),
              QStringLiteral("Falha ao descompactar \"%1\": o arquivo termina antes do fim do "
                             "fluxo zlib")
                  .arg(Origem()));
    EXPECT_EQ(erro->codigo(), Z_BUF_ERROR);
}

// Cuts of 0, 1 and 2 bytes end before the header is complete or right after it; n - 4 removes
// exactly the Adler-32 trailer, and n - 1 removes only its last byte.
INSTANTIATE_TEST_SUITE_P(
    Cortes, FluxoTruncado,
    ::testing::Values(CasoTruncado{"vazio", [](qsizetype) -> qsizetype { return 0; }},
                      CasoTruncado{"meio_cabecalho", [](qsizetype) -> qsizetype { return 1; }},
                      CasoTruncado{"so_cabecalho", [](qsizetype) -> qsizetype { return 2; }},
                      CasoTruncado{"meio", [](qsizetype n) { return n / 2; }},
                      CasoTruncado{"sem_adler32", [](qsizetype n) { return n - 4; }},
                      CasoTruncado{"sem_ultimo_byte", [](qsizetype n) { return n - 1; }}),
    [](const auto& caso) { return std::string(caso.param.nome); });

// A name plus a plain function pointer, so one test body runs against each codec operation.
struct Operacao {
    const char* nome;
    void (*executar)(const QString& origem, const QString& destino);
};

void PrintTo(const Operacao& caso, std::ostream* saida) {
    *saida << caso.nome;
}

const Operacao Compactar{"compactar",
                         [](const QString& o, const QString& d) { CompactarArquivo(o, d); }};
const Operacao Descompactar{"descompactar",
                            [](const QString& o, const QString& d) { DescompactarArquivo(o, d); }};
// Needs no destination: the path is ignored, and the returned bytes are discarded.
const Operacao ParaMemoria{"para_memoria", [](const QString& o, const QString&) {
                               static_cast<void>(DescompactarParaMemoria(o));
                           }};

class ArquivoInacessivel : public PastaTemporaria, public ::testing::WithParamInterface<Operacao> {
protected:
    // Returns the ErroArquivo the operation threw, or an empty optional if it threw none.
    std::optional<ErroArquivo> Erro(const QString& origem, const QString& destino) {
        return Capturar<ErroArquivo>([&] { GetParam().executar(origem, destino); });
    }
};

using OrigemInacessivel = ArquivoInacessivel;

TEST_P(OrigemInacessivel, AusenteLancaOTextoDoSistema) {
    const auto erro = Erro(Caminho("nao_existe.se"), Caminho("destino"));
    ASSERT_TRUE(erro);
    EXPECT_EQ(TextoDe(*erro), QStringLiteral("Falha ao abrir \"%1\": %2")
                                  .arg(Caminho("nao_existe.se"), std::strerror(ENOENT)));
    EXPECT_EQ(erro->erro(), QFileDevice::OpenError);
    // The folder stays empty, so no destination or work file was created for a source that could
    // not be opened.
    EXPECT_EQ(Conteudo(), QStringList());
}

// This file opens, then fails on its first read (nothing is mapped at address 0).
TEST_P(OrigemInacessivel, FalhaDeLeituraLancaEPreservaODestino) {
    const QString ilegivel = QStringLiteral("/proc/self/mem");
    teste::EscreverArquivo(Caminho("destino"), Anterior);
    const auto erro = Erro(ilegivel, Caminho("destino"));
    ASSERT_TRUE(erro);
    EXPECT_EQ(TextoDe(*erro),
              QStringLiteral("Falha ao ler \"%1\": %2").arg(ilegivel, std::strerror(EIO)));
    EXPECT_EQ(erro->erro(), QFileDevice::ReadError);
    EXPECT_EQ(teste::LerArquivo(Caminho("destino")), Anterior);
    EXPECT_EQ(Conteudo(), QStringList({"destino"}));
}

// Every operation reads its source, so all three must report the read failure the same way.
INSTANTIATE_TEST_SUITE_P(Operacoes, OrigemInacessivel,
                         ::testing::Values(Compactar, Descompactar, ParaMemoria),
                         [](const auto& op) { return std::string(op.param.nome); });

using DestinoIncriavel = ArquivoInacessivel;

// A good .se file is a valid source for both operations.
TEST_P(DestinoIncriavel, PastaAusenteLancaOTextoDoSistema) {
    teste::EscreverArquivo(Caminho("bom.se"), FluxoBom());
    // The parent folder does not exist, so creating the output fails with ENOENT.
    const QString destino = Caminho("nao_existe/saida");
    const auto erro = Erro(Caminho("bom.se"), destino);
    ASSERT_TRUE(erro);
    EXPECT_EQ(TextoDe(*erro),
              QStringLiteral("Falha ao criar \"%1\": %2").arg(destino, std::strerror(ENOENT)));
    EXPECT_EQ(erro->erro(), QFileDevice::OpenError);
    // Only the source remains: the failed creation left no partial or work file.
    EXPECT_EQ(Conteudo(), QStringList({"bom.se"}));
}

// ParaMemoria is left out because it writes no file.
INSTANTIATE_TEST_SUITE_P(Operacoes, DestinoIncriavel, ::testing::Values(Compactar, Descompactar),
                         [](const auto& op) { return std::string(op.param.nome); });

// A small stream that inflates to a lot: memory is refused past the limit, not grabbed.
TEST_F(PastaTemporaria, MemoriaTemLimite) {
    // 3 MiB of zeros is 3145728 bytes, and it compresses to a small stream.
    const QByteArray zeros(3 * 1024 * 1024, '\0');
    teste::EscreverArquivo(Caminho("bomba.se"), teste::ComprimirComZlib(zeros, 9, 15));

    const auto erro = Capturar<ErroDaBiblioteca>(
        [&] { DescompactarParaMemoria(Caminho("bomba.se"), zeros.size() - 1); });
    ASSERT_TRUE(erro);
    EXPECT_EQ(erro->codigo(), Z_MEM_ERROR);
    EXPECT_TRUE(TextoDe(*erro).contains(QStringLiteral("passa de 3145727 bytes"))) << erro->what();
    // With a limit equal to the output size the call succeeds, so output may reach the limit but
    // not pass it.
    EXPECT_EQ(DescompactarParaMemoria(Caminho("bomba.se"), zeros.size()).size(), zeros.size());
}

} // namespace
