/*
 * Sends notifications with EnviarNotificacao over a private D-Bus daemon started once for the
 * whole suite. In each test a notification server on that bus either answers at once or holds each
 * answer until the test releases it. The checks read what the server received and what
 * NotificacaoEnviada's Aguardar and Falha report. Those outcomes are tested when no server owns
 * the name, when the server never answers, and when the address reaches no bus. Enviar starts the
 * call and Aguardar collects its outcome later, which the held-answer tests rely on.
 */
#include "platform/notificacao.h"
#include "tests/support/barramento_particular.h"
#include "tests/support/conexao_particular.h"
#include "tests/support/servidor_em_linha_propria.h"

#include <QDBusError>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

namespace {

using namespace std::chrono_literals;
using teste::NotificacaoRecebida;
using teste::PrazoDeSeguranca;
using teste::ServidorEmLinhaPropria;
using teste::ServidorNotificacoes;

// Used both as the stacking tag the hints carry and as the key that decides which earlier
// notification a new one replaces.
const QString Nome = QStringLiteral("MorvenaNotification");
const QString Titulo = QStringLiteral("Transferências completadas");
const QString Corpo = QStringLiteral("Todos os arquivos foram instalados com sucesso");

// Only the name and the time limit vary between tests; by default the limit is the program's own
// kPrazoNotificacao.
plataforma::NotificacaoEnviada
Enviar(const QDBusConnection& barramento, const QString& nome = Nome,
       std::chrono::milliseconds prazo = plataforma::kPrazoNotificacao) {
    return plataforma::EnviarNotificacao(barramento, nome, Titulo, Corpo, prazo);
}

// Sends and waits in one step, for tests that only need to know whether the notification was
// accepted.
bool Mostrar(const QDBusConnection& barramento, const QString& nome = Nome) {
    return Enviar(barramento, nome).Aguardar();
}

std::string Texto(const QString& texto) {
    return texto.toStdString();
}

class NotificacaoNoBarramento : public testing::Test {
protected:
    // One daemon serves the whole suite; each test makes its own client connection and its own
    // server.
    static void SetUpTestSuite() { barramento_ = std::make_unique<teste::BarramentoParticular>(); }
    static void TearDownTestSuite() { barramento_.reset(); }

    // Empty when the daemon did not start: every test then fails on its own checks.
    static QString Endereco() { return barramento_ ? barramento_->Endereco() : QString(); }

