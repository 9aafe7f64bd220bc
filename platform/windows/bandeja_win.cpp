#include "platform/windows/bandeja_win.h"

#include "platform/windows/texto_win.h"

#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace plataforma::win {

using std::chrono::steady_clock;

// What the worker and the owner share: the answer of the shell and the end, under the mutex.
struct Balao::Estado {
    Estado(UINT id, std::wstring titulo, std::wstring corpo, LimitesDoBalao limites)
        : id(id), titulo(std::move(titulo)), corpo(std::move(corpo)), limites(limites) {}

    const UINT id;
    const std::wstring titulo;
    const std::wstring corpo;
    const LimitesDoBalao limites;
    const steady_clock::time_point inicio = steady_clock::now();
    // The earlier balloon of the same name, which must be gone before this one's icon is added;
    // the worker's alone once it runs.
    std::shared_ptr<Estado> anterior;

    mutable std::mutex mutex;
    std::condition_variable mudou;
    std::optional<bool> aceito;
    std::string falha;
    std::optional<FimDoBalao> fim;
    HWND janela = nullptr;
    bool substituido = false;

    void Substituir();
    // False when a later balloon has already taken this one's place.
    bool Publicar(HWND novaJanela);
    void Responder(bool aceitoAgora, std::string motivo = {});
    void Terminar(FimDoBalao comoTerminou);
    void AguardarTermino(std::chrono::milliseconds prazo);
};

namespace {

// Posted to the icon's window by a later balloon of the same name.
constexpr UINT kMensagemSubstituir = WM_APP + 2;
// An earlier balloon told to go answers at once; this only bounds a worker that hangs.
constexpr std::chrono::milliseconds kEsperaPeloAnterior{2000};
// The notification area may not be there yet when the launcher starts with the session: the
// shell makes it a moment after it starts. An icon refused is added again for this long.
constexpr std::chrono::milliseconds kEsperaPelaArea{1000};
constexpr std::chrono::milliseconds kPassoDaEsperaPelaArea{50};
constexpr wchar_t kClasseDaJanela[] = L"MorvenaBandejaBalao";

// What the icon's window procedure changes while the worker pumps its messages.
struct Execucao {
    UINT id = 0;
    bool versao4 = false;
    std::chrono::milliseconds exibicao{};
    steady_clock::time_point limite;
    steady_clock::time_point fimDaExibicao;
    bool mostrado = false;
    std::optional<FimDoBalao> fim;
};

std::optional<UINT> EventoDoIcone(const Execucao& execucao, WPARAM w, LPARAM l) {
    // Without version 4 the shell sends the id in wParam and the event alone in lParam.
    const UINT id = execucao.versao4 ? HIWORD(l) : static_cast<UINT>(w);
    if (id != execucao.id)
        return std::nullopt;
    return LOWORD(l);
}

void ReceberEvento(Execucao& execucao, UINT evento) {
    switch (evento) {
    case NIN_BALLOONSHOW:
        if (!execucao.mostrado)
            execucao.fimDaExibicao = steady_clock::now() + execucao.exibicao;
        execucao.mostrado = true;
        break;
    case NIN_BALLOONUSERCLICK:
        execucao.fim = FimDoBalao::Clicado;
        break;
    case NIN_BALLOONTIMEOUT:
    case NIN_BALLOONHIDE:
        execucao.fim = FimDoBalao::Fechado;
        break;
    default:
        break;
    }
}

LRESULT CALLBACK ProcedimentoDaJanela(HWND janela, UINT mensagem, WPARAM w, LPARAM l) {
    if (mensagem == WM_NCCREATE) {
        const auto* criacao = reinterpret_cast<const CREATESTRUCTW*>(l);
        ::SetWindowLongPtrW(janela, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(criacao->lpCreateParams));
    }
    auto* execucao = reinterpret_cast<Execucao*>(::GetWindowLongPtrW(janela, GWLP_USERDATA));
    if (execucao != nullptr && mensagem == Balao::kMensagemDoIcone) {
        if (const std::optional<UINT> evento = EventoDoIcone(*execucao, w, l))
            ReceberEvento(*execucao, *evento);
        return 0;
    }
    if (execucao != nullptr && mensagem == kMensagemSubstituir) {
        execucao->fim = FimDoBalao::Substituido;
        return 0;
    }
    return ::DefWindowProcW(janela, mensagem, w, l);
}

void RegistrarClasse() {
    static const DWORD erro = [] {
        WNDCLASSEXW classe{};
        classe.cbSize = sizeof classe;
        classe.lpfnWndProc = ProcedimentoDaJanela;
        classe.hInstance = ::GetModuleHandleW(nullptr);
        classe.lpszClassName = kClasseDaJanela;
        return ::RegisterClassExW(&classe) != 0 ? DWORD{0} : ::GetLastError();
    }();
    if (erro != 0)
        throw ErroDoSistema(erro, "registrar a classe de janela", kClasseDaJanela);
}

struct DestruirJanela {
    void operator()(HWND janela) const { ::DestroyWindow(janela); }
};
using JanelaDoIcone = std::unique_ptr<HWND__, DestruirJanela>;

// A message-only window: it is never shown, and the shell needs nothing more to call back.
JanelaDoIcone CriarJanela(Execucao& execucao) {
    RegistrarClasse();
    HWND janela = ::CreateWindowExW(0, kClasseDaJanela, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    ::GetModuleHandleW(nullptr), &execucao);
    if (janela == nullptr)
        throw ErroDoUltimo("criar a janela", kClasseDaJanela);
    return JanelaDoIcone(janela);
}

// The program's own small icon, or the system's application icon when the program has none.
class IconeDoPrograma {
public:
    IconeDoPrograma() {
        std::vector<wchar_t> caminho(32768);
        const DWORD tamanho =
            ::GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
        if (tamanho > 0 && tamanho < caminho.size())
            ::ExtractIconExW(caminho.data(), 0, nullptr, &proprio_, 1);
    }
    ~IconeDoPrograma() {
        if (proprio_ != nullptr)
            ::DestroyIcon(proprio_);
    }
    IconeDoPrograma(const IconeDoPrograma&) = delete;
    IconeDoPrograma& operator=(const IconeDoPrograma&) = delete;

