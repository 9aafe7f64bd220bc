#pragma once

#include "ui/uMain.h"

// Built only into the test builds of the launcher: the program reads no command line,
// environment or configuration, so what its window's pumping did is told through a file.

// Writes `estatisticas` to "bombeio.txt" in the program folder, one "<name> <count>" a line
// (bombeios, bombeiosOcultos, esperasExposicao). Failures are dropped: the product's run is
// what counts.
void GravarEstatisticasBombeio(const TMain::EstatisticasBombeio& estatisticas) noexcept;
