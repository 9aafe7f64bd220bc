#pragma once

// A balloon from the launcher's icon in the notification area. Plain C++ and the Win32 API, no
// Qt.

#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace plataforma::win {

// How long a balloon keeps the icon once the shell has shown it, or once the icon was added when
// the shell never says it was shown.
constexpr std::chrono::milliseconds kExibicaoDoBalao{5000};
// The most a balloon keeps the icon, counted from its start, whatever the shell says.
constexpr std::chrono::milliseconds kLimiteDoBalao{15000};

struct LimitesDoBalao {
    std::chrono::milliseconds exibicao = kExibicaoDoBalao;
    std::chrono::milliseconds maximo = kLimiteDoBalao;
};

// The part of `texto` that fits a field of `capacidade` characters with its terminating zero,
// never ending between the two halves of a surrogate pair.
std::wstring_view CortarParaCampo(std::wstring_view texto, std::size_t capacidade);

// Why a balloon's icon went away.
enum class FimDoBalao {
    NaoMostrado, // the icon was never added
    Exibido,     // shown for its time
    Clicado,     // the user clicked the balloon
    Fechado,     // the shell closed it, or the user did, or it timed out
    Limite,      // the upper limit passed
    Substituido, // a later balloon of the same name took its place
};

// One balloon: a worker thread of its own adds an icon with the balloon to the notification area,
// keeps it while the balloon is on screen, then removes it. A later balloon with the same `nome`
// removes an earlier one still shown and then adds its own icon. Each icon has an id of its own
// in the process. The object is used by one thread; it never throws once constructed.
class Balao {
public:
    // The callback message the shell sends the icon's window (NOTIFYICON_VERSION_4 layout:
    // LOWORD(lParam) the event, HIWORD(lParam) the icon's id). Public so that a test can deliver
    // the shell's events itself.
    static constexpr UINT kMensagemDoIcone = WM_APP + 1;

    // Starts the worker and returns at once; `titulo` and `corpo` are cut to the fields' sizes.
    // Throws std::system_error when the thread cannot start.
    Balao(const std::wstring& nome, const std::wstring& titulo, const std::wstring& corpo,
          LimitesDoBalao limites = {});
    // Joins the worker, which may keep the balloon until its limit.
    ~Balao();
    Balao(const Balao&) = delete;
    Balao& operator=(const Balao&) = delete;

    // Waits at most `prazo` for the icon to be added; true when the shell accepted it.
    bool AguardarAceite(std::chrono::milliseconds prazo);
    // Why the icon was not added (UTF-8), once AguardarAceite has answered false; empty before.
    std::string Falha() const;
    // Waits for the balloon's end: the icon removed, its window destroyed, the worker joined.
    void AguardarFim();
    // Why it ended, once AguardarFim has returned.
    FimDoBalao Fim() const;

    // The window that receives the icon's callbacks while the icon is in the area, once
    // AguardarAceite has answered true; null before and after.
    HWND Janela() const;
    // The icon's id, unique in the process.
    UINT Id() const;

    struct Estado;

private:
    std::shared_ptr<Estado> estado_;
    std::thread trabalhador_;
};

} // namespace plataforma::win
