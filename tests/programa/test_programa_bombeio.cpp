#include "tests/programa/programa_completo.h"
#include "tests/support/arquivos.h"

#include <gtest/gtest.h>

namespace {

using namespace teste;

// A window the desktop has taken off the screen (another virtual desktop, a locked screen,
// minimised) gets no exposure until the user looks again: the update must not wait for it.
// The window is unmapped as soon as it appears, so the whole update runs while it is hidden;
// the question keeps the downloads until then.
TEST_F(ProgramaCompleto, JanelaOcultaNuncaPrendeAAtualizacao) {
    publicador_.Publicar("Grande", "1", "Grande.bin", "v1");
    publicador_.Publicar("Leiame", "1", "Leiame.txt", "leia-me");
    Programa programa(QStringLiteral(LAUNCHER_BOMBEIO));
    Executar(programa);
    const QByteArray grande = DadosDeExemplo(6 * 1024 * 1024, 4);
    publicador_.Publicar("Grande", "2", "Grande.bin", grande);
    publicador_.Publicar("Leiame", "2", "Leiame.txt", "leia-me de novo");

    auto execucao = Iniciar(programa);
    execucao->OcultarJanelaPrincipal();
    execucao->Responder(QStringLiteral("Return"));
    ASSERT_TRUE(execucao->Terminar()) << "the launcher did not end by itself";

    EXPECT_TRUE(programa.Arquivo("Grande.bin") == grande);
    EXPECT_EQ(programa.Arquivo("Leiame.txt"), "leia-me de novo");
    EXPECT_EQ(Aplicadas(programa), QStringList({"Grande=2", "Leiame=2"}));
    EXPECT_EQ(ouvinte_->Notificacoes().size(), 2);
    ProdutoIniciado(programa, 2);
    const QMap<QString, qint64> bombeio = programa.EstatisticasBombeio();
    ASSERT_TRUE(bombeio.contains("bombeios")) << "the launcher wrote no pump statistics";
    // Inflating the large file alone pumps once a MiB, all while hidden; the only wait allowed
    // is the one bounded wait before the first text.
    EXPECT_GE(bombeio.value("bombeiosOcultos"), 6) << bombeio.value("bombeios") << " pumps";
    EXPECT_LE(bombeio.value("esperasExposicao"), 1);
}

} // namespace
