// Bodies the caller bounds: a signature fetched into memory, a file that may not grow past the
// size signed, each block seen as it is written.
#include "tests/support/arquivos.h"
#include "tests/support/capturar.h"
#include "tests/update/ambiente_download.h"
#include "update/download_erros_p.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>

namespace {

using teste::AmbienteDownload;
using teste::Resposta;

constexpr qint64 kMaximo = 8 * 1024;

enum class Fim { Aceito, Excedido, Status404 };

struct CasoLimite {
    const char* nome;
    QJsonObject resposta;
    QByteArray corpo; // what an accepted download holds
    Fim fim;
};

void PrintTo(const CasoLimite& caso, std::ostream* saida) {
    *saida << caso.nome;
}

QJsonObject Com(QJsonObject resposta, const QJsonObject& extra) {
    for (auto campo = extra.begin(); campo != extra.end(); ++campo)
        resposta.insert(campo.key(), campo.value());
    return resposta;
}

const QByteArray kNoLimite = teste::DadosDeExemplo(kMaximo, 3);
const QByteArray kAlem = teste::DadosDeExemplo(kMaximo + 1, 4);

const CasoLimite kCasosLimite[] = {
    {"ExatamenteOMaximo", Resposta(kNoLimite, {{"partes", 3}}), kNoLimite, Fim::Aceito},
    {"VazioEhAceito", Resposta({}), {}, Fim::Aceito},
    {"UmByteAlemAnunciado", Resposta(kAlem), {}, Fim::Excedido},
    // Only counting what arrives catches a body whose length is never announced.
    {"UmByteAlemEmPedacos",
     Resposta(kAlem, {{"comprimento", "chunked"}, {"partes", 9}}),
     {},
     Fim::Excedido},
    {"AnunciadoAlemDoQueChega",
     Resposta("curto", {{"comprimento", kMaximo * 100}}),
     {},
     Fim::Excedido},
    // Without the limit this transfer would never end.
    {"CorpoSemFim",
     Resposta(teste::DadosDeExemplo(1000), {{"comprimento", "nenhum"}, {"sem_fim", true}}),
     {},
     Fim::Excedido},
    // An error page stays the server's refusal, however large.
    {"PaginaDeErroGrande",
     Com(Resposta(teste::DadosDeExemplo(kMaximo * 4)), {{"status", "HTTP/1.1 404 Not Found"}}),
     {},
     Fim::Status404},
};

class CorpoLimitado : public ::testing::TestWithParam<CasoLimite> {
protected:
    // The outcome of `baixar` as the case expects it.
    template <class Baixar> void ConferirFim(Baixar&& baixar) {
        switch (GetParam().fim) {
        case Fim::Aceito:
            EXPECT_NO_THROW(baixar());
            break;
        case Fim::Excedido:
            EXPECT_TRUE(teste::Capturar<ErroCorpoExcedido>(baixar));
            break;
        case Fim::Status404: {
            const auto erro = teste::Capturar<ErroDownload>(baixar);
            ASSERT_TRUE(erro);
            EXPECT_EQ(erro->status(), 404);
            EXPECT_FALSE(dynamic_cast<const ErroCorpoExcedido*>(&*erro));
            break;
        }
        }
    }
};

TEST_P(CorpoLimitado, EmMemoria) {
    AmbienteDownload amb;
    amb.servidor.Rota("/download/a.se.minisig", GetParam().resposta);
    auto cliente = amb.Cliente();
    QByteArray corpo;

    ConferirFim([&] { corpo = cliente->BaixarPequeno("a.se.minisig", kMaximo); });

    EXPECT_EQ(corpo, GetParam().corpo);
}

TEST_P(CorpoLimitado, NoArquivoCadaBlocoGravadoEhVisto) {
    AmbienteDownload amb;
    amb.servidor.Rota("/download/a.se", GetParam().resposta);
    auto cliente = amb.Cliente();
    QByteArray vistos;
    CorpoAceito aceito{kMaximo, [&](QByteArrayView bloco) { vistos.append(bloco); }, {}};

    ConferirFim([&] { cliente->BaixarArquivo("a.se", "a.se", aceito); });

    EXPECT_EQ(teste::LerArquivo(amb.Local("a.se")), GetParam().corpo);
    EXPECT_LE(vistos.size(), kMaximo) << "nothing past the limit is written";
    if (GetParam().fim == Fim::Aceito) {
        EXPECT_EQ(vistos, GetParam().corpo);
    }
}

INSTANTIATE_TEST_SUITE_P(Casos, CorpoLimitado, ::testing::ValuesIn(kCasosLimite),
                         [](const auto& info) { return std::string(info.param.nome); });

// The window shows the file a signature goes with: fetching the signature moves nothing in it,
// not even the pump count of the progress events.
TEST(BaixarPequeno, NaoMexeNoProgressoNemNosTextosDaJanela) {
    AmbienteDownload amb;
    amb.servidor.Rota("/download/a.se.minisig", Resposta(kNoLimite, {{"partes", 4}}));
    amb.servidor.Rota("/download/b.se.minisig",
                      {{"status", "HTTP/1.1 404 Not Found"}, {"corpo", teste::Base64("<html/>")}});
    amb.janela.contador = 70;
    amb.janela.DefinirValorProgresso(40);
    amb.janela.registro.clear();
    auto cliente = amb.Cliente();

    EXPECT_EQ(cliente->BaixarPequeno("a.se.minisig", kMaximo), kNoLimite);
    EXPECT_THROW(cliente->BaixarPequeno("b.se.minisig", kMaximo), ErroDownload);

    EXPECT_EQ(amb.janela.registro.filter(QRegularExpression("^(?!bombear$)")), QStringList());
    EXPECT_EQ(amb.janela.contador, 70);
    EXPECT_EQ(amb.janela.ValorProgresso(), 40);
    EXPECT_EQ(amb.servidor.Conexoes(), 2) << "each on a new connection";
}

// The progress of a bounded file is the same as of any other.
TEST(BaixarArquivo, LimitadoMostraSeuProgressoComoQualquerOutro) {
    AmbienteDownload amb;
    amb.servidor.Rota("/download/a.se", Resposta(kNoLimite));
    auto cliente = amb.Cliente();

    cliente->BaixarArquivo("a.se", "a.se", {kMaximo, {}, {}});

    EXPECT_EQ(teste::Primeira(amb.janela.registro, QStringLiteral("maximo:%1").arg(kMaximo)), 1);
    EXPECT_GE(teste::Primeira(amb.janela.registro, "download:Download Finalizado"), 0);
}

} // namespace
