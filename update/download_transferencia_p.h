#pragma once

#include "update/download.h"
#include "update/download_sessao_p.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

// The server did not resume where asked (a 416, or a 206 for other bytes): what was kept is
// thrown away and the file asked for again from its start, at once.
struct RecomecoPedido {
    QByteArray linhaStatus;
};

// One download as the client sees it, over all its tries: keeps the final status of each try,
// hands a 2xx body to `gravar` within the size accepted (the whole file's), keeps the start of
// any other body for the error, and fires the progress events when asked to: one begin, the
// count of the whole file, one end.
class ClienteHttp::Transferencia : public ReceptorHttp {
public:
    struct Destino {
        std::function<void(QByteArrayView bloco)> gravar;
        std::function<void()> recomecar; // throw away every byte kept
    };

    // `retomavel`: a broken-off body may be resumed with a range rather than fetched whole.
    Transferencia(ClienteHttp& cliente, Destino destino, qint64 maximo, bool comProgresso,
                  bool retomavel);

    // Before each try: what it asks for besides the whole file. Throws away what was kept
    // when that cannot be resumed, or when the last try was a RecomecoPedido.
    std::optional<SessaoCurl::Retomada> Preparar();
    void Cabecalho(QByteArrayView linha) override;
    void Corpo(QByteArrayView bloco, qint64 anunciados) override;
    // The end event, once a body began, also when it failed or belongs to an error status.
    void Encerrar();

    bool sucesso() const { return codigo / 100 == 2; }
    // Where the next try will ask the file from, nullopt when from its start.
    std::optional<qint64> RetomaraEm() const {
        return guardados > 0 && retomavel_ && !validador_.isEmpty() ? std::optional(guardados)
                                                                    : std::nullopt;
    }
    // How far the last try took the file past any try before it: bytes fetched again after
    // starting over are not new.
    qint64 Novos() const { return std::max<qint64>(guardados - maisGuardados_, 0); }

    // Of the last try.
    int codigo = 0;
    QByteArray linhaStatus;
    QByteArray corpoErro;
    qint64 recebidos = 0; // body bytes of this answer
    bool conectou = false;
    std::optional<std::chrono::milliseconds> retryAfter;
    // Of the whole download.
    qint64 guardados = 0;      // bytes of the file kept
    QList<qint64> retomadasEm; // where each resumed try started

private:
    // Throws away what was kept, and tells whoever watches the body.
    void Recomecar();
    void FimDaCabeca();
    [[noreturn]] void Recusar();
    void InicioDoCorpo(qint64 anunciados);
    void ConferirTamanho(qint64 tamanho) const;
    void Cabecalho(QByteArrayView nome, QByteArrayView valor);

    ClienteHttp& cliente_;
    Destino destino_;
    qint64 maximo_;
    bool comProgresso_;
    bool retomavel_;
    bool iniciou_ = false;
    QByteArray validador_; // of the answer the kept bytes came from
    std::optional<SessaoCurl::Retomada> pedida_;
    bool recomecoPedido_ = false;
    // Of the last try's answer.
    QByteArray etag_;
    QByteArray ultimaModificacao_;
    QByteArray contentRange_;
    bool cabecaCompleta_ = false;
    bool corpoIniciado_ = false;
    qint64 totalArquivo_ = -1; // the whole file's length, as this answer tells it
    qint64 maisGuardados_ = 0; // the most the file held before the last try
};
