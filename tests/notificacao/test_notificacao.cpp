#include "platform/notificacao.h"
#include "tests/notificacao/barramento_particular.h"
#include "tests/notificacao/conexao_particular.h"
#include "tests/notificacao/ouvinte_notificacoes.h"

#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;
using teste::NotificacaoRecebida;
using teste::OuvinteNotificacoes;

// The launch may be held up this long at most by a notification nobody shows.
constexpr auto EsperaMaxima = 2s;

const QString Nome = QStringLiteral("MorvenaNotification");
const QString Titulo = QStringLiteral("Transferências completadas");
const QString Corpo = QStringLiteral("Todos os arquivos foram instalados com sucesso");

// The listener answers on a thread of its own: the call under test blocks this one.
class OuvinteEmLinhaPropria {
public:
    OuvinteEmLinhaPropria(const QString& endereco, OuvinteNotificacoes::Modo modo)
        : conexao_(endereco) {
        ouvinte_ = std::make_unique<OuvinteNotificacoes>(conexao_.Conexao(), modo);
        ouvinte_->moveToThread(&linha_);
        linha_.start();
    }
    ~OuvinteEmLinhaPropria() {
        linha_.quit();
        linha_.wait();
    }
    OuvinteEmLinhaPropria(const OuvinteEmLinhaPropria&) = delete;
    OuvinteEmLinhaPropria& operator=(const OuvinteEmLinhaPropria&) = delete;

    QList<NotificacaoRecebida> Recebidas() const { return ouvinte_->Recebidas(); }

private:
    teste::ConexaoParticular conexao_;
    QThread linha_;
    std::unique_ptr<OuvinteNotificacoes> ouvinte_;
};

struct Resultado {
    bool aceita = false;
    Relogio::duration duracao{};
};

Resultado Mostrar(const QDBusConnection& barramento, const QString& nome = Nome) {
    const auto inicio = Relogio::now();
    Resultado resultado;
    EXPECT_NO_THROW(resultado.aceita =
                        plataforma::MostrarNotificacao(barramento, nome, Titulo, Corpo));
    resultado.duracao = Relogio::now() - inicio;
    return resultado;
}

class NotificacaoNoBarramento : public testing::Test {
protected:
    static void SetUpTestSuite() { barramento_ = std::make_unique<teste::BarramentoParticular>(); }
    static void TearDownTestSuite() { barramento_.reset(); }

    // Empty when the daemon did not start: every test then fails on its own checks.
    static QString Endereco() { return barramento_ ? barramento_->Endereco() : QString(); }

    teste::ConexaoParticular cliente_{Endereco()};

private:
    static inline std::unique_ptr<teste::BarramentoParticular> barramento_;
};

TEST_F(NotificacaoNoBarramento, TituloECorpoChegamComDuracaoESomPadrao) {
    const OuvinteEmLinhaPropria ouvinte(Endereco(), OuvinteNotificacoes::Modo::Responder);

    EXPECT_TRUE(Mostrar(cliente_.Conexao()).aceita);

    const QList<NotificacaoRecebida> recebidas = ouvinte.Recebidas();
    ASSERT_EQ(recebidas.size(), 1);
    const NotificacaoRecebida& recebida = recebidas.constFirst();
    EXPECT_EQ(recebida.aplicativo, QStringLiteral("Morvena"));
    EXPECT_EQ(recebida.substitui, 0U);
    EXPECT_EQ(recebida.icone, QString());
    EXPECT_EQ(recebida.titulo, Titulo);
    EXPECT_EQ(recebida.corpo, Corpo);
    EXPECT_TRUE(recebida.acoes.isEmpty());
    EXPECT_EQ(recebida.expiracao, -1);
    // Only the stacking tags: a sound or urgency hint would override the desktop's default.
    const QVariantMap dicas{{QStringLiteral("x-canonical-private-synchronous"), Nome},
                            {QStringLiteral("x-dunst-stack-tag"), Nome}};
    EXPECT_EQ(recebida.dicas, dicas);
}

TEST_F(NotificacaoNoBarramento, MesmoNomeSubstituiAAnteriorEOutroNomeNao) {
    const OuvinteEmLinhaPropria ouvinte(Endereco(), OuvinteNotificacoes::Modo::Responder);
    const QString outro = QStringLiteral("OutraNotificacao");

    ASSERT_TRUE(Mostrar(cliente_.Conexao(), Nome).aceita);  // id 1
    ASSERT_TRUE(Mostrar(cliente_.Conexao(), outro).aceita); // id 2
    ASSERT_TRUE(Mostrar(cliente_.Conexao(), Nome).aceita);  // replaces 1
    ASSERT_TRUE(Mostrar(cliente_.Conexao(), outro).aceita); // replaces 2

    const QList<NotificacaoRecebida> recebidas = ouvinte.Recebidas();
    ASSERT_EQ(recebidas.size(), 4);
    const uint substitui[] = {0, 0, 1, 2};
    const QString nomes[] = {Nome, outro, Nome, outro};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recebidas[i].substitui, substitui[i]);
        EXPECT_EQ(recebidas[i].dicas.value(QStringLiteral("x-dunst-stack-tag")), nomes[i]);
        EXPECT_EQ(recebidas[i].dicas.value(QStringLiteral("x-canonical-private-synchronous")),
                  nomes[i]);
    }
}

TEST_F(NotificacaoNoBarramento, SemServidorNadaEhMostradoSemDemora) {
    const Resultado resultado = Mostrar(cliente_.Conexao());

    EXPECT_FALSE(resultado.aceita);
    // The bus answers for a name nobody owns: no reason to wait for the call's time limit.
    EXPECT_LT(resultado.duracao, 1s);
}

TEST_F(NotificacaoNoBarramento, ServidorQueNuncaRespondeNaoPrendeOLancamento) {
    const OuvinteEmLinhaPropria ouvinte(Endereco(), OuvinteNotificacoes::Modo::NuncaResponder);

    const Resultado resultado = Mostrar(cliente_.Conexao());

    EXPECT_FALSE(resultado.aceita);
    EXPECT_LT(resultado.duracao, EsperaMaxima);
    EXPECT_EQ(ouvinte.Recebidas().size(), 1) << "the call never reached the hung server";
}

class SemBarramento : public testing::TestWithParam<const char*> {};

TEST_P(SemBarramento, NadaEhMostradoSemDemora) {
    const teste::ConexaoParticular cliente{QString::fromLatin1(GetParam())};

    const Resultado resultado = Mostrar(cliente.Conexao());

    EXPECT_FALSE(resultado.aceita);
    EXPECT_LT(resultado.duracao, 1s);
}

INSTANTIATE_TEST_SUITE_P(Enderecos, SemBarramento,
                         testing::Values("", "isto não é um endereço",
                                         "unix:path=/nao/existe/barramento",
                                         "tcp:host=127.0.0.1,port=1"));

} // namespace
