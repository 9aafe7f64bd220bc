#include "tests/support/janela_falsa.h"
#include "tests/support/mariadb_teste.h"
#include "tests/support/portas.h"
#include "tests/support/tabela_versao.h"
#include "tests/support/torneira.h"
#include "update/arquivo_aplicadas_p.h"
#include "update/versoes_remotas_p.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using ::testing::HasSubstr;

namespace {

// The recording window, counting its pumps for a worker thread that waits on them, and able
// to run something from inside a pump as a real event handler would.
class JanelaContada : public teste::JanelaFalsa {
public:
    std::function<void()> aoBombear;

    void Bombear() override {
        JanelaFalsa::Bombear();
        {
            std::lock_guard trava(mutex_);
            ++bombeios_;
        }
        mudou_.notify_all();
        if (aoBombear)
            aoBombear();
    }

    // Blocks the calling thread until the window has been pumped `vezes` times in all. False
    // only past a safety net far beyond any machine's slowness: the pumping stopped.
    bool EsperarBombeios(int vezes) {
        std::unique_lock trava(mutex_);
        return mudou_.wait_for(trava, 120s, [&] { return bombeios_ >= vezes; });
    }

    int Bombeios() {
        std::lock_guard trava(mutex_);
        return bombeios_;
    }

    // The pointer went busy first and came back last, whatever happened in between.
    bool CursorRestaurado() const {
        return registro.count(QStringLiteral("ocupado:1")) == 1 &&
               registro.count(QStringLiteral("ocupado:0")) == 1 &&
               registro.first() == QStringLiteral("ocupado:1") &&
               registro.last() == QStringLiteral("ocupado:0");
    }

private:
    std::mutex mutex_;
    std::condition_variable mudou_;
    int bombeios_ = 0;
};

// A task's wait for the window: failing it ends the task with an error the test reports.
void ExigirBombeios(JanelaContada& janela, int vezes) {
    if (!janela.EsperarBombeios(vezes))
        throw std::runtime_error("the window was never pumped while the task waited");
}

// What the version fields look like in a table as the publisher creates it.
const QString kColunasVersao = QStringLiteral(
    "id int not null auto_increment primary key, arquivo varchar(100), versao varchar(600), "
    "path varchar(600), diretorio varchar(600)");

QString Repetir(const QString& texto, int vezes) {
    return texto.repeated(vezes);
}

TEST(AbrirVersoes, LeTodasAsColunasELinhasNaOrdemDoServidor) {
    // MyISAM hands rows back in insertion order, which here is not id order: nothing may sort.
    teste::RecriarVersao(
        QStringLiteral("id int not null primary key, arquivo varchar(100), "
                       "observacao varchar(20), versao varchar(600), path text, "
                       "tamanho bigint, diretorio varchar(600)"),
        {QStringLiteral("insert into versao values "
                        "(3, 'Morvena.exe', null, '1.0.3', 'Morvena.exe', 1024, 'Aplicacao'), "
                        "(1, 'nfe_v4.00', 'ç', null, 'schemas.zip', null, 'SchemasNFe'), "
                        "(2, null, '', '', '', -5, null)")},
        QStringLiteral("engine=MyISAM character set utf8mb4"));
    JanelaContada janela;

    const TabelaVersoes tabela = AbrirVersoes(teste::BancoDoLauncherDeTeste(), janela);

    const QList<Campo> campos{
        {"id", TipoCampo::Inteiro, 0},        {"arquivo", TipoCampo::Texto, 100},
        {"observacao", TipoCampo::Texto, 20}, {"versao", TipoCampo::Texto, 600},
        {"path", TipoCampo::Texto, 600},      {"tamanho", TipoCampo::Inteiro, 0},
        {"diretorio", TipoCampo::Texto, 600}};
    EXPECT_EQ(tabela.campos, campos);
    const QVariant nulo;
    const QList<Linha> linhas{
        {qlonglong(3), "Morvena.exe", nulo, "1.0.3", "Morvena.exe", qlonglong(1024), "Aplicacao"},
        {qlonglong(1), "nfe_v4.00", "ç", nulo, "schemas.zip", nulo, "SchemasNFe"},
        {qlonglong(2), nulo, "", "", "", qlonglong(-5), nulo}};
    EXPECT_EQ(tabela.linhas, linhas);
    EXPECT_TRUE(tabela.linhas[2][2].typeId() == QMetaType::QString); // empty, not null
    EXPECT_TRUE(janela.CursorRestaurado()) << janela.registro.join(' ').toStdString();
}

TEST(AbrirVersoes, CortaTextosLongosPorCaracteresSoNosCamposDaVersao) {
    teste::RecriarVersao(
        QStringLiteral("id int not null auto_increment primary key, arquivo varchar(200), "
                       "versao text, path text, diretorio text, observacao text"),
        {QStringLiteral("insert into versao (arquivo, versao, path, diretorio, observacao) values "
                        "(repeat('ç', 101), repeat('ç', 700), repeat('😀', 601), "
                        "repeat('ã', 600), repeat('é', 700)), "
                        "('a', 'b', 'c', 'd', 'e')")});
    JanelaContada janela;

    const TabelaVersoes tabela = AbrirVersoes(teste::BancoDoLauncherDeTeste(), janela);

    ASSERT_EQ(tabela.linhas.size(), 2);
    EXPECT_EQ(tabela.linhas[0], Linha({qlonglong(1), Repetir("ç", 100), Repetir("ç", 600),
                                       Repetir("😀", 600), Repetir("ã", 600), Repetir("é", 700)}));
    EXPECT_EQ(tabela.linhas[1], Linha({qlonglong(2), "a", "b", "c", "d", "e"}));
}

TEST(AbrirVersoes, TabelaVaziaDaOsCamposSemLinhas) {
    // The server does not care how a column's name is written; the updater looks for one.
    teste::RecriarVersao(kColunasVersao.toUpper());
    JanelaContada janela;

    const TabelaVersoes tabela = AbrirVersoes(teste::BancoDoLauncherDeTeste(), janela);

    const QList<Campo> campos{{"id", TipoCampo::Inteiro, 0},
                              {"arquivo", TipoCampo::Texto, 100},
                              {"versao", TipoCampo::Texto, 600},
                              {"path", TipoCampo::Texto, 600},
                              {"diretorio", TipoCampo::Texto, 600}};
    EXPECT_EQ(tabela.campos, campos);
    EXPECT_TRUE(tabela.linhas.isEmpty());
}

struct CasoCampoAusente {
    const char* nome;
    const char* campo; // the column of kColunasVersao left out

