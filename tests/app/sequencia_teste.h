#pragma once

#include "app/sequencia_inicial.h"
#include "tests/support/companheiros.h"
#include "tests/support/esperar.h"
#include "tests/support/janela_falsa.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace teste {

// The fake window, whose pump can also run the test's code (to act while the sequence waits)
// and whose every call can fail.
class JanelaDaSequencia : public JanelaFalsa {
public:
    std::function<void()> aoBombear;
    bool falhar = false;

    void DefinirTextoDownload(const QString& texto) override {
        JanelaFalsa::DefinirTextoDownload(texto);
        Falhar();
    }
    void Bombear() override {
        JanelaFalsa::Bombear();
        if (aoBombear)
            aoBombear();
        Falhar();
    }

private:
    void Falhar() const {
        if (falhar)
            throw std::runtime_error("janela indisponível");
    }
};

// Companion names no other test, launcher or user of this machine runs: the sequence looks
// for the server among every process of the machine, so the product's own names would make
// the answer depend on whatever else runs at the same time.
inline ProgramasDoProduto ProgramasUnicos() {
    const QString marca = QStringLiteral("%1-%2")
                              .arg(QCoreApplication::applicationPid())
                              .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    return {QStringLiteral("Servidor-") + marca + QStringLiteral(".exe"),
            QStringLiteral("Cliente-") + marca + QStringLiteral(".exe")};
}

// True when the sequence has asked the event loop to end: a loop started now ends at once with
// 0, and not with 99 from the safety timer. Must run before anything else processes events,
// which would drop the queued request.
inline bool TerminoPedido() {
    QTimer seguranca;
    seguranca.setSingleShot(true);
    QObject::connect(&seguranca, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    seguranca.start(20000);
    return QCoreApplication::exec() == 0;
}

// A program folder with the two stand-in companions in it, under names of this test's own.
class SequenciaInicial : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temporaria_.isValid());
        pasta_ = temporaria_.path() + QLatin1Char('/');
        ASSERT_TRUE(InstalarCompanheiro(pasta_, programas_.servidor));
        ASSERT_TRUE(InstalarCompanheiro(pasta_, programas_.cliente));
    }
    void TearDown() override { EncerrarCompanheiros(); }

    void IniciarServidorAntes() {
        servidor_.start(pasta_ + programas_.servidor,
                        {QStringLiteral("--aguardar"), QStringLiteral("60")});
        ASSERT_TRUE(servidor_.waitForStarted());
        ASSERT_TRUE(EsperarAte([&] { return Inicios(programas_.servidor) == 1; }));
    }

    // Runs the sequence as the launcher would, then ends the server started before it and
    // waits until every companion has exited, so that every start is counted.
    void Executar(const PassoAtualizacao& passo,
                  const LocalizadorPasta& localizar = LocalizadorPasta(),
                  const Conclusao& concluir = Conclusao()) {
        const LocalizadorPasta pasta = localizar ? localizar : [this] { return pasta_; };
        ExecutarSequenciaInicial(janela_, pasta, passo, programas_, concluir);
        terminou_ = TerminoPedido();
        EncerrarCompanheiros();
    }

    void EncerrarCompanheiros() {
        if (servidor_.state() != QProcess::NotRunning) {
            servidor_.kill();
            servidor_.waitForFinished();
        }
        EXPECT_TRUE(EsperarFimDosCompanheiros(pasta_)) << "a companion is still running";
    }

    qsizetype Inicios(const QString& programa) const { return ContarInicios(pasta_, programa); }

    // The update step every test gives the sequence: it leaves a mark in the window's record.
    PassoAtualizacao PassoQueMarca(const std::function<void()>& depois = {}) {
        return [this, depois](const QString& pasta) {
            EXPECT_EQ(pasta, pasta_);
            janela_.registro << QStringLiteral("passo");
            if (depois)
                depois();
        };
    }

    QTemporaryDir temporaria_;
    QString pasta_;
    const ProgramasDoProduto programas_ = ProgramasUnicos();
    JanelaDaSequencia janela_;
    QProcess servidor_;
    bool terminou_ = false;
};

} // namespace teste
