#include "update/banco_dados.h"

#include "platform/espera_socket.h"
#include "update/banco_tls_p.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <QByteArray>
#include <algorithm>
#include <climits>
#include <mutex>
#include <system_error>

static_assert(ErroBanco::kPrazoEsgotado == ER_NET_READ_INTERRUPTED);

namespace {

using Relogio = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct LiberarResultado {
    void operator()(MYSQL_RES* resultado) const noexcept { mysql_free_result(resultado); }
};
using ResultadoPtr = std::unique_ptr<MYSQL_RES, LiberarResultado>;

// mysql_init would initialise the library on first use, but not safely when two threads
// connect at once; doing it once here makes any thread safe to connect first.
void IniciarBiblioteca() {
    static std::once_flag iniciada;
    std::call_once(iniciada, [] {
        if (mysql_library_init(0, nullptr, nullptr) != 0)
            throw ErroBanco(
                QStringLiteral("Falha ao iniciar a biblioteca cliente do banco de dados"),
                CR_UNKNOWN_ERROR);
    });
}

// The numbers that say the server could not be reached, went away, ran out of time or was
// too busy for now: the same work may well succeed on a later try.
Natureza NaturezaDoCodigo(unsigned int codigo) {
    switch (codigo) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_UNKNOWN_HOST:
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case ER_NET_READ_INTERRUPTED:
    case ER_CON_COUNT_ERROR:
    case ER_LOCK_WAIT_TIMEOUT:
    case ER_LOCK_DEADLOCK:
        return Natureza::Transitoria;
    default:
        return Natureza::Permanente;
    }
}

[[noreturn]] void LancarErro(MYSQL* mysql, const char* contexto) {
    throw ErroBanco(QString::fromUtf8(contexto) + QStringLiteral(": ") +
                        QString::fromUtf8(mysql_error(mysql)),
                    mysql_errno(mysql));
}

QString DescreverDuracao(milliseconds duracao) {
    if (duracao.count() % 1000 == 0)
        return QStringLiteral("%1 s").arg(duracao.count() / 1000);
    return QStringLiteral("%1 ms").arg(duracao.count());
}

// Every exchange with the server goes through the library's non-blocking interface, on the
// calling thread: each _start or _cont call says what it waits for, and this thread waits for
// at most the library's own limit of that wait or what is left of the deadline. When the
// deadline comes first the library is told that its limit passed, so the operation fails the
// way a read timeout does: the library closes its socket and frees what it had read, nothing
// is left suspended, and no other thread ever touches the connection or its descriptor.
// (Shutting the socket down from another thread at the deadline would race with the library
// closing it, and with the number being reused by whatever opens a file next.)
class Conducao {
public:
    Conducao(MYSQL* mysql, const std::optional<PrazoBanco>& prazo, const char* contexto)
        : mysql_(mysql), prazo_(prazo), contexto_(contexto) {}

    // Runs to its end the operation whose _start call returned `status`; `continuar(eventos)`
    // is its _cont call. The operation's own result is wherever those calls put it.
    template <class Continuar> void Concluir(int status, Continuar continuar) {
        while (status != 0)
            status = continuar(Aguardar(status));
    }

    // The operation's failure: the deadline's when the deadline cut it short, else the
    // library's or the server's.
    [[noreturn]] void Falhar() const;

private:
    int Aguardar(int status);

    MYSQL* mysql_;
    const std::optional<PrazoBanco>& prazo_;
    const char* contexto_;
    bool prazoEsgotado_ = false;
    QString falhaEspera_;
};

int Conducao::Aguardar(int status) {
    milliseconds limite{-1};
    if ((status & MYSQL_WAIT_TIMEOUT) != 0)
        limite = milliseconds(mysql_get_timeout_value_ms(mysql_));
    bool limiteDoPrazo = false;
    if (prazo_) {
        const milliseconds restante = std::max(
            std::chrono::ceil<milliseconds>(prazo_->fim - Relogio::now()), milliseconds::zero());
        limiteDoPrazo = limite < milliseconds::zero() || restante <= limite;
        limite = limiteDoPrazo ? restante : limite;
    }
    plataforma::EventosSocket prontos;
    // Past the deadline nothing more is read, even what already waits in the socket.
    if (!limiteDoPrazo || limite > milliseconds::zero()) {
        try {
            prontos = plataforma::EsperarSocket(mysql_get_socket(mysql_),
                                                {(status & MYSQL_WAIT_READ) != 0,
                                                 (status & MYSQL_WAIT_WRITE) != 0,
                                                 (status & MYSQL_WAIT_EXCEPT) != 0},
                                                limite);
        } catch (const std::system_error& erro) {
            // Reported as a timeout, the library ends the operation cleanly; the system's
            // message is what Falhar reports.
            falhaEspera_ = QString::fromLocal8Bit(erro.what());
            return MYSQL_WAIT_TIMEOUT;
        }
    }
    if (!prontos.Algum()) {
        prazoEsgotado_ = prazoEsgotado_ || limiteDoPrazo;
        return MYSQL_WAIT_TIMEOUT;
    }
    return (prontos.leitura ? MYSQL_WAIT_READ : 0) | (prontos.escrita ? MYSQL_WAIT_WRITE : 0) |
           (prontos.excecao ? MYSQL_WAIT_EXCEPT : 0);
}

