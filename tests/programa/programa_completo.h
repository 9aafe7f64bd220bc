#pragma once

#include "platform/plataforma.h"
#include "tests/programa/ambiente_programa.h"
#include "tests/support/aplicadas.h"
#include "tests/support/companheiros.h"
#include "tests/support/esperar.h"
#include "tests/support/ouvinte_avulso.h"

#include <QDir>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace teste {

inline const QString kServidor = QStringLiteral("MorvenaServer.exe");
inline const QString kCliente = QStringLiteral("MorvenaClient.exe");

// The X server, the session bus and its notification server are shared by the suite; the
// publisher is emptied and every test gets a program folder of its own.
class ProgramaCompleto : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tela_ = std::make_unique<TelaVirtual>();
        barramento_ = std::make_unique<BarramentoParticular>();
    }
    static void TearDownTestSuite() {
        barramento_.reset();
        tela_.reset();
    }
    void SetUp() override {
        // The process lookup is system-wide: a server stand-in of an earlier test that has not
        // ended yet would make this test's launcher take the server for running.
        ASSERT_TRUE(EsperarAte([] { return !plataforma::ProcessoAtivo(kServidor); }, 30000));
        publicador_.Limpar();
        ouvinte_ = std::make_unique<OuvinteAvulso>(barramento_->Endereco());
    }

    std::unique_ptr<Execucao> Iniciar(const Programa& programa,
                                      const QProcessEnvironment& variaveis = {}) {
        return std::make_unique<Execucao>(programa, *tela_, barramento_->Endereco(), variaveis);
    }
    // One whole launch that asks nothing, with `variaveis` added to its environment.
    void Executar(const Programa& programa, const QProcessEnvironment& variaveis = {}) {
        auto execucao = Iniciar(programa, variaveis);
        ASSERT_TRUE(execucao->Terminar()) << "the launcher did not end by itself";
    }
    // One whole launch whose dialogs are answered with these keys, in order.
    void Executar(const Programa& programa, const QStringList& teclas) {
        auto execucao = Iniciar(programa);
        for (const QString& tecla : teclas)
            execucao->Responder(tecla);
        ASSERT_TRUE(execucao->Terminar()) << "the launcher did not end by itself";
    }

    static QStringList Aplicadas(const Programa& programa) {
        return teste::Aplicadas(programa.Pasta());
    }

    // Each launch starts the server (the stand-in has ended by then) and the client once.
    static void ProdutoIniciado(const Programa& programa, qsizetype lancamentos = 1) {
        // Both are started detached: their starts are written down a moment later.
        EXPECT_TRUE(EsperarAte([&] {
            return programa.Inicios(kCliente) == lancamentos &&
                   programa.Inicios(kServidor) == lancamentos;
        })) << programa.Inicios(kCliente)
            << " client and " << programa.Inicios(kServidor) << " server starts";
        EXPECT_TRUE(EsperarFimDosCompanheiros(programa.Pasta()));
        EXPECT_FALSE(QDir(programa.Pasta() + QStringLiteral("Temp")).exists());
    }

    static inline std::unique_ptr<TelaVirtual> tela_;
    static inline std::unique_ptr<BarramentoParticular> barramento_;
    Publicador publicador_;
    std::unique_ptr<OuvinteAvulso> ouvinte_;
};

} // namespace teste
