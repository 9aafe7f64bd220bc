#pragma once

#include <functional>

namespace teste {

// Waits in an event loop until `condicao` holds or `milissegundos` have passed, looking at it on
// each turn of a short timer; events keep flowing meanwhile.
// The time is a safety net that then fails the test: a loaded machine may be slow, never this
// slow. False when the time ran out first.
bool EsperarAte(const std::function<bool()>& condicao, int milissegundos = 60000);

} // namespace teste