    HICON Obter() const {
        return proprio_ != nullptr ? proprio_ : ::LoadIconW(nullptr, IDI_APPLICATION);
    }

private:
    HICON proprio_ = nullptr;
};

template <std::size_t N> void Copiar(wchar_t (&campo)[N], std::wstring_view texto) {
    const std::wstring_view cabe = CortarParaCampo(texto, N);
    std::copy(cabe.begin(), cabe.end(), campo);
    campo[cabe.size()] = L'\0';
}

NOTIFYICONDATAW DadosDoIcone(const Balao::Estado& estado, HWND janela, HICON icone) {
    NOTIFYICONDATAW dados{};
    dados.cbSize = sizeof dados;
    dados.hWnd = janela;
    dados.uID = estado.id;
    dados.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP | NIF_INFO;
    dados.uCallbackMessage = Balao::kMensagemDoIcone;
    dados.hIcon = icone;
    Copiar(dados.szTip, estado.titulo);
    Copiar(dados.szInfoTitle, estado.titulo);
    Copiar(dados.szInfo, estado.corpo);
    dados.dwInfoFlags = NIIF_INFO;
    return dados;
}

std::string MotivoDaRecusa(DWORD codigo) {
    // The shell often fails without a code when there is no notification area at all.
    return "Falha ao adicionar o ícone à área de notificação: " +
           (codigo != 0 ? MensagemDoSistema(codigo) : std::string("sem área de notificação"));
}

// Removes the icon from the area when the balloon ends, however it ends.
class IconeNaArea {
public:
    explicit IconeNaArea(const NOTIFYICONDATAW& dados) : dados_(dados) {}
    ~IconeNaArea() { ::Shell_NotifyIconW(NIM_DELETE, &dados_); }
    IconeNaArea(const IconeNaArea&) = delete;
    IconeNaArea& operator=(const IconeNaArea&) = delete;

private:
    NOTIFYICONDATAW dados_;
};

// Withdraws the window from the shared state before it is destroyed, so that no later balloon
// posts to a handle that may be reused.
class JanelaPublicada {
public:
    explicit JanelaPublicada(Balao::Estado& estado) : estado_(estado) {}
    ~JanelaPublicada() { estado_.Publicar(nullptr); }
    JanelaPublicada(const JanelaPublicada&) = delete;
    JanelaPublicada& operator=(const JanelaPublicada&) = delete;

private:
    Balao::Estado& estado_;
};

FimDoBalao Bombear(Execucao& execucao) {
    while (!execucao.fim) {
        const steady_clock::time_point agora = steady_clock::now();
        if (agora >= execucao.limite)
            return FimDoBalao::Limite;
        if (agora >= execucao.fimDaExibicao)
            return FimDoBalao::Exibido;
        const auto espera = std::chrono::ceil<std::chrono::milliseconds>(
            std::min(execucao.limite, execucao.fimDaExibicao) - agora);
        ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(espera.count()), QS_ALLINPUT,
                                      MWMO_INPUTAVAILABLE);
        MSG mensagem;
        while (!execucao.fim && ::PeekMessageW(&mensagem, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&mensagem);
            ::DispatchMessageW(&mensagem);
        }
    }
    return *execucao.fim;
}

