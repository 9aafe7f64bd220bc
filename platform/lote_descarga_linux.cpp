#include "platform/arquivo_novo_linux_p.h"
#include "platform/arquivos.h"
#include "platform/em_paralelo_p.h"
#include "platform/posix_linux_p.h"

#include <QByteArray>

#include <algorithm>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace plataforma {

using posix::Descritor;
using posix::LancarFalha;
using posix::Nativo;

namespace {

// Waits on the disk that run side by side: ext4 answers concurrent fdatasync calls with one
// journal commit and one cache flush, where calls one after another pay one each.
constexpr unsigned kLinhasDescarga = 8;

QString Mensagem(const QString& acao, const QString& destino, int erro) {
    return QStringLiteral("Falha ao %1 \"%2\": %3")
        .arg(acao, destino, QString::fromLocal8Bit(std::generic_category().message(erro)));
}

QString PastaDe(const QString& destino) {
    return destino.left(std::max<qsizetype>(destino.lastIndexOf(u'/'), 0));
}

} // namespace

struct LoteDescarga::Estado {
    // One file of the batch. `erro` is set by whichever thread flushed it, read after the join.
    struct Pendente {
        std::unique_ptr<ArquivoNovo::Estado> arquivo;
        int erro = 0;
        QString acao; // what failed, for the message
    };

    // Starts writing back every file's data without waiting, so that the waits that follow find
    // the data on its way and the block allocations in the same journal transaction.
    static void IniciarEscrita(const std::vector<Pendente*>& abertos) {
        for (Pendente* pendente : abertos)
            ::sync_file_range(pendente->arquivo->arquivo.Valor(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }

    // fdatasync on every file, from up to kLinhasDescarga threads, this one among them.
    static void EsperarEscrita(const std::vector<Pendente*>& abertos) {
        EmParalelo(abertos.size(), kLinhasDescarga, [&abertos](std::size_t i) {
            if (::fdatasync(abertos[i]->arquivo->arquivo.Valor()) != 0)
                abertos[i]->erro = errno;
        });
    }

    std::vector<Pendente> pendentes;
    qsizetype abertos = 0;
    QStringList pastas;

    void Renomear(Pendente& pendente);
};

void LoteDescarga::Estado::Renomear(Pendente& pendente) {
    ArquivoNovo::Estado& arquivo = *pendente.arquivo;
    // rename replaces a link standing at the target as a link.
    if (::rename(arquivo.trabalho.constData(), arquivo.destinoNativo.constData()) != 0) {
        pendente.erro = errno;
        pendente.acao = QStringLiteral("substituir");
        return;
    }
    arquivo.trabalho.clear();
    const QString pasta = PastaDe(arquivo.destino);
    if (!pastas.contains(pasta))
        pastas.append(pasta);
}

LoteDescarga::LoteDescarga() : estado_(std::make_unique<Estado>()) {}

// Each pending file's own destructor removes its work file.
LoteDescarga::~LoteDescarga() = default;

void LoteDescarga::Acrescentar(ArquivoNovo& arquivo) {
    arquivo.estado_->ExigirAberto();
    // The spent ArquivoNovo keeps an empty state of its own, which refuses every later call.
    auto vazio = std::make_unique<ArquivoNovo::Estado>();
    vazio->destino = arquivo.destino_;
    std::unique_ptr<ArquivoNovo::Estado> recebido =
        std::exchange(arquivo.estado_, std::move(vazio));
    recebido->AplicarAtributos();
    if (Cheio())
        DescarregarAbertos();
    // Should the list not grow, the file is dropped with its work file.
    estado_->pendentes.push_back({std::move(recebido), 0, {}});
    ++estado_->abertos;
}

bool LoteDescarga::Cheio() const {
    return estado_->abertos >= kMaximoAbertos;
}

void LoteDescarga::DescarregarAbertos() noexcept {
    std::vector<Estado::Pendente*> abertos;
    std::vector<Estado::Pendente*> sincronizar;
    try {
        for (Estado::Pendente& pendente : estado_->pendentes) {
            if (!pendente.arquivo->arquivo.Aberto())
                continue;
            abertos.push_back(&pendente);
            if (pendente.arquivo->sincronizar)
                sincronizar.push_back(&pendente);
        }
    } catch (const std::bad_alloc&) {
        // Without room for the list the files stay open, and Concluir() flushes them.
        return;
    }
    Estado::IniciarEscrita(sincronizar);
    if (!sincronizar.empty())
        Estado::EsperarEscrita(sincronizar);
    for (Estado::Pendente* pendente : abertos) {
        // On some file systems a delayed write error shows only at close().
        if (pendente->arquivo->arquivo.Fechar() != 0 && pendente->erro == 0)
            pendente->erro = errno;
        if (pendente->erro != 0) {
            pendente->acao = QStringLiteral("gravar");
            pendente->arquivo->Descartar();
        }
    }
    estado_->abertos = 0;
}

std::vector<LoteDescarga::Falha> LoteDescarga::Concluir() {
    DescarregarAbertos();
    std::vector<Estado::Pendente> pendentes = std::exchange(estado_->pendentes, {});
    std::vector<Falha> falhas;
    for (std::size_t i = 0; i < pendentes.size(); ++i) {
        Estado::Pendente& pendente = pendentes[i];
        // Still open: DescarregarAbertos() found no memory for its list, nothing was flushed.
        if (pendente.arquivo->arquivo.Aberto() && pendente.erro == 0) {
            pendente.erro = ENOMEM;
            pendente.acao = QStringLiteral("gravar");
        }
        if (pendente.erro == 0)
            estado_->Renomear(pendente);
        if (pendente.erro == 0)
            continue;
        pendente.arquivo->Descartar();
        const QString& destino = pendente.arquivo->destino;
        falhas.push_back({static_cast<qsizetype>(i), destino,
                          std::error_code(pendente.erro, std::generic_category()),
                          Mensagem(pendente.acao, destino, pendente.erro)});
    }
    return falhas;
}

const QStringList& LoteDescarga::PastasRecebidas() const {
    return estado_->pastas;
}

qsizetype LoteDescarga::Arquivos() const {
    return static_cast<qsizetype>(estado_->pendentes.size());
}

qint64 LoteDescarga::Bytes() const {
    qint64 bytes = 0;
    for (const Estado::Pendente& pendente : estado_->pendentes)
        bytes += pendente.arquivo->gravados;
    return bytes;
}

void DescarregarPastas(const QStringList& pastas) {
    for (const QString& pasta : pastas) {
        const Descritor descritor(posix::AbrirPastaSemSeguir(Nativo(pasta)));
        // Nothing that is a folder stands there any more (gone, or a file or link in its
        // place): no entry of ours is left in it to keep.
        if (!descritor.Aberto() && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP))
            continue;
        if (!descritor.Aberto())
            LancarFalha(QStringLiteral("abrir a pasta"), pasta);
        // EINVAL: a file system that keeps no folder to flush.
        if (::fsync(descritor.Valor()) != 0 && errno != EINVAL)
            LancarFalha(QStringLiteral("descarregar a pasta"), pasta);
    }
}

} // namespace plataforma
