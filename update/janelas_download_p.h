#pragma once

#include "update/janela_atualizacao.h"

#include <QString>
#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>

// The two sides of the window while a download thread fetches rows and the user-interface
// thread installs them: the download side only records its progress display, and the
// installation's side shows it on the real window whenever it pumps.

// Thrown from the download side's pump once the run asked the download to stop: it aborts the
// transfer under way and any wait between tries.
class DownloadInterrompido : public std::runtime_error {
public:
    DownloadInterrompido() : std::runtime_error("O download foi interrompido") {}
};

// What the download side changed since the interface thread last took it; nothing for a
// field left alone.
struct MudancasProgresso {
    std::optional<QString> textoDownload;
    std::optional<QString> textoStatus;
    std::optional<qint64> maximo;
    std::optional<qint64> valor;
    std::optional<bool> visivel;
};

// The window the download thread's HTTP client works with: it records the progress display
// under a lock and never pumps. Its counters belong to the download thread alone. Safe to call
// from any thread.
class JanelaDoDownload final : public JanelaAtualizacao {
public:
    void DefinirTextoDownload(const QString& texto) override;
    void DefinirTextoStatus(const QString& texto) override;
    void DefinirMaximoProgresso(qint64 maximo) override;
    qint64 MaximoProgresso() const override;
    void DefinirValorProgresso(qint64 valor) override;
    qint64 ValorProgresso() const override;
    void DefinirProgressoVisivel(bool visivel) override;
    // Paints nothing; throws DownloadInterrompido once Parar was called.
    void Bombear() override;
    // A download asks nothing of the user: nothing is shown, and nothing is accepted.
    void AvisarProblema(const QString&) override {}
    std::optional<QString> PedirSenha(const QString&) override { return std::nullopt; }
    void DefinirCursorOcupado(bool) override {}
    bool Perguntar(const QString&, char, const QList<TMyButtons>&) override { return false; }

    // Whether a download is under way: its display then has the window's labels and bar.
    void DefinirBaixando(bool baixando);
    bool Baixando() const;
    // The changes since the last call, and whether a download is under way, taken together.
    MudancasProgresso Retirar(bool& baixando);
    void Parar() { parar_ = true; }

private:
    mutable std::mutex trava_;
    MudancasProgresso mudancas_;
    qint64 maximo_ = 0;
    qint64 valor_ = 0;
    bool baixando_ = false;
    std::atomic_bool parar_{false};
};

// The real window as the installation sees it while the download side works: pumping first
// shows the download's latest display, and while a download is under way the installation's
// own texts and bar changes are left out, so the labels keep naming the row being fetched.
// Everything else goes to the real window. Used on the user-interface thread.
class JanelaDaInstalacao final : public JanelaAtualizacao {
public:
    JanelaDaInstalacao(JanelaAtualizacao& real, JanelaDoDownload& download)
        : real_(real), download_(download) {}

    void DefinirTextoDownload(const QString& texto) override;
    void DefinirTextoStatus(const QString& texto) override;
    void DefinirMaximoProgresso(qint64 maximo) override;
    qint64 MaximoProgresso() const override { return real_.MaximoProgresso(); }
    void DefinirValorProgresso(qint64 valor) override;
    qint64 ValorProgresso() const override { return real_.ValorProgresso(); }
    void DefinirProgressoVisivel(bool visivel) override;
    void Bombear() override;
    void AvisarProblema(const QString& texto) override { real_.AvisarProblema(texto); }
    std::optional<QString> PedirSenha(const QString& arquivo) override {
        return real_.PedirSenha(arquivo);
    }
    void DefinirCursorOcupado(bool ocupado) override { real_.DefinirCursorOcupado(ocupado); }
    bool Perguntar(const QString& texto, char tipo, const QList<TMyButtons>& botoes) override {
        return real_.Perguntar(texto, tipo, botoes);
    }

    // Puts the download side's changes on the real window, without pumping; true when a
    // download is under way.
    bool Mostrar();

private:
    // Whether the installation may change the display itself: no download under way. Then the
    // download's last changes go first, so that they never land over the installation's.
    bool LivreParaInstalacao() { return !download_.Baixando() && !Mostrar(); }

    JanelaAtualizacao& real_;
    JanelaDoDownload& download_;
};