// NIM_ADD, tried again until `prazo` while the area refuses it; GetLastError() tells the last
// refusal's reason.
bool AdicionarIcone(NOTIFYICONDATAW& dados, std::chrono::steady_clock::time_point prazo) {
    for (;;) {
        ::SetLastError(0);
        if (::Shell_NotifyIconW(NIM_ADD, &dados))
            return true;
        const DWORD erro = ::GetLastError();
        if (std::chrono::steady_clock::now() >= prazo)
            return false;
        ::Sleep(static_cast<DWORD>(kPassoDaEsperaPelaArea.count()));
        ::SetLastError(erro);
    }
}

FimDoBalao Mostrar(Balao::Estado& estado) {
    if (estado.anterior) {
        estado.anterior->AguardarTermino(kEsperaPeloAnterior);
        estado.anterior.reset();
    }
    Execucao execucao;
    execucao.id = estado.id;
    execucao.exibicao = estado.limites.exibicao;
    execucao.limite = estado.inicio + estado.limites.maximo;
    const JanelaDoIcone janela = CriarJanela(execucao);
    const JanelaPublicada publicada(estado);
    if (!estado.Publicar(janela.get())) {
        estado.Responder(false, "Substituída por outra notificação de mesmo nome");
        return FimDoBalao::Substituido;
    }
    const IconeDoPrograma icone;
    NOTIFYICONDATAW dados = DadosDoIcone(estado, janela.get(), icone.Obter());
    if (!AdicionarIcone(dados, estado.inicio + kEsperaPelaArea)) {
        estado.Responder(false, MotivoDaRecusa(::GetLastError()));
        return FimDoBalao::NaoMostrado;
    }
    const IconeNaArea naArea(dados);
    dados.uVersion = NOTIFYICON_VERSION_4;
    execucao.versao4 = ::Shell_NotifyIconW(NIM_SETVERSION, &dados) != FALSE;
    execucao.fimDaExibicao = steady_clock::now() + execucao.exibicao;
    estado.Responder(true);
    return Bombear(execucao);
}

