/*
 * Carries the progress display across threads. The download thread's window stores each change
 * under its lock as a pending field. On the user-interface thread, the installation's window takes
 * all pending changes in one locked swap and replays them onto the real window when it pumps, and
 * also before it changes the display itself. While a download is under way, the installation's own
 * display calls are dropped, so the labels and bar show only the download's values. The download
 * side keeps its own clamped maximum and value, so reads from its thread are answered without
 * touching the real window.
 */
#include "update/janelas_download_p.h"

#include <algorithm>

void JanelaDoDownload::DefinirTextoDownload(const QString& texto) {
    const std::lock_guard trava(trava_);
    mudancas_.textoDownload = texto;
}

void JanelaDoDownload::DefinirTextoStatus(const QString& texto) {
    const std::lock_guard trava(trava_);
    mudancas_.textoStatus = texto;
}

void JanelaDoDownload::DefinirMaximoProgresso(qint64 maximo) {
    const std::lock_guard trava(trava_);
    // A negative maximum becomes 0, and the stored value is pulled back into the new range. For
    // example, lowering the maximum from 100 to 40 while the value is 70 leaves ValorProgresso at
    // 40.
    maximo_ = std::max<qint64>(maximo, 0);
    valor_ = std::clamp<qint64>(valor_, 0, maximo_);
    mudancas_.maximo = maximo_;
}

qint64 JanelaDoDownload::MaximoProgresso() const {
    const std::lock_guard trava(trava_);
    return maximo_;
}

void JanelaDoDownload::DefinirValorProgresso(qint64 valor) {
    const std::lock_guard trava(trava_);
    valor_ = std::clamp<qint64>(valor, 0, maximo_);
    // The real bar keeps its own bounds: it is handed what the client asked for.
    mudancas_.valor = valor;
}

qint64 JanelaDoDownload::ValorProgresso() const {
    const std::lock_guard trava(trava_);
    return valor_;
}

void JanelaDoDownload::DefinirProgressoVisivel(bool visivel) {
    const std::lock_guard trava(trava_);
    mudancas_.visivel = visivel;
}

// This only reads the atomic stop flag, without the lock. A stop requested through Parar therefore
// surfaces as an exception at the next pump the download thread makes.
void JanelaDoDownload::Bombear() {
    if (parar_)
        throw DownloadInterrompido();
}

void JanelaDoDownload::DefinirBaixando(bool baixando) {
    const std::lock_guard trava(trava_);
    baixando_ = baixando;
}

bool JanelaDoDownload::Baixando() const {
    const std::lock_guard trava(trava_);
    return baixando_;
}

MudancasProgresso JanelaDoDownload::Retirar(bool& baixando) {
    const std::lock_guard trava(trava_);
    baixando = baixando_;
    // std::exchange returns everything recorded and leaves every field empty in the same locked
    // step. A change recorded just after this call is therefore kept for the next Retirar, not
    // lost.
    return std::exchange(mudancas_, {});
}

bool JanelaDaInstalacao::Mostrar() {
    bool baixando = false;
    const MudancasProgresso mudancas = download_.Retirar(baixando);
    // The maximum first: the real bar bounds the value by it.
    if (mudancas.maximo)
        real_.DefinirMaximoProgresso(*mudancas.maximo);
    if (mudancas.valor)
        real_.DefinirValorProgresso(*mudancas.valor);
    if (mudancas.textoStatus)
        real_.DefinirTextoStatus(*mudancas.textoStatus);
    if (mudancas.textoDownload)
        real_.DefinirTextoDownload(*mudancas.textoDownload);
    if (mudancas.visivel)
        real_.DefinirProgressoVisivel(*mudancas.visivel);
    return baixando;
}

void JanelaDaInstalacao::DefinirTextoDownload(const QString& texto) {
    if (LivreParaInstalacao())
        real_.DefinirTextoDownload(texto);
}

void JanelaDaInstalacao::DefinirTextoStatus(const QString& texto) {
    if (LivreParaInstalacao())
        real_.DefinirTextoStatus(texto);
}

void JanelaDaInstalacao::DefinirMaximoProgresso(qint64 maximo) {
    if (LivreParaInstalacao())
        real_.DefinirMaximoProgresso(maximo);
}

void JanelaDaInstalacao::DefinirValorProgresso(qint64 valor) {
    if (LivreParaInstalacao())
        real_.DefinirValorProgresso(valor);
}

void JanelaDaInstalacao::DefinirProgressoVisivel(bool visivel) {
    if (LivreParaInstalacao())
        real_.DefinirProgressoVisivel(visivel);
}

void JanelaDaInstalacao::Bombear() {
    Mostrar();
    real_.Bombear();
}
