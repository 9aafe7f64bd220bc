#include "app/registro_execucao.h"

#include "base/log.h"
#include "platform/arquivos.h"
#include "update/pasta_programa.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <atomic>
#include <exception>

namespace {

std::atomic<RegistroExecucao*> registroAtivo{nullptr};
QtMessageHandler manipuladorAnterior = nullptr;

QByteArray Linha(const char* categoria, const QString& mensagem) {
    const QString texto = base::NumaLinha(mensagem);
    const QString hora =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return (hora + u' ' + QLatin1String(categoria ? categoria : "default") + u' ' + texto + u'\n')
        .toUtf8();
}

void Manipulador(QtMsgType tipo, const QMessageLogContext& contexto, const QString& mensagem) {
    if (RegistroExecucao* registro = registroAtivo.load())
        registro->Registrar(contexto.category, mensagem);
    if (manipuladorAnterior)
        manipuladorAnterior(tipo, contexto, mensagem);
}

// A log past its limit becomes the one previous log; a rotation that fails leaves the log
// growing, which is still better than none.
void Rodar(const QString& pastaPrograma) {
    const QString caminho = CaminhoLog(pastaPrograma);
    if (plataforma::TipoSemSeguir(caminho) != plataforma::TipoEntrada::Arquivo)
        return;
    if (plataforma::ArquivoAcrescimo(caminho).Tamanho() > RegistroExecucao::kLimiteRotacao)
        plataforma::Afastar(caminho, CaminhoLogAnterior(pastaPrograma));
}

} // namespace

void RegistroExecucao::Registrar(const char* categoria, const QString& mensagem) noexcept {
    try {
        const QByteArray linha = Linha(categoria, mensagem);
        const std::lock_guard trava(mutex_);
        if (!aberturaTentada_)
            pendentes_ += linha;
        else if (arquivo_)
            Gravar(linha);
    } catch (...) {
        // A line that cannot be kept is lost; the run is not.
    }
}

void RegistroExecucao::Abrir(const QString& pastaPrograma) noexcept {
    const std::lock_guard trava(mutex_);
    if (aberturaTentada_)
        return;
    aberturaTentada_ = true;
    try {
        try {
            Rodar(pastaPrograma);
        } catch (const std::exception&) {
            // Appended to as it is.
        }
        arquivo_.emplace(CaminhoLog(pastaPrograma));
        Gravar(pendentes_);
    } catch (...) {
        arquivo_.reset();
    }
    pendentes_.clear();
    pendentes_.squeeze();
}

// Called with the mutex held. A log that failed once (a full disk) is given up: later lines
// would only come out torn.
void RegistroExecucao::Gravar(const QByteArray& linhas) {
    try {
        arquivo_->Acrescentar(linhas.constData(), linhas.size());
    } catch (const std::exception&) {
        arquivo_.reset();
    }
}

InstalacaoRegistro::InstalacaoRegistro(RegistroExecucao& registro) {
    registroAtivo = &registro;
    manipuladorAnterior = qInstallMessageHandler(Manipulador);
}

InstalacaoRegistro::~InstalacaoRegistro() {
    qInstallMessageHandler(manipuladorAnterior);
    registroAtivo = nullptr;
}
