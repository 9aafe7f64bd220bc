/*
 * Tests AbrirVersoes, which reads the version table into fields and rows, and
 * ExecutarComJanelaViva, which runs a task while the window keeps pumping. JanelaCronometrada
 * extends the recording fake window with a timestamp for each pump and each pointer change. That
 * lets the tests check that the window is pumped at a steady pace while the database works. They
 * also check that the busy pointer set at the start is cleared at the end, whether the task
 * succeeds or throws. The version table is rebuilt on the test server with differing columns,
 * engines and contents, and an unresponsive server is used to reach the time limits.
 */
#include "tests/support/janela_falsa.h"
#include "tests/support/mariadb_teste.h"
#include "update/versoes_remotas.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Relogio = std::chrono::steady_clock;

namespace {

// The recording window, also timing every pump and pointer change, and able to run something
// from inside a pump as a real event handler would.
class JanelaCronometrada : public teste::JanelaFalsa {
public:
    // One timestamp per pump and per pointer change, in the order they happened.
    std::vector<Relogio::time_point> instantes;
    // Runs inside each pump after it has been recorded, as an event handler would; a throw from it
    // leaves the pump.
    std::function<void()> aoBombear;

    void Bombear() override {
        JanelaFalsa::Bombear();
        instantes.push_back(Relogio::now());
        if (aoBombear)
            aoBombear();
    }
    void DefinirCursorOcupado(bool ocupado) override {
        JanelaFalsa::DefinirCursorOcupado(ocupado);
        instantes.push_back(Relogio::now());
    }

    qsizetype Bombeios() const { return registro.count(QStringLiteral("bombear")); }
    // The gaps between consecutive pumps and pointer changes, shortest first.
    std::vector<Relogio::duration> Intervalos() const {
        std::vector<Relogio::duration> intervalos;
        // Differences between neighbouring timestamps. Sorting them lets the median and the
        // maximum be read by index.
        for (size_t i = 1; i < instantes.size(); ++i)
            intervalos.push_back(instantes[i] - instantes[i - 1]);
        std::sort(intervalos.begin(), intervalos.end());
        return intervalos;
    }
    // Pumping every 100 ms at the most, as a rule; a loaded machine may now and then hold the
    // thread back for longer, which is not the code's doing.
    void EsperarBombeioRegular() const {
        const std::vector<Relogio::duration> intervalos = Intervalos();
        ASSERT_FALSE(intervalos.empty());
        // The median gap may be at most 100 ms and the worst one 300 ms, which tolerates an
        // occasional stall by the scheduler.
        EXPECT_LE(intervalos[intervalos.size() / 2], 100ms);
        EXPECT_LE(intervalos.back(), 300ms);
    }
    // The pointer went busy first and came back last, whatever happened in between.
    bool CursorRestaurado() const {
        // Exactly one busy change and one restore, first and last; a nested or missing change
        // fails the check.
        return registro.count(QStringLiteral("ocupado:1")) == 1 &&
               registro.count(QStringLiteral("ocupado:0")) == 1 &&
               registro.first() == QStringLiteral("ocupado:1") &&
               registro.last() == QStringLiteral("ocupado:0");
    }
};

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
    JanelaCronometrada janela;

    // Rows come back in the order 3, 1, 2, as the server sent them.
    const TabelaVersoes tabela = AbrirVersoes(teste::ImplantacaoDeTeste(), janela);

    // The version fields get fixed sizes, 100 for arquivo and 600 for versao, path and diretorio,
    // whatever the column type. Here path is text yet reads as 600, while observacao keeps its own
    // 20. Integer fields carry size 0.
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
    JanelaCronometrada janela;

    const TabelaVersoes tabela = AbrirVersoes(teste::ImplantacaoDeTeste(), janela);

    ASSERT_EQ(tabela.linhas.size(), 2);
    // 101 'ç' become 100, and 700 become 600, counted in characters rather than bytes; the 601
    // emoji become 600. The 600 'ã' are already at the limit and stay untouched, and observacao,
    // not a version field, keeps all 700.
    EXPECT_EQ(tabela.linhas[0], Linha({qlonglong(1), Repetir("ç", 100), Repetir("ç", 600),
                                       Repetir("😀", 600), Repetir("ã", 600), Repetir("é", 700)}));
    EXPECT_EQ(tabela.linhas[1], Linha({qlonglong(2), "a", "b", "c", "d", "e"}));
}

