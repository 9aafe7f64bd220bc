/*
 * Writes the window's pumping counts as three text lines through QSaveFile inside SemFalhar, so
 * nothing thrown leaves the noexcept function.
 */
#include "app/estatisticas_bombeio.h"

#include "app/sem_falhar.h"
#include "platform/plataforma.h"

#include <QSaveFile>

void GravarEstatisticasBombeio(const TMain::EstatisticasBombeio& estatisticas) noexcept {
    SemFalhar([&] {
        QSaveFile arquivo(plataforma::PastaPrograma() + QStringLiteral("bombeio.txt"));
        if (!arquivo.open(QIODevice::WriteOnly))
            return;
        arquivo.write(QStringLiteral("bombeios %1\nbombeiosOcultos %2\nesperasExposicao %3\n")
                          .arg(estatisticas.bombeios)
                          .arg(estatisticas.bombeiosOcultos)
                          .arg(estatisticas.esperasExposicao)
                          .toUtf8());
        // Only commit replaces the file; a failed open or write leaves any earlier file as it was.
        arquivo.commit();
    });
}
