#include "update/zip_extracao_p.h"

#include "base/erros.h"
#include "base/fluxo_arquivo.h"
#include "base/log.h"
#include "base/progresso.h"
#include "platform/arquivos.h"
#include "update/janela_atualizacao.h"
#include "update/pasta_programa.h"
#include "update/zip_arquivo_p.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

namespace {

constexpr qint64 kPassoProgresso = 32 * 1024;
constexpr qsizetype kTamanhoBloco = 64 * 1024;
// Archives written on Windows keep DOS attributes in the low byte; bit 0 is read-only.
constexpr zip_uint32_t kDosSomenteLeitura = 0x01;
constexpr QFileDevice::Permissions kEscrita = QFileDevice::WriteOwner | QFileDevice::WriteUser |
                                              QFileDevice::WriteGroup | QFileDevice::WriteOther;

// libzip's codes for one entry it cannot turn back into its file while the archive around it
// is sound, so the next entry is still worth unpacking. ZIP_ER_INCONS is an entry whose local
// header is missing: its central directory record, and every other entry, are intact.
bool FalhaSoDaEntrada(int codigo) {
    return codigo == ZIP_ER_CRC || codigo == ZIP_ER_COMPNOTSUPP || codigo == ZIP_ER_ENCRNOTSUPP ||
           codigo == ZIP_ER_WRONGPASSWD || codigo == ZIP_ER_NOPASSWD || codigo == ZIP_ER_INCONS;
}

QString NomeSimples(const QString& nome) {
    return nome.mid(std::max(nome.lastIndexOf(u'/'), nome.lastIndexOf(u'\\')) + 1);
}

// Archives written on Windows may separate folders with '\' too.
bool EntradaDePasta(const QString& nome) {
    return nome.endsWith(u'/') || nome.endsWith(u'\\');
}

// What became of one entry.
enum class Entrada {
    Considerada, // written, or a folder entry with nothing to write
    Pulada,      // a file entry that could not be written
    Cancelada,   // the user cancelled the password prompt
};

// Only the permission bits: set-user-id and the like from an archive have no business on a
// file an administrator's process writes.
QFileDevice::Permissions PermissoesUnix(zip_uint32_t modo) {
    const int dono = static_cast<int>((modo >> 6) & 7);
    const int grupo = static_cast<int>((modo >> 3) & 7);
    const int outros = static_cast<int>(modo & 7);
    return QFileDevice::Permissions::fromInt((dono << 12) | (dono << 8) | (grupo << 4) | outros);
}

QFileDevice::Permissions ExecucaoOndeHaLeitura(QFileDevice::Permissions permissoes) {
    // Each execute flag sits two bits below its read flag.
    return permissoes | QFileDevice::Permissions::fromInt((permissoes.toInt() >> 2) & 0x1111);
}

// The permissions of an entry's new file, given those it would start with (the old file's, or
// a new file's). DOS attributes carry no mode: the old file's stays (an executable stays
// executable) and only its write bits follow the read-only flag. Whatever the archive says, a
// product file is never writable by others, and a program can always run.
QFileDevice::Permissions PermissoesDaEntrada(QFileDevice::Permissions iniciais,
                                             std::pair<zip_uint8_t, zip_uint32_t> atributos,
                                             const QString& nome) {
    QFileDevice::Permissions permissoes = iniciais;
    const zip_uint32_t modo = atributos.second >> 16;
    if (atributos.first == ZIP_OPSYS_UNIX && (modo & 0777) != 0)
        permissoes = PermissoesUnix(modo);
    else if (atributos.second & kDosSomenteLeitura)
        permissoes &= ~kEscrita;
    else
        permissoes |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    permissoes &= ~(QFileDevice::WriteGroup | QFileDevice::WriteOther);
    return NomeExecutavel(nome) ? ExecucaoOndeHaLeitura(permissoes) : permissoes;
}

// The unpacking of one archive; lives for one ExtrairArquivoZip call.
class Extracao {
public:
    Extracao(const QString& arquivoZip, const QString& pastaBase, JanelaAtualizacao& janela,
             const plataforma::ReservaDisco& reserva, base::LoteGravacao* lote)
        : arquivoZip_(arquivoZip), nomeZip_(QFileInfo(arquivoZip).fileName()),
          pastaBase_(pastaBase), janela_(janela), reserva_(reserva),
          bloco_(kTamanhoBloco, Qt::Uninitialized), proprio_([&janela] { janela.Bombear(); }),
          lote_(lote ? *lote : proprio_) {}