    // Built from Endereco before each test body, so with no daemon the client gets an empty
    // address.
    teste::ConexaoParticular cliente_{Endereco()};

private:
    static inline std::unique_ptr<teste::BarramentoParticular> barramento_;
};

TEST_F(NotificacaoNoBarramento, TituloECorpoChegamComDuracaoESomPadrao) {
    const ServidorEmLinhaPropria ouvinte(Endereco(), ServidorNotificacoes::Modo::Responder);

    EXPECT_TRUE(Mostrar(cliente_.Conexao()));

    const QList<NotificacaoRecebida> recebidas = ouvinte.Recebidas();
    ASSERT_EQ(recebidas.size(), 1);
    const NotificacaoRecebida& recebida = recebidas.constFirst();
    EXPECT_EQ(recebida.aplicativo, QStringLiteral("Morvena"));
    // 0: the first notification of a name replaces nothing.
    EXPECT_EQ(recebida.substitui, 0U);
    EXPECT_EQ(recebida.icone, QString());
    EXPECT_EQ(recebida.titulo, Titulo);
    EXPECT_EQ(recebida.corpo, Corpo);
    EXPECT_TRUE(recebida.acoes.isEmpty());
    // -1 leaves the duration to the notification server.
    EXPECT_EQ(recebida.expiracao, -1);
    // Only the stacking tags: a sound or urgency hint would override the desktop's default.
    const QVariantMap dicas{{QStringLiteral("x-canonical-private-synchronous"), Nome},
                            {QStringLiteral("x-dunst-stack-tag"), Nome}};
    EXPECT_EQ(recebida.dicas, dicas);
}

TEST_F(NotificacaoNoBarramento, MesmoNomeSubstituiAAnteriorEOutroNomeNao) {
    const ServidorEmLinhaPropria ouvinte(Endereco(), ServidorNotificacoes::Modo::Responder);
    const QString outro = QStringLiteral("OutraNotificacao");

    ASSERT_TRUE(Mostrar(cliente_.Conexao(), Nome));  // id 1
    ASSERT_TRUE(Mostrar(cliente_.Conexao(), outro)); // id 2
    ASSERT_TRUE(Mostrar(cliente_.Conexao(), Nome));  // replaces 1
    ASSERT_TRUE(Mostrar(cliente_.Conexao(), outro)); // replaces 2

    const QList<NotificacaoRecebida> recebidas = ouvinte.Recebidas();
    ASSERT_EQ(recebidas.size(), 4);
    // The server numbers notifications from 1 in arrival order, so the third call, with the
    // first's name, replaces 1 and the fourth replaces 2.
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
    plataforma::NotificacaoEnviada enviada = Enviar(cliente_.Conexao());
    EXPECT_FALSE(enviada.Aguardar());
    // The bus answers at once for a name nobody owns: the call ends on that answer, not on its
    // own time limit.
    EXPECT_TRUE(enviada.Falha().startsWith(QDBusError::errorString(QDBusError::ServiceUnknown)))
        << Texto(enviada.Falha());
}

TEST_F(NotificacaoNoBarramento, ServidorQueNuncaRespondeNaoPrendeOLancamento) {
    ServidorEmLinhaPropria ouvinte(Endereco(), ServidorNotificacoes::Modo::Reter);

    // Runs on another thread, so the test thread can still release the server if the wait does not
    // end by itself.
    auto chamada = std::async(std::launch::async, [this] {
        plataforma::NotificacaoEnviada enviada = Enviar(cliente_.Conexao());
        const bool aceita = enviada.Aguardar();
        return std::pair(aceita, enviada.Falha());
    });
    // The server answers only when the test lets it: a wait without a deadline would not end.
    const bool voltouSemResposta = chamada.wait_for(PrazoDeSeguranca) == std::future_status::ready;
    // The server is released only when the call is stuck, which lets the call end and keeps the
    // test from hanging; the failure then shows in the checks below.
    if (!voltouSemResposta && ouvinte.EsperarRecebidas(1))
        ouvinte.Liberar();
    const auto [aceita, falha] = chamada.get();
    EXPECT_FALSE(aceita);
    EXPECT_TRUE(voltouSemResposta) << "the wait had no deadline";
    // A failure text that starts with the NoReply message shows the call ended on its own time
    // limit.
    EXPECT_TRUE(falha.startsWith(QDBusError::errorString(QDBusError::NoReply))) << Texto(falha);
    EXPECT_TRUE(ouvinte.EsperarRecebidas(1)) << "the call never reached the hung server";
    EXPECT_EQ(ouvinte.Recebidas().size(), 1);
}

// The server holds each answer until the sending has returned: a sending that waited for the
// answer would run into the deadline and lose it. The answer waited for afterwards is the one
// a later notification of the same name replaces.
TEST_F(NotificacaoNoBarramento, EnviarNaoEsperaARespostaQueAguardarRecebeDepois) {
    ServidorEmLinhaPropria ouvinte(Endereco(), ServidorNotificacoes::Modo::Reter);

    for (qsizetype enviadas = 1; enviadas <= 2; ++enviadas) {
        SCOPED_TRACE(enviadas);
        // PrazoDeSeguranca as the limit, so the held answer, released only after Enviar has
        // returned, still arrives within it.
        plataforma::NotificacaoEnviada enviada = Enviar(cliente_.Conexao(), Nome, PrazoDeSeguranca);
        ASSERT_TRUE(ouvinte.EsperarRecebidas(enviadas));
        ouvinte.Liberar();
        EXPECT_TRUE(enviada.Aguardar()) << Texto(enviada.Falha());
    }

    const QList<NotificacaoRecebida> recebidas = ouvinte.Recebidas();
    ASSERT_EQ(recebidas.size(), 2);
    EXPECT_EQ(recebidas[0].substitui, 0U);
    // The second sending replaces the id carried by the first one's answer.
    EXPECT_EQ(recebidas[1].substitui, 1U);
}

class SemBarramento : public testing::TestWithParam<const char*> {};

TEST_P(SemBarramento, NadaEhMostrado) {
    // Each address below must leave the connection unconnected, and Mostrar must then report
    // false.
    const teste::ConexaoParticular cliente{QString::fromLatin1(GetParam())};
    ASSERT_FALSE(cliente.Conexao().isConnected());

    EXPECT_FALSE(Mostrar(cliente.Conexao()));
}

// An empty string, a malformed address, a socket path that does not exist and a TCP port on the
// loopback address.
INSTANTIATE_TEST_SUITE_P(Enderecos, SemBarramento,
                         testing::Values("", "isto não é um endereço",
                                         "unix:path=/nao/existe/barramento",
                                         "tcp:host=127.0.0.1,port=1"));

} // namespace