void Conducao::Falhar() const {
    const QString contexto = QString::fromUtf8(contexto_);
    if (!falhaEspera_.isEmpty())
        throw ErroBanco(contexto + QStringLiteral(": ") + falhaEspera_, CR_UNKNOWN_ERROR);
    if (!prazoEsgotado_)
        LancarErro(mysql_, contexto_);
    throw ErroBanco(QStringLiteral("%1: o banco de dados não respondeu dentro do limite de %2 (%3)")
                        .arg(contexto, DescreverDuracao(prazo_->duracao),
                             QString::fromUtf8(mysql_error(mysql_))),
                    ErroBanco::kPrazoEsgotado);
}

void DefinirOpcao(MYSQL* mysql, mysql_option opcao, const void* valor) {
    if (mysql_options(mysql, opcao, valor) != 0)
        LancarErro(mysql, "Falha ao configurar a conexão com o banco de dados");
}

void DefinirOpcoes(MYSQL* mysql, const LimitesBanco& limites) {
    using std::chrono::ceil;
    using std::chrono::seconds;
    const auto conectar = static_cast<unsigned int>(ceil<seconds>(limites.conectar).count());
    const auto ler = static_cast<unsigned int>(ceil<seconds>(limites.ler).count());
    DefinirOpcao(mysql, MYSQL_OPT_NONBLOCK, nullptr);
    DefinirOpcao(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    DefinirOpcao(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &conectar);
    DefinirOpcao(mysql, MYSQL_OPT_READ_TIMEOUT, &ler);
    DefinirOpcao(mysql, MYSQL_OPT_WRITE_TIMEOUT, &ler);
}

bool TipoInteiro(const MYSQL_FIELD& campo) {
    switch (campo.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
        return true;
    case MYSQL_TYPE_LONGLONG:
        // An unsigned 64-bit value may not fit a qlonglong; it is kept as its text.
        return (campo.flags & UNSIGNED_FLAG) == 0;
    default:
        return false;
    }
}

qint32 TamanhoEmCaracteres(const MYSQL_FIELD& campo, unsigned int bytesPorCaractere) {
    constexpr unsigned int kBinario = 63;
    const unsigned long long bytes = campo.length;
    const unsigned long long caracteres =
        campo.charsetnr == kBinario || bytesPorCaractere == 0 ? bytes : bytes / bytesPorCaractere;
    return static_cast<qint32>(std::min<unsigned long long>(caracteres, INT32_MAX));
}

QList<ColunaResultado> LerColunas(MYSQL* mysql, MYSQL_RES* resultado) {
    MY_CHARSET_INFO conjunto{};
    mysql_get_character_set_info(mysql, &conjunto);
    QList<ColunaResultado> colunas;
    const unsigned int total = mysql_num_fields(resultado);
    const MYSQL_FIELD* campos = mysql_fetch_fields(resultado);
    for (unsigned int i = 0; i < total; ++i) {
        const MYSQL_FIELD& campo = campos[i];
        const bool inteiro = TipoInteiro(campo);
        colunas.append({QString::fromUtf8(campo.name, campo.name_length), inteiro,
                        inteiro ? 0 : TamanhoEmCaracteres(campo, conjunto.mbmaxlen)});
    }
    return colunas;
}

QVariant LerValor(const char* dados, unsigned long tamanho, const ColunaResultado& coluna) {
    if (dados == nullptr)
        return {};
    const auto bytes = QByteArray::fromRawData(dados, static_cast<qsizetype>(tamanho));
    if (!coluna.inteiro)
        return QString::fromUtf8(bytes);
    bool valido = false;
    const qlonglong numero = bytes.toLongLong(&valido);
    if (!valido)
        throw ErroBanco(QStringLiteral("O servidor enviou um valor não inteiro na coluna "
                                       "inteira \"%1\": %2")
                            .arg(coluna.nome, QString::fromUtf8(bytes)),
                        0);
    return numero;
}

QList<QList<QVariant>> LerLinhas(MYSQL_RES* resultado, const QList<ColunaResultado>& colunas) {
    QList<QList<QVariant>> linhas;
    linhas.reserve(static_cast<qsizetype>(mysql_num_rows(resultado)));
    while (MYSQL_ROW linha = mysql_fetch_row(resultado)) {
        const unsigned long* tamanhos = mysql_fetch_lengths(resultado);
        QList<QVariant> valores;
        valores.reserve(colunas.size());
        for (qsizetype i = 0; i < colunas.size(); ++i)
            valores.append(LerValor(linha[i], tamanhos[i], colunas[i]));
        linhas.append(std::move(valores));
    }
    return linhas;
}

} // namespace