void Trabalhar(const std::shared_ptr<Balao::Estado>& estado) noexcept {
    FimDoBalao fim = FimDoBalao::NaoMostrado;
    try {
        fim = Mostrar(*estado);
    } catch (const std::exception& erro) {
        estado->Responder(false, erro.what());
    } catch (...) {
        estado->Responder(false, "Falha desconhecida ao mostrar a notificação");
    }
    estado->Terminar(fim);
}

UINT NovoId() {
    // The version 4 callback carries the id in 16 bits.
    static std::atomic<UINT> contador{0};
    return contador.fetch_add(1) % 0xFFFF + 1;
}

// The latest balloon of each name, so that a later one replaces it.
std::shared_ptr<Balao::Estado> RegistrarNome(const std::wstring& nome,
                                             const std::shared_ptr<Balao::Estado>& novo) {
    static std::mutex mutex;
    static std::map<std::wstring, std::weak_ptr<Balao::Estado>> porNome;
    const std::lock_guard trava(mutex);
    std::weak_ptr<Balao::Estado>& vaga = porNome[nome];
    std::shared_ptr<Balao::Estado> anterior = vaga.lock();
    vaga = novo;
    if (anterior)
        anterior->Substituir();
    return anterior;
}

} // namespace

std::wstring_view CortarParaCampo(std::wstring_view texto, std::size_t capacidade) {
    if (capacidade == 0)
        return {};
    if (texto.size() < capacidade)
        return texto;
    std::wstring_view cabe = texto.substr(0, capacidade - 1);
    if (!cabe.empty() && IS_HIGH_SURROGATE(cabe.back()))
        cabe.remove_suffix(1);
    return cabe;
}

void Balao::Estado::Substituir() {
    const std::lock_guard trava(mutex);
    substituido = true;
    if (janela != nullptr)
        ::PostMessageW(janela, kMensagemSubstituir, 0, 0);
}

bool Balao::Estado::Publicar(HWND novaJanela) {
    const std::lock_guard trava(mutex);
    janela = novaJanela;
    return !substituido;
}

void Balao::Estado::Responder(bool aceitoAgora, std::string motivo) {
    {
        const std::lock_guard trava(mutex);
        if (aceito)
            return;
        aceito = aceitoAgora;
        falha = std::move(motivo);
    }
    mudou.notify_all();
}

void Balao::Estado::Terminar(FimDoBalao comoTerminou) {
    {
        const std::lock_guard trava(mutex);
        fim = comoTerminou;
        janela = nullptr;
    }
    mudou.notify_all();
}

void Balao::Estado::AguardarTermino(std::chrono::milliseconds prazo) {
    std::unique_lock trava(mutex);
    mudou.wait_for(trava, prazo, [this] { return fim.has_value(); });
}

Balao::Balao(const std::wstring& nome, const std::wstring& titulo, const std::wstring& corpo,
             LimitesDoBalao limites)
    : estado_(std::make_shared<Estado>(NovoId(), titulo, corpo, limites)) {
    estado_->anterior = RegistrarNome(nome, estado_);
    trabalhador_ = std::thread(Trabalhar, estado_);
}

Balao::~Balao() {
    AguardarFim();
}

bool Balao::AguardarAceite(std::chrono::milliseconds prazo) {
    std::unique_lock trava(estado_->mutex);
    estado_->mudou.wait_for(trava, prazo, [this] { return estado_->aceito.has_value(); });
    return estado_->aceito.value_or(false);
}

std::string Balao::Falha() const {
    const std::lock_guard trava(estado_->mutex);
    return estado_->aceito == false ? estado_->falha : std::string();
}

void Balao::AguardarFim() {
    if (trabalhador_.joinable())
        trabalhador_.join();
}

FimDoBalao Balao::Fim() const {
    const std::lock_guard trava(estado_->mutex);
    return estado_->fim.value_or(FimDoBalao::NaoMostrado);
}

HWND Balao::Janela() const {
    const std::lock_guard trava(estado_->mutex);
    return estado_->janela;
}

UINT Balao::Id() const {
    return estado_->id;
}

} // namespace plataforma::win
