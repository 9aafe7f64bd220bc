#include "platform/notificacao.h"
#include "tests/notificacao/barramento_particular.h"
#include "tests/notificacao/conexao_particular.h"
#include "tests/notificacao/ouvinte_notificacoes.h"

#include <QDBusError>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>

namespace {

using namespace std::chrono_literals;
using teste::NotificacaoRecebida;
using teste::OuvinteNotificacoes;

// Every wait here is for an event; only one that never comes runs into this deadline, and then
// the test fails. A loaded machine may be slow, never this slow.
constexpr auto PrazoDeSeguranca = 60s;

const QString Nome = QStringLiteral("MorvenaNotification");
const QString Titulo = QStringLiteral("Transferências completadas");
const QString Corpo = QStringLiteral("Todos os arquivos foram instalados com sucesso");

// The listener answers on a thread of its own: the call under test blocks this one.
class OuvinteEmLinhaPropria {
public:
    OuvinteEmLinhaPropria(const QString& endereco, OuvinteNotificacoes::Modo modo)
        : conexao_(endereco) {
        ouvinte_ = std::make_unique<OuvinteNotificacoes>(conexao_.Conexao(), modo);
        ouvinte_->AoReceber([this](const NotificacaoRecebida&) {
            // Taken first, so that a waiter between its check and its sleep cannot miss the call.
            { const std::lock_guard trava(mutex_); }
            recebeu_.notify_all();
        });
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
    void Liberar() { ouvinte_->Liberar(); }

    // Whether the server got `quantas` calls before the safety deadline.
    bool EsperarRecebidas(qsizetype quantas) {
        std::unique_lock trava(mutex_);
        return recebeu_.wait_for(trava, PrazoDeSeguranca,
                                 [&] { return ouvinte_->Recebidas().size() >= quantas; });
    }

private:
    std::mutex mutex_;
    std::condition_variable recebeu_;
    teste::ConexaoParticular conexao_;
    QThread linha_;
    std::unique_ptr<OuvinteNotificacoes> ouvinte_;
};

bool Mostrar(const QDBusConnection& barramento, const QString& nome = Nome) {
    bool aceita = false;
    EXPECT_NO_THROW(aceita = plataforma::MostrarNotificacao(barramento, nome, Titulo, Corpo));
    return aceita;
}

// How the last call on `barramento` ended, to tell a refusal apart from a call that gave up.
std::string ErroDaUltimaChamada(const QDBusConnection& barramento) {
    const QDBusError erro = barramento.lastError();
    return (erro.name() + QStringLiteral(": ") + erro.message()).toStdString();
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

    EXPECT_TRUE(Mostrar(cliente_.Conexao()));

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

    ASSERT_TRUE(Mostrar(cliente_.Conexao(), Nome));  // id 1
    ASSERT_TRUE(Mostrar(cliente_.Conexao(), outro)); // id 2
    ASSERT_TRUE(Mostrar(cliente_.Conexao(), Nome));  // replaces 1
    ASSERT_TRUE(Mostrar(cliente_.Conexao(), outro)); // replaces 2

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

TEST_F(NotificacaoNoBarramento, SemServidorOBarramentoRecusaENadaEhMostrado) {
    EXPECT_FALSE(Mostrar(cliente_.Conexao()));
    // The bus answers at once for a name nobody owns: the call ends on that answer, not on its
    // own time limit.
    EXPECT_EQ(cliente_.Conexao().lastError().type(), QDBusError::ServiceUnknown)
        << ErroDaUltimaChamada(cliente_.Conexao());
}

TEST_F(NotificacaoNoBarramento, ServidorQueNuncaRespondeNaoPrendeOLancamento) {
    OuvinteEmLinhaPropria ouvinte(Endereco(), OuvinteNotificacoes::Modo::Reter);

    auto chamada = std::async(std::launch::async, [this] { return Mostrar(cliente_.Conexao()); });
    // The server answers only when the test lets it: a call that waited for it would not return.
    const bool voltouSemResposta = chamada.wait_for(PrazoDeSeguranca) == std::future_status::ready;
    if (!voltouSemResposta && ouvinte.EsperarRecebidas(1))
        ouvinte.Liberar();
    EXPECT_FALSE(chamada.get());
    EXPECT_TRUE(voltouSemResposta) << "the call waited for the hung server";
    EXPECT_EQ(cliente_.Conexao().lastError().type(), QDBusError::NoReply)
        << ErroDaUltimaChamada(cliente_.Conexao());
    EXPECT_TRUE(ouvinte.EsperarRecebidas(1)) << "the call never reached the hung server";
    EXPECT_EQ(ouvinte.Recebidas().size(), 1);
}

class SemBarramento : public testing::TestWithParam<const char*> {};

TEST_P(SemBarramento, NadaEhMostrado) {
    const teste::ConexaoParticular cliente{QString::fromLatin1(GetParam())};
    ASSERT_FALSE(cliente.Conexao().isConnected());

    EXPECT_FALSE(Mostrar(cliente.Conexao()));
}

INSTANTIATE_TEST_SUITE_P(Enderecos, SemBarramento,
                         testing::Values("", "isto não é um endereço",
                                         "unix:path=/nao/existe/barramento",
                                         "tcp:host=127.0.0.1,port=1"));

} // namespace