ErroBanco::ErroBanco(const QString& mensagem, unsigned int codigo)
    : ErroDaBiblioteca(Biblioteca::MariaDB, mensagem, static_cast<int>(codigo),
                       NaturezaDoCodigo(codigo)) {}

PrazoBanco PrazoBanco::APartirDeAgora(std::chrono::milliseconds duracao) {
    return {Relogio::now() + duracao, duracao};
}

SessaoThreadBanco::SessaoThreadBanco() {
    IniciarBiblioteca();
    if (mysql_thread_init() != 0)
        throw ErroBanco(QStringLiteral("Falha ao preparar a thread para o banco de dados"),
                        CR_UNKNOWN_ERROR);
}

SessaoThreadBanco::~SessaoThreadBanco() {
    mysql_thread_end();
}

void ConexaoBanco::Fechar::operator()(st_mysql* mysql) const noexcept {
    mysql_close(mysql);
}

ConexaoBanco::ConexaoBanco(const ConfiguracaoBanco& configuracao, LimitesBanco limites,
                           std::optional<PrazoBanco> prazo)
    : prazo_(prazo) {
    IniciarBiblioteca();
    mysql_.reset(mysql_init(nullptr));
    if (!mysql_)
        throw ErroBanco(QStringLiteral("Falha ao preparar a conexão com o banco de dados: "
                                       "memória insuficiente"),
                        CR_OUT_OF_MEMORY);
    DefinirOpcoes(mysql_.get(), limites);
    std::optional<TlsBanco> tls;
    if (configuracao.tls)
        tls.emplace(mysql_.get(), configuracao.autoridadesExtras);
    const QByteArray host = configuracao.host.toUtf8();
    const QByteArray usuario = configuracao.usuario.toUtf8();
    const QByteArray senha = configuracao.senha.toUtf8();
    const QByteArray banco = configuracao.nome.toUtf8();
    MYSQL* mysql = mysql_.get();
    MYSQL* conectado = nullptr;
    Conducao conducao(mysql, prazo_, "Falha ao conectar ao banco de dados");
    conducao.Concluir(
        mysql_real_connect_start(&conectado, mysql, host.constData(), usuario.constData(),
                                 senha.constData(), banco.constData(),
                                 static_cast<unsigned int>(configuracao.porta), nullptr, 0),
        [&](int eventos) { return mysql_real_connect_cont(&conectado, mysql, eventos); });
    if (conectado == nullptr)
        conducao.Falhar();
}

ConexaoBanco::~ConexaoBanco() = default;
ConexaoBanco::ConexaoBanco(ConexaoBanco&&) noexcept = default;
ConexaoBanco& ConexaoBanco::operator=(ConexaoBanco&&) noexcept = default;

ResultadoConsulta ConexaoBanco::Consultar(const QString& sql) {
    MYSQL* mysql = mysql_.get();
    const QByteArray texto = sql.toUtf8();
    int falhou = 0;
    Conducao envio(mysql, prazo_, "Falha ao executar a consulta");
    envio.Concluir(mysql_real_query_start(&falhou, mysql, texto.constData(),
                                          static_cast<size_t>(texto.size())),
                   [&](int eventos) { return mysql_real_query_cont(&falhou, mysql, eventos); });
    if (falhou != 0)
        envio.Falhar();
    // Known before the rows are read: a connection lost while reading them resets it.
    const unsigned int colunas = mysql_field_count(mysql);
    MYSQL_RES* lido = nullptr;
    Conducao leitura(mysql, prazo_, "Falha ao ler o resultado da consulta");
    leitura.Concluir(mysql_store_result_start(&lido, mysql),
                     [&](int eventos) { return mysql_store_result_cont(&lido, mysql, eventos); });
    ResultadoPtr resultado(lido);
    if (!resultado) {
        // No result set is only an error when the statement was meant to give one.
        if (colunas != 0 || mysql_errno(mysql) != 0)
            leitura.Falhar();
        return {};
    }
    ResultadoConsulta saida;
    saida.colunas = LerColunas(mysql_.get(), resultado.get());
    saida.linhas = LerLinhas(resultado.get(), saida.colunas);
    return saida;
}

QString ConexaoBanco::Escapar(const QString& valor) const {
    const QByteArray texto = valor.toUtf8();
    // The library's worst case: every byte escaped, plus its terminating NUL.
    QByteArray escapado(texto.size() * 2 + 1, Qt::Uninitialized);
    const unsigned long tamanho = mysql_real_escape_string(
        mysql_.get(), escapado.data(), texto.constData(), static_cast<unsigned long>(texto.size()));
    if (tamanho == static_cast<unsigned long>(-1))
        LancarErro(mysql_.get(), "Falha ao preparar um valor para o banco de dados");
    escapado.truncate(static_cast<qsizetype>(tamanho));
    return QString::fromUtf8(escapado);
}
