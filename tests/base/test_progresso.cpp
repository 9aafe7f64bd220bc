#include "base/progresso.h"

#include "tests/support/capturar.h"

#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

// The progress of long operations: called on the caller's thread while a blocking step runs
// elsewhere, so that a window there stays alive.

namespace {

// Only a wait for an event that never comes runs into this, and then the test fails.
constexpr int kPrazoSegurancaMs = 60000;

// ExecutarComProgresso: the work only finishes once the progress has been called three times,
// which a caller that waited for the work before calling it would never do.
TEST(ExecutarComProgresso, ChamaOProgressoAquiEnquantoAObraRodaEmOutraLinha) {
    const std::thread::id aqui = std::this_thread::get_id();
    std::atomic<int> chamadas = 0;
    bool sempreAqui = true;
    std::thread::id daObra;
    bool obraViuChamadas = false;

    base::ExecutarComProgresso(
        [&] {
            daObra = std::this_thread::get_id();
            const QDeadlineTimer prazo(kPrazoSegurancaMs);
            while (chamadas < 3 && !prazo.hasExpired())
                std::this_thread::yield();
            obraViuChamadas = chamadas >= 3;
        },
        [&] {
            sempreAqui = sempreAqui && std::this_thread::get_id() == aqui;
            ++chamadas;
        });

    EXPECT_TRUE(obraViuChamadas) << "the progress was not called while the work ran";
    EXPECT_TRUE(sempreAqui) << "the progress ran on another thread";
    EXPECT_NE(daObra, aqui);
}

TEST(ExecutarComProgresso, SemProgressoAObraRodaAqui) {
    std::thread::id daObra;
    base::ExecutarComProgresso([&] { daObra = std::this_thread::get_id(); }, {});
    EXPECT_EQ(daObra, std::this_thread::get_id());
}

// The work cannot be stopped half-way: its own failure comes first, and a failing progress is
// thrown only once the work is over.
TEST(ExecutarComProgresso, FalhasSaoLancadasDepoisQueAObraTerminou) {
    const auto falhaDaObra = teste::Capturar<std::runtime_error>([] {
        base::ExecutarComProgresso([] { throw std::runtime_error("obra"); },
                                   [] { throw std::logic_error("progresso"); });
    });
    ASSERT_TRUE(falhaDaObra);
    EXPECT_STREQ(falhaDaObra->what(), "obra");

    std::atomic<bool> progressoFalhou = false;
    bool obraTerminou = false;
    const auto falhaDoProgresso = teste::Capturar<std::logic_error>([&] {
        base::ExecutarComProgresso(
            [&] {
                const QDeadlineTimer prazo(kPrazoSegurancaMs);
                while (!progressoFalhou && !prazo.hasExpired())
                    std::this_thread::yield();
                obraTerminou = true;
            },
            [&] {
                progressoFalhou = true;
                throw std::logic_error("progresso");
            });
    });
    ASSERT_TRUE(falhaDoProgresso);
    EXPECT_TRUE(obraTerminou);
}

} // namespace