TEST(AbrirVersoes, TabelaVaziaDaOsCamposSemLinhas) {
    // The server does not care how a column's name is written; the updater looks for one.
    teste::RecriarVersao(kColunasVersao.toUpper());
    JanelaCronometrada janela;

    const TabelaVersoes tabela = AbrirVersoes(teste::ImplantacaoDeTeste(), janela);

    // Fields come back under lower-case names although the table was created in upper case.
    const QList<Campo> campos{{"id", TipoCampo::Inteiro, 0},
                              {"arquivo", TipoCampo::Texto, 100},
                              {"versao", TipoCampo::Texto, 600},
                              {"path", TipoCampo::Texto, 600},
                              {"diretorio", TipoCampo::Texto, 600}};
    EXPECT_EQ(tabela.campos, campos);
    EXPECT_TRUE(tabela.linhas.isEmpty());
}

TEST(AbrirVersoes, CampoAusenteEUmErroQueONomeia) {
    // Splitting at ", " gives one definition per column. Each pass drops one of them and adds an
    // unrelated extra column, so only the absence is tested.
    const QStringList definicoes = kColunasVersao.split(QStringLiteral(", "));
    for (const QString& ausente : definicoes) {
        // The first word of a definition is the column name.
        const QString nome = ausente.section(' ', 0, 0);
        SCOPED_TRACE(nome.toStdString());
        QStringList outras = definicoes;
        outras.removeOne(ausente);
        teste::RecriarVersao(outras.join(QStringLiteral(", ")) + QStringLiteral(", extra int"));
        JanelaCronometrada janela;
        try {
            AbrirVersoes(teste::ImplantacaoDeTeste(), janela);
            ADD_FAILURE() << "no error without the field";
        } catch (const ErroBanco& erro) {
            // The whole error text is compared, and it names the missing column in quotes.
            EXPECT_EQ(
                erro.what(),
                QStringLiteral("A tabela versao não tem o campo \"%1\"").arg(nome).toStdString());
        }
    }
}

TEST(AbrirVersoes, FalhasTrazemAMensagemDoServidorOuDaBibliotecaERestauramOCursor) {
    struct Caso {
        const char* nome;
        std::function<void(Implantacao&)> preparar;
        unsigned int codigo;
        const char* mensagem;
    };
    // Each case breaks one thing: the password, the port or the table. The table is dropped in the
    // last case, after the others have used it.
    const std::vector<Caso> casos{
        {"wrong password", [](Implantacao& i) { i.senhaBanco += QStringLiteral("x"); }, 1045,
         "Falha ao conectar ao banco de dados: Access denied for user 'tarvix1'@"},
        {"closed port", [](Implantacao& i) { i.portaBanco = teste::PortaFechada(); }, 2002,
         "Falha ao conectar ao banco de dados: Can't connect to server on '127.0.0.1'"},
        {"missing table",
         [](Implantacao&) { teste::ExecutarSql({QStringLiteral("drop table if exists versao")}); },
         1146, "Falha ao executar a consulta: Table 'tarvix1.versao' doesn't exist"},
    };
    teste::RecriarVersao(kColunasVersao);
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        Implantacao implantacao = teste::ImplantacaoDeTeste();
        caso.preparar(implantacao);
        JanelaCronometrada janela;
        const auto inicio = Relogio::now();
        try {
            AbrirVersoes(implantacao, janela);
            ADD_FAILURE() << "no error";
        } catch (const ErroBanco& erro) {
            EXPECT_EQ(erro.codigo(), caso.codigo) << erro.what();
            EXPECT_THAT(erro.what(), HasSubstr(caso.mensagem));
        }
        // Each of these failures must come back quickly, within 2 s.
        EXPECT_LT(Relogio::now() - inicio, 2s);
        EXPECT_TRUE(janela.CursorRestaurado()) << janela.registro.join(' ').toStdString();
    }
}

TEST(AbrirVersoes, ServidorQueNuncaRespondeFalhaNoLimiteComAJanelaViva) {
    teste::ServidorMudo mudo;
    Implantacao implantacao = teste::ImplantacaoDeTeste();
    implantacao.portaBanco = mudo.porta();
    JanelaCronometrada janela;
    const auto inicio = Relogio::now();

    // Both limits are 2 s, and the unresponsive server forces the connect limit to end the call.
    EXPECT_THROW(AbrirVersoes(implantacao, janela, LimitesBanco{2s, 2s}), ErroBanco);

    const auto duracao = Relogio::now() - inicio;
    EXPECT_GE(duracao, 1500ms);
    EXPECT_LT(duracao, 5s);
    // About 2 s at one pump per 100 ms would give around 20 pumps; 15 leaves a margin.
    EXPECT_GE(janela.Bombeios(), 15);
    janela.EsperarBombeioRegular();
    EXPECT_TRUE(janela.CursorRestaurado());
}