    FimExtracao Executar();

private:
    FimExtracao ExtrairEntradas();
    void ExigirPastaBase() const;
    void Avisar(const std::exception& erro);
    Entrada ExtrairEntrada(const ArquivoZip& zip, zip_uint64_t indice);
    bool ObterSenha();
    Entrada Pular(const QString& nome, const QString& motivo) const;
    void Gravar(EntradaZip& entrada, const zip_stat_t& stat, base::GravadorAtomico& gravador);
    void ContarComprimidos(const zip_stat_t& stat, qint64 lidos);
    bool ConcluirLote();

    QString arquivoZip_;
    QString nomeZip_;
    QString pastaBase_;
    JanelaAtualizacao& janela_;
    plataforma::ReservaDisco reserva_;
    QByteArray bloco_;
    qint64 passos_ = 0;
    bool senhaPedida_ = false;
    std::optional<QByteArray> senha_;
    // The entries written, flushed and renamed in together at the end (in the caller's batch,
    // when it gave one); the names of those in our own by their place in it.
    base::LoteGravacao proprio_;
    base::LoteGravacao& lote_;
    std::vector<QString> nomesNoLote_;
};

FimExtracao Extracao::Executar() {
    // Two events open every extraction: one for the file count, one for the total size.
    ZipMasterProgress(janela_);
    ZipMasterProgress(janela_);
    FimExtracao fim = FimExtracao::Interrompida;
    try {
        fim = ExtrairEntradas();
    } catch (const Erro& erro) {
        Avisar(erro);
    } catch (const std::system_error& erro) {
        Avisar(erro);
    }
    if (&lote_ == &proprio_ && ConcluirLote() && fim == FimExtracao::Completa)
        fim = FimExtracao::ComEntradasPuladas;
    ZipMasterProgress(janela_);
    return fim;
}

// The entries written so far reach their targets, also when the archive stopped half-way or the
// password was refused: what was unpacked stays, as the user is told. True when one did not.
bool Extracao::ConcluirLote() {
    const std::vector<plataforma::LoteDescarga::Falha> falhas = lote_.Concluir();
    for (const plataforma::LoteDescarga::Falha& falha : falhas)
        Pular(nomesNoLote_[static_cast<std::size_t>(falha.indice)], falha.mensagem);
    nomesNoLote_.clear();
    return !falhas.empty();
}

void Extracao::Avisar(const std::exception& erro) {
    qCWarning(logInstalacao).noquote() << QStringLiteral("extração de \"%1\" interrompida: %2")
                                              .arg(nomeZip_, QString::fromUtf8(erro.what()));
    janela_.AvisarProblema(QStringLiteral("A extração de \"%1\" foi interrompida; os arquivos já "
                                          "extraídos foram mantidos.\n\nDetalhe: %2")
                               .arg(nomeZip_, QString::fromUtf8(erro.what())));
}

FimExtracao Extracao::ExtrairEntradas() {
    ExigirPastaBase();
    const ArquivoZip zip(arquivoZip_);
    bool pulou = false;
    for (zip_uint64_t indice = 0; indice < zip.Entradas(); ++indice) {
        ZipMasterProgress(janela_);
        const Entrada entrada = ExtrairEntrada(zip, indice);
        ZipMasterProgress(janela_);
        if (entrada == Entrada::Cancelada)
            return FimExtracao::Cancelada;
        pulou = pulou || entrada == Entrada::Pulada;
    }
    return pulou ? FimExtracao::ComEntradasPuladas : FimExtracao::Completa;
}

// A link standing for the base folder may point anywhere: nothing is written through it.
void Extracao::ExigirPastaBase() const {
    QString pasta = pastaBase_;
    while (pasta.size() > 1 && pasta.endsWith(u'/'))
        pasta.chop(1);
    const plataforma::TipoEntrada tipo = plataforma::TipoSemSeguir(pasta);
    if (tipo == plataforma::TipoEntrada::Pasta)
        return;
    const QString motivo = tipo == plataforma::TipoEntrada::Link ? QStringLiteral("é um link")
                                                                 : QStringLiteral("não existe");
    throw ErroArquivo(QStringLiteral("A pasta \"%1\" %2: nada de \"%3\" foi extraído.")
                          .arg(QDir::toNativeSeparators(pasta), motivo, nomeZip_));
}

// Throws ErroZip when the archive itself is damaged.
Entrada Extracao::ExtrairEntrada(const ArquivoZip& zip, zip_uint64_t indice) {
    const QString nomeCompleto = zip.Nome(indice);
    if (EntradaDePasta(nomeCompleto))
        return Entrada::Considerada;
    const QString nome = NomeSimples(nomeCompleto);
    if (!NomeSimplesSeguro(nome))
        return Pular(nomeCompleto, QStringLiteral("nome que não pode ser instalado"));
    const zip_stat_t stat = zip.Stat(indice);
    if (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE)
        return Pular(nomeCompleto,
                     QStringLiteral("método de compressão %1 não suportado").arg(stat.comp_method));
    const bool cifrada =
        (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
    if (cifrada && !zip_encryption_method_supported(stat.encryption_method, 0))
        return Pular(nomeCompleto,
                     QStringLiteral("cifra %1 não suportada").arg(stat.encryption_method));
    if (cifrada && !ObterSenha())
        return Entrada::Cancelada;
    const std::pair<zip_uint8_t, zip_uint32_t> atributos = zip.Atributos(indice);
    try {
        EntradaZip entrada = zip.Abrir(indice, cifrada ? &*senha_ : nullptr);
        base::GravadorAtomico gravador(QDir(pastaBase_).filePath(nome), reserva_);
        gravador.DefinirPermissoes(PermissoesDaEntrada(gravador.Permissoes(), atributos, nome));
        if (stat.valid & ZIP_STAT_MTIME)
            gravador.DefinirDataModificacao(QDateTime::fromSecsSinceEpoch(stat.mtime));
        Gravar(entrada, stat, gravador);
        nomesNoLote_.push_back(nomeCompleto);
    } catch (const ErroArquivo& erro) {
        // This target cannot be replaced (in use, a folder of that name, a full disk): others
        // still can.
        return Pular(nomeCompleto, QString::fromUtf8(erro.what()));
    } catch (const ErroZip& erro) {
        // A wrong password that slips past the one-byte check decrypts to garbage, which
        // looks like a corrupt stream: on an encrypted entry that still means the password.
        if (!cifrada && !FalhaSoDaEntrada(erro.codigo()))
            throw;
        return Pular(nomeCompleto, QString::fromUtf8(erro.what()));
    }
    return Entrada::Considerada;
}

Entrada Extracao::Pular(const QString& nome, const QString& motivo) const {
    qCWarning(logInstalacao).noquote()
        << QStringLiteral("entrada \"%1\" de \"%2\" pulada: %3").arg(nome, nomeZip_, motivo);
    return Entrada::Pulada;
}

bool Extracao::ObterSenha() {
    if (!senhaPedida_) {
        senhaPedida_ = true;
        if (const std::optional<QString> senha = janela_.PedirSenha(nomeZip_))
            senha_ = senha->toUtf8();
    }
    return senha_.has_value();
}

void Extracao::Gravar(EntradaZip& entrada, const zip_stat_t& stat,
                      base::GravadorAtomico& gravador) {
    passos_ = 0;
    qint64 lidos = 0;
    // The progress events follow the compressed data, which for a well-compressed entry may
    // stand still over many MiB written: the window is also pumped by what is written (and,
    // through the batch, while the entries are flushed to the disk).
    const base::Progresso bombear = [this] { janela_.Bombear(); };
    base::ContadorProgresso escritos(bombear);
    for (;;) {
        const qint64 bloco = entrada.Ler(bloco_.data(), bloco_.size());
        if (bloco == 0)
            break;
        gravador.Gravar(QByteArrayView(bloco_.constData(), bloco));
        escritos.Contar(bloco);
        lidos += bloco;
        ContarComprimidos(stat, lidos);
    }
    lote_.Acrescentar(gravador);
}

// libzip does not tell how much compressed input a read consumed, so the compressed position
// is taken in proportion to the content delivered.
void Extracao::ContarComprimidos(const zip_stat_t& stat, qint64 lidos) {
    const double fracao =
        stat.size > 0 ? std::min(1.0, static_cast<double>(lidos) / static_cast<double>(stat.size))
                      : 1.0;
    const auto comprimidos = static_cast<qint64>(fracao * static_cast<double>(stat.comp_size));
    for (; passos_ < comprimidos / kPassoProgresso; ++passos_)
        ZipMasterProgress(janela_);
}

} // namespace

FimExtracao ExtrairArquivoZip(const QString& arquivoZip, const QString& pastaBase,
                              JanelaAtualizacao& janela, const plataforma::ReservaDisco& reserva,
                              base::LoteGravacao* lote) {
    return Extracao(arquivoZip, pastaBase, janela, reserva, lote).Executar();
}

void ZipMasterProgress(JanelaAtualizacao& janela) {
    janela.Bombear();
    janela.DefinirTextoStatus(QStringLiteral("Instalando"));
    janela.DefinirTextoDownload(QStringLiteral("..."));
}