    friend void PrintTo(const CasoCampoAusente& caso, std::ostream* saida) { *saida << caso.nome; }
};

class CampoAusente : public ::testing::TestWithParam<CasoCampoAusente> {};

TEST_P(CampoAusente, EUmErroQueONomeia) {
    const QString nome = QString::fromUtf8(GetParam().campo);
    QStringList outras = kColunasVersao.split(QStringLiteral(", "));
    ASSERT_EQ(outras.removeIf(
                  [&](const QString& definicao) { return definicao.section(' ', 0, 0) == nome; }),
              1);
    teste::RecriarVersao(outras.join(QStringLiteral(", ")) + QStringLiteral(", extra int"));
    JanelaContada janela;
    try {
        AbrirVersoes(teste::BancoDoLauncherDeTeste(), janela);
        ADD_FAILURE() << "no error without the field";
    } catch (const ErroBanco& erro) {
        EXPECT_EQ(erro.what(),
                  QStringLiteral("A tabela versao não tem o campo \"%1\"").arg(nome).toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Casos, CampoAusente,
                         ::testing::Values(CasoCampoAusente{"SemId", "id"},
                                           CasoCampoAusente{"SemArquivo", "arquivo"},
                                           CasoCampoAusente{"SemVersao", "versao"},
                                           CasoCampoAusente{"SemPath", "path"},
                                           CasoCampoAusente{"SemDiretorio", "diretorio"}),
                         [](const auto& info) { return std::string(info.param.nome); });

// What the run records it must read back: a table the applied-versions file cannot hold
// fails the database step, before anything is fetched.
TEST(AbrirVersoes, TabelaQueNaoCabeNoArquivoDeAplicadasEUmErro) {
    QStringList colunas{kColunasVersao};
    for (quint32 i = 0; i < formato_aplicadas::kMaxCampos; ++i)
        colunas << QStringLiteral("c%1 tinyint").arg(i);
    // InnoDB stops at 1017 columns; MyISAM takes 4096.
    teste::RecriarVersao(colunas.join(QStringLiteral(", ")),
                         {QStringLiteral("insert into versao (arquivo) values ('Financeiro')")},
                         QStringLiteral("engine=MyISAM character set utf8mb4"));
    JanelaContada janela;
    try {
        AbrirVersoes(teste::BancoDoLauncherDeTeste(), janela);
        ADD_FAILURE() << "a table beyond the file's limits was accepted";
    } catch (const ErroBanco& erro) {
        EXPECT_THAT(erro.what(), ::testing::HasSubstr("acima do limite")) << erro.what();
    }
}

struct CasoFalha {
    const char* nome;
    std::function<void(ConfiguracaoBanco&)> preparar;
    int codigo;
    const char* mensagem;
    bool transitoria; // a later try may succeed: nobody listened, for now

    friend void PrintTo(const CasoFalha& caso, std::ostream* saida) { *saida << caso.nome; }
};

class FalhaAoAbrirVersoes : public ::testing::TestWithParam<CasoFalha> {};

TEST_P(FalhaAoAbrirVersoes, TrazAMensagemDoServidorOuDaBibliotecaERestauraOCursor) {
    const CasoFalha& caso = GetParam();
    teste::RecriarTabelaVersao(teste::BancoDeTeste());
    ConfiguracaoBanco implantacao = teste::BancoDoLauncherDeTeste();
    caso.preparar(implantacao);
    JanelaContada janela;
    try {
        AbrirVersoes(implantacao, janela);
        ADD_FAILURE() << "no error";
    } catch (const ErroBanco& erro) {
        EXPECT_EQ(erro.codigo(), caso.codigo) << erro.what();
        EXPECT_THAT(erro.what(), HasSubstr(caso.mensagem));
        EXPECT_EQ(erro.Transitoria(), caso.transitoria);
        EXPECT_EQ(erro.biblioteca(), Biblioteca::MariaDB);
    }
    EXPECT_TRUE(janela.CursorRestaurado()) << janela.registro.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Casos, FalhaAoAbrirVersoes,
    ::testing::Values(
        CasoFalha{"SenhaErrada", [](ConfiguracaoBanco& i) { i.senha += QStringLiteral("x"); }, 1045,
                  "Falha ao conectar ao banco de dados: Access denied for user 'tarvix1'@", false},
        CasoFalha{
            "PortaFechada", [](ConfiguracaoBanco& i) { i.porta = teste::PortaFechada(); }, 2002,
            "Falha ao conectar ao banco de dados: Can't connect to server on '127.0.0.1'", true},
        CasoFalha{"TabelaAusente",
                  [](ConfiguracaoBanco&) {
                      teste::ExecutarSql({QStringLiteral("drop table if exists versao")});
                  },
                  1146, "Falha ao executar a consulta: Table 'tarvix1.versao' doesn't exist",
                  false}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(AbrirVersoes, ServidorQueNuncaRespondeFalhaNoLimiteComAJanelaViva) {
    teste::ServidorMudo mudo;
    ConfiguracaoBanco implantacao = teste::BancoDoLauncherDeTeste();
    implantacao.porta = mudo.porta();
    JanelaContada janela;

    try {
        // The connect limit, not the step's whole limit of 61 s, is what ends this wait.
        AbrirVersoes(implantacao, janela, LimitesBanco{1s, 60s});
        ADD_FAILURE() << "no error";
    } catch (const ErroBanco& erro) {
        EXPECT_EQ(erro.codigo(), 2013) << erro.what(); // CR_SERVER_LOST
        EXPECT_THAT(erro.what(), HasSubstr("Lost connection to server at 'handshake"));
        EXPECT_TRUE(erro.Transitoria());
    }

    EXPECT_GE(janela.Bombeios(), 1);
    EXPECT_TRUE(janela.CursorRestaurado()) << janela.registro.join(' ').toStdString();
}

// A version table whose answer runs to some 12 KiB: far more than the handshake and the head
// of the answer, so that a drip starting after 4 KiB falls among its rows.
void RecriarVersaoLonga() {
    QStringList linhas;
    for (int i = 1; i <= 20; ++i)
        linhas << QStringLiteral("('arquivo%1', repeat('v', 600), 'p', 'd')").arg(i);
    teste::RecriarTabelaVersao(teste::BancoDeTeste());
    teste::ExecutarSql({QStringLiteral("insert into versao (arquivo, versao, path, diretorio) "
                                       "values ") +
                        linhas.join(QStringLiteral(", "))});
}

TEST(AbrirVersoes, TorneiraAbertaDeixaPassarATabelaInteira) {
    RecriarVersaoLonga();
    const ConfiguracaoBanco direta = teste::BancoDeTeste();
    teste::Torneira torneira(direta.host, direta.porta);
    ConfiguracaoBanco pelaTorneira = direta;
    pelaTorneira.porta = torneira.porta();
    JanelaContada janela;

    const TabelaVersoes tabela = AbrirVersoes(pelaTorneira, janela);

    const TabelaVersoes esperada = AbrirVersoes(direta, janela);
    EXPECT_EQ(tabela.linhas.size(), 20);
    EXPECT_EQ(tabela.campos, esperada.campos);
    EXPECT_EQ(tabela.linhas, esperada.linhas);
}

// A server dripping one byte every 100 ms never leaves a single wait unanswered for the
// connect limit (1 s) or the read limit (2 s): only the step's whole limit (3 s) ends it, and
// its error says so. Without that limit the greeting alone would take ten seconds and the
// answer twenty minutes.
struct CasoGotejamento {
    const char* nome;
    qint64 apos;
    const char* mensagem;

    friend void PrintTo(const CasoGotejamento& caso, std::ostream* saida) { *saida << caso.nome; }
};

class ServidorQueGoteja : public ::testing::TestWithParam<CasoGotejamento> {};

TEST_P(ServidorQueGoteja, FalhaNoLimiteTotalComAJanelaViva) {
    const CasoGotejamento& caso = GetParam();
    RecriarVersaoLonga();
    ConfiguracaoBanco implantacao = teste::BancoDoLauncherDeTeste();
    teste::Torneira torneira(implantacao.host, implantacao.porta,
                             teste::Torneira::Gotejamento{caso.apos, 100ms});
    implantacao.porta = torneira.porta();
    JanelaContada janela;

    try {
        AbrirVersoes(implantacao, janela, LimitesBanco{1s, 2s});
        ADD_FAILURE() << "no error";
    } catch (const ErroBanco& erro) {
        EXPECT_EQ(erro.codigo(), ErroBanco::kPrazoEsgotado) << erro.what();
        EXPECT_THAT(erro.what(), HasSubstr(caso.mensagem));
        EXPECT_TRUE(erro.Transitoria());
    }

    EXPECT_GE(janela.Bombeios(), 1);
    EXPECT_TRUE(janela.CursorRestaurado()) << janela.registro.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ServidorQueGoteja,
    ::testing::Values(CasoGotejamento{"SaudacaoGoteja", 0,
                                      "Falha ao conectar ao banco de dados: o banco de dados "
                                      "não respondeu dentro do limite de 3 s ("},
                      // The answer's rows drip after the handshake.
                      CasoGotejamento{"LinhasDaRespostaGotejam", 4096,
                                      "Falha ao ler o resultado da consulta: o banco de dados "
                                      "não respondeu dentro do limite de 3 s ("}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(ExecutarComJanelaViva, BombeiaAJanelaEnquantoATarefaEspera) {
    JanelaContada janela;

    const ResultadoConsulta resultado = ExecutarComJanelaViva(janela, [&] {
        ExigirBombeios(janela, 5);
        // The database works from the worker thread too.
        ConexaoBanco conexao(teste::BancoDeTeste());
        return conexao.Consultar(QStringLiteral("select 'pronto'"));
    });

    ASSERT_EQ(resultado.linhas.size(), 1);
    EXPECT_EQ(resultado.linhas[0], QList<QVariant>({"pronto"}));
    EXPECT_GE(janela.Bombeios(), 5);
    EXPECT_TRUE(janela.CursorRestaurado()) << janela.registro.join(' ').toStdString();
}

TEST(ExecutarComJanelaViva, RelancaAExcecaoDaTarefaComOCursorRestaurado) {
    JanelaContada janela;

    EXPECT_THROW(ExecutarComJanelaViva(janela,
                                       [&] {
                                           ExigirBombeios(janela, 1);
                                           throw std::out_of_range("fora");
                                       }),
                 std::out_of_range);

    EXPECT_TRUE(janela.CursorRestaurado());
}

TEST(ExecutarComJanelaViva, FalhaDaJanelaEsperaATarefaELiberaAVez) {
    JanelaContada janela;
    janela.aoBombear = [] { throw std::runtime_error("janela fechada"); };
    std::atomic_bool terminou = false;

    // The task goes on with a round trip to the server after the pump has already thrown:
    // a call that did not wait for its worker would return before the task ends.
    EXPECT_THROW(ExecutarComJanelaViva(janela,
                                       [&] {
                                           ExigirBombeios(janela, 1);
                                           ConexaoBanco conexao(teste::BancoDeTeste());
                                           conexao.Consultar(QStringLiteral("select 1"));
                                           terminou = true;
                                       }),
                 std::runtime_error);

    EXPECT_TRUE(terminou); // the worker never outlives the call
    EXPECT_TRUE(janela.CursorRestaurado());
    janela.aoBombear = nullptr;
    EXPECT_EQ(ExecutarComJanelaViva(janela, [] { return 7; }), 7);
}

TEST(ExecutarComJanelaViva, RecusaUmaSegundaConsultaEnquantoUmaRoda) {
    JanelaContada janela;
    bool segundaRodou = false;
    QString recusa;
    bool tentou = false;
    janela.aoBombear = [&] {
        if (std::exchange(tentou, true))
            return;
        try {
            ExecutarComJanelaViva(janela, [&] { segundaRodou = true; });
        } catch (const ErroBanco& erro) {
            recusa = QString::fromUtf8(erro.what());
        }
    };

    // Two pumps counted: the first, with its attempt, has ended while this call still runs.
    const QVariant valor = ExecutarComJanelaViva(janela, [&] {
        ExigirBombeios(janela, 2);
        ConexaoBanco conexao(teste::BancoDeTeste());
        return conexao.Consultar(QStringLiteral("select 5")).linhas.at(0).at(0);
    });

    EXPECT_EQ(valor, QVariant(qlonglong(5)));
    EXPECT_FALSE(segundaRodou);
    EXPECT_EQ(recusa, QStringLiteral("Já há uma consulta ao banco de dados em andamento"));
    EXPECT_TRUE(janela.CursorRestaurado()) << janela.registro.join(' ').toStdString();
    EXPECT_EQ(ExecutarComJanelaViva(janela, [] { return 7; }), 7); // free again afterwards
}

} // namespace
