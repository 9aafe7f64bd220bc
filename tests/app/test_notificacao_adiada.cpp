#include "app/notificacao_adiada.h"
#include "tests/app/sequencia_teste.h"
#include "tests/support/barramento_particular.h"
#include "tests/support/servidor_em_linha_propria.h"

#include <QDeadlineTimer>

#include <thread>

namespace {

using teste::ServidorNotificacoes;

// The update's notification, sent by the update step to a desktop that answers only once the
// product's client has started: the launcher must wait for the answer after the product's
// start, never before it (it would then run into the deadline and lose the answer).
class NotificacaoAposOInicio : public teste::SequenciaInicial {
protected:
    // Lets the held answers go once the client has started; false when it never did.
    bool ResponderAposOCliente() {
        if (!ouvinte_.EsperarRecebidas(1))
            return false;
        const QDeadlineTimer prazo(teste::PrazoDeSeguranca);
        while (Inicios(programas_.cliente) == 0) {
            if (prazo.hasExpired())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ouvinte_.Liberar();
        return true;
    }

    const teste::BarramentoParticular barramento_;
    const teste::ConexaoParticular conexao_{barramento_.Endereco()};
    teste::ServidorEmLinhaPropria ouvinte_{barramento_.Endereco(),
                                           ServidorNotificacoes::Modo::Reter};
    NotificacaoAdiada notificacao_{
        [this](const QString& nome, const QString& titulo, const QString& corpo) {
            return plataforma::EnviarNotificacao(conexao_.Conexao(), nome, titulo, corpo,
                                                 teste::PrazoDeSeguranca);
        }};
};

TEST_F(NotificacaoAposOInicio, EhAguardadaSoDepoisQueOProdutoIniciou) {
    bool respondeu = false;
    std::thread desktop([&] { respondeu = ResponderAposOCliente(); });
    bool aceita = false;

    Executar(PassoQueMarca([&] {
                 notificacao_.Notificador()(QStringLiteral("MorvenaNotification"),
                                            QStringLiteral("Transferências completadas"),
                                            QStringLiteral("Todos os arquivos foram instalados "
                                                           "com sucesso"));
             }),
             {}, [&] { aceita = notificacao_.Concluir(); });
    desktop.join();

    EXPECT_TRUE(respondeu) << "the client was never started";
    EXPECT_TRUE(aceita) << "the answer was waited for before the product's start";
    EXPECT_EQ(ouvinte_.Recebidas().size(), 1);
    EXPECT_EQ(Inicios(programas_.servidor), 1);
    EXPECT_TRUE(terminou_);
}

// Nothing sent, or a failed update step: the sequence still ends, and with nothing to wait for
// the conclusion answers at once.
TEST_F(NotificacaoAposOInicio, SemNadaEnviadoNaoHaNadaAAguardar) {
    bool aceita = false;
    Executar(PassoQueMarca([] { throw std::runtime_error("banco de dados inacessível"); }), {},
             [&] { aceita = notificacao_.Concluir(); });
    EXPECT_TRUE(aceita);
    EXPECT_TRUE(ouvinte_.Recebidas().isEmpty());
    EXPECT_TRUE(terminou_);
}

} // namespace
