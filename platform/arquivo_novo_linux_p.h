#pragma once

// Internal to platform/: the work file of an ArquivoNovo, which a LoteDescarga takes over.

#include "platform/arquivos.h"
#include "platform/posix_linux_p.h"

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace plataforma {

// Everything the work file needs; destroying it removes the work file unless it was renamed.
struct ArquivoNovo::Estado {
    QString destino;
    QByteArray destinoNativo;
    QByteArray trabalho; // empty once renamed or removed
    posix::Descritor arquivo;
    mode_t modo = 0;
    std::optional<timespec> data;
    bool sincronizar = true;
    qint64 reserva = 0;        // bytes the volume keeps free
    qint64 folga = 0;          // free bytes above the reserve at the last reading
    qint64 desdeLeitura = 0;   // bytes written since that reading
    qint64 proximaLeitura = 0; // desdeLeitura past which the space is read again
    qint64 gravados = 0;       // the file's size so far

    ~Estado() { Descartar(); }

    void Criar();
    void LerModoInicial();
    void LerEspaco();
    void ManterReserva(qint64 tamanho);
    void GravarTudo(const char* dados, qint64 tamanho);
    void AplicarAtributos();
    void Concluir();
    void ExigirAberto() const;

    void Descartar() noexcept {
        arquivo.Fechar();
        if (!trabalho.isEmpty())
            ::unlink(trabalho.constData());
        trabalho.clear();
    }
};

} // namespace plataforma
