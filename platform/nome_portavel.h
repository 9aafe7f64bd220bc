#pragma once

#include <string_view>

// The rule every system the product runs on puts on one plain file or folder name. Standard
// library only, no Qt and nothing of the project: the one copy that the update logic
// (update/pasta_programa.h) and any platform source share. Plain functions, any thread.

// Why a name cannot be one plain file or folder name, the same on every system the launcher
// runs on.
enum class RecusaNome {
    Nenhuma,            // a safe name
    Vazio,              // empty, "." or ".."
    Caractere,          // a separator, a drive colon, <>"|?* or a control character
    Dispositivo,        // a device name Windows reserves: CON, NUL, COM1 ... with any extension
    PontoOuEspacoFinal, // Windows drops a trailing dot or space, so the name would change there
};

RecusaNome AvaliarNome(std::u16string_view nome);