TEST(ExecutarComJanelaViva, BombeiaAJanelaEnquantoAConsultaRoda) {
    JanelaCronometrada janela;

    // The task opens its own connection and runs apart from the thread that pumps the window.
    const ResultadoConsulta resultado = ExecutarComJanelaViva(janela, [] {
        ConexaoBanco conexao(teste::ImplantacaoDeTeste());
        return conexao.Consultar(QStringLiteral("select sleep(0.5) as pausa, 'pronto'"));
    });

    ASSERT_EQ(resultado.linhas.size(), 1);
    // sleep returns 0, which is read as a qlonglong.
    EXPECT_EQ(resultado.linhas[0], QList<QVariant>({qlonglong(0), "pronto"}));
    // 0.5 s of query at up to 100 ms per pump gives about 5 pumps; 4 allows for timing slack.
    EXPECT_GE(janela.Bombeios(), 4);
    janela.EsperarBombeioRegular();
    EXPECT_TRUE(janela.CursorRestaurado()) << janela.registro.join(' ').toStdString();
}

TEST(ExecutarComJanelaViva, RelancaAExcecaoDaTarefaComOCursorRestaurado) {
    JanelaCronometrada janela;

    EXPECT_THROW(ExecutarComJanelaViva(janela,
                                       [] {
                                           // The sleep makes room for at least one pump before the
                                           // exception is rethrown here.
                                           std::this_thread::sleep_for(120ms);
                                           throw std::out_of_range("fora");
                                       }),
                 std::out_of_range);

    EXPECT_GE(janela.Bombeios(), 1);
    EXPECT_TRUE(janela.CursorRestaurado());
}

TEST(ExecutarComJanelaViva, FalhaDaJanelaEsperaATarefaELiberaAVez) {
    JanelaCronometrada janela;
    // Every pump throws, as if the window had been closed mid-query.
    janela.aoBombear = [] { throw std::runtime_error("janela fechada"); };
    std::atomic_bool terminou = false;

    EXPECT_THROW(ExecutarComJanelaViva(janela,
                                       [&] {
                                           std::this_thread::sleep_for(200ms);
                                           terminou = true;
                                       }),
                 std::runtime_error);

    EXPECT_TRUE(terminou); // the worker never outlives the call
    EXPECT_TRUE(janela.CursorRestaurado());
    janela.aoBombear = nullptr;
    // Once the failing pump is gone a new call works, so the failed call released its hold.
    EXPECT_EQ(ExecutarComJanelaViva(janela, [] { return 7; }), 7);
}

TEST(ExecutarComJanelaViva, RecusaUmaSegundaConsultaEnquantoUmaRoda) {
    JanelaCronometrada janela;
    bool segundaRodou = false;
    QString recusa;
    bool tentou = false;
    janela.aoBombear = [&] {
        // Only the first pump tries the nested call; later pumps return at once.
        if (std::exchange(tentou, true))
            return;
        try {
            // A call made from inside a pump while the outer one runs must be refused with
            // ErroBanco, without running its task.
            ExecutarComJanelaViva(janela, [&] { segundaRodou = true; });
        } catch (const ErroBanco& erro) {
            recusa = QString::fromUtf8(erro.what());
        }
    };

    const QVariant pausa = ExecutarComJanelaViva(janela, [] {
        ConexaoBanco conexao(teste::ImplantacaoDeTeste());
        // A 0.3 s sleep keeps the outer call busy long enough for at least one pump.
        return conexao.Consultar(QStringLiteral("select sleep(0.3)")).linhas.at(0).at(0);
    });

    EXPECT_EQ(pausa, QVariant(qlonglong(0)));
    EXPECT_FALSE(segundaRodou);
    EXPECT_EQ(recusa, QStringLiteral("Já há uma consulta ao banco de dados em andamento"));
    EXPECT_TRUE(janela.CursorRestaurado()) << janela.registro.join(' ').toStdString();
    EXPECT_EQ(ExecutarComJanelaViva(janela, [] { return 7; }), 7); // free again afterwards
}

} // namespace
