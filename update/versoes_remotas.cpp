/*
 * Reads the publisher's version table from the remote database on a worker thread while the
 * interface thread keeps pumping the window, then turns the raw result into a TabelaVersoes.
 * LerVersoes sets the deadline and runs the connection and query through ExecutarComJanelaViva.
 * MontarTabela maps each column to a field and converts each value. AbrirVersoes times and logs
 * the whole step and checks that the table can be recorded in the applied-versions file. A
 * process-wide flag lets only one such read run at a time.
 */
#include "update/versoes_remotas_p.h"

#include "base/log.h"
#include "update/arquivo_aplicadas_p.h"

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

// Half the longest allowed gap between two pumps, leaving room for the pump itself.
constexpr std::chrono::milliseconds kIntervaloBombeio{50};

// True while a task runs, so a second call is refused, including one re-entered through Bombear.
std::atomic_bool consultaEmAndamento{false};

class ReservaConsulta {
public:
    ReservaConsulta() {
        // exchange reads and sets the flag in one atomic step, so two threads cannot both see
        // false. When this throws, the destructor does not run, and the holder's flag stays set.
        if (consultaEmAndamento.exchange(true))
            throw ErroBanco(QStringLiteral("Já há uma consulta ao banco de dados em andamento"), 0);
    }
    ~ReservaConsulta() { consultaEmAndamento = false; }
    ReservaConsulta(const ReservaConsulta&) = delete;
    ReservaConsulta& operator=(const ReservaConsulta&) = delete;
};

// Restores the pointer on every exit, including an exception from the task or from pumping.
class CursorOcupado {
public:
    explicit CursorOcupado(JanelaAtualizacao& janela) : janela_(janela) {
        janela_.DefinirCursorOcupado(true);
    }
    ~CursorOcupado() { janela_.DefinirCursorOcupado(false); }
    CursorOcupado(const CursorOcupado&) = delete;
    CursorOcupado& operator=(const CursorOcupado&) = delete;

private:
    JanelaAtualizacao& janela_;
};

// Column names are case-insensitive on the server, so "ID" is the id field too; it takes the
// name the rest of the updater looks for.
const Campo* DefinicaoDaColuna(const QString& nome) {
    for (const Campo& definicao : campos_versao::CamposVersao())
        if (nome.compare(definicao.nome, Qt::CaseInsensitive) == 0)
            return &definicao;
    return nullptr;
}

// A known column takes the updater's definition whatever the server says; for example "ID" becomes
// {"id", Inteiro, 0}. Any other column keeps the server's kind, and its size when it is text.
Campo CampoDaColuna(const ColunaResultado& coluna) {
    if (const Campo* definicao = DefinicaoDaColuna(coluna.nome))
        return *definicao;
    if (coluna.inteiro)
        return {coluna.nome, TipoCampo::Inteiro, 0};
    return {coluna.nome, TipoCampo::Texto, coluna.tamanho};
}

// Cut by characters (code points), never inside a surrogate pair.
QString CortarCaracteres(const QString& texto, qint32 maximo) {
    // Example with maximo 2 and "a𝄞b": 'a' moves posicao to 1, the surrogate pair moves it to 3,
    // then contados reaches 2 and left(3) gives "a𝄞". An unpaired surrogate counts as one
    // character.
    qsizetype posicao = 0;
    for (qint32 contados = 0; posicao < texto.size(); ++contados) {
        if (contados == maximo)
            return texto.left(posicao);
        const bool par = texto[posicao].isHighSurrogate() && posicao + 1 < texto.size() &&
                         texto[posicao + 1].isLowSurrogate();
        posicao += par ? 2 : 1;
    }
    return texto;
}

QVariant ValorDoCampo(const QVariant& valor, const Campo& campo, bool campoDaVersao) {
    // Null stays null for any type.
    if (valor.isNull())
        return {};
    if (campo.tipo == TipoCampo::Inteiro) {
        bool valido = false;
        const qlonglong numero = valor.toLongLong(&valido);
        if (!valido)
            throw ErroBanco(QStringLiteral("O campo \"%1\" da tabela versao tem um valor que não "
                                           "é inteiro: %2")
                                .arg(campo.nome, valor.toString()),
                            0);
        return numero;
    }
    const QString texto = valor.toString();
    // Only the five known fields are cut; extra columns keep their whole text.
    return campoDaVersao ? CortarCaracteres(texto, campo.tamanho) : texto;
}

// Checks names only. CampoDaColuna has already renamed case variants, so "ARQUIVO" counts.
void ExigirCamposVersao(const TabelaVersoes& tabela) {
    for (const Campo& definicao : campos_versao::CamposVersao())
        if (tabela.IndiceCampo(definicao.nome) < 0)
            throw ErroBanco(
                QStringLiteral("A tabela versao não tem o campo \"%1\"").arg(definicao.nome), 0);
}

TabelaVersoes MontarTabela(const ResultadoConsulta& resultado) {
    TabelaVersoes tabela;
    QList<bool> daVersao;
    for (const ColunaResultado& coluna : resultado.colunas) {
        tabela.campos.append(CampoDaColuna(coluna));
        daVersao.append(DefinicaoDaColuna(coluna.nome) != nullptr);
    }
    // Runs before any row is converted, so a missing field is reported ahead of a bad value.
    ExigirCamposVersao(tabela);
    tabela.linhas.reserve(resultado.linhas.size());
    for (const QList<QVariant>& valores : resultado.linhas) {
        Linha linha;
        linha.reserve(valores.size());
        for (qsizetype i = 0; i < valores.size(); ++i)
            linha.append(ValorDoCampo(valores[i], tabela.campos[i], daVersao[i]));
        tabela.linhas.append(std::move(linha));
    }
    return tabela;
}

} // namespace

// The reservation comes first, so a refused call never touches the pointer. packaged_task stores
// the task's exception in the future instead of ending the thread.
void detalhe::ExecutarTarefaComJanelaViva(JanelaAtualizacao& janela,
                                          const std::function<void()>& tarefa) {
    ReservaConsulta reserva;
    CursorOcupado cursor(janela);
    std::packaged_task<void()> trabalho([&tarefa] {
        SessaoThreadBanco sessao;
        tarefa();
    });
    std::future<void> pronto = trabalho.get_future();
    // Declared last so that it is joined first: nothing below outlives the worker, even when
    // a pump throws.
    std::jthread trabalhador(std::move(trabalho));
    // Waits at most kIntervaloBombeio between pumps. Once the task is ready, no further pump runs.
    while (pronto.wait_for(kIntervaloBombeio) != std::future_status::ready)
        janela.Bombear();
    // Rethrows the task's exception on this thread.
    pronto.get();
}

namespace {

// Never the password: only where the server is and how long it took.
TabelaVersoes LerVersoes(const ConfiguracaoBanco& banco, JanelaAtualizacao& janela,
                         LimitesBanco limites) {
    // Counted from here, before the worker starts: the user waits from now on.
    const PrazoBanco prazo = PrazoBanco::APartirDeAgora(limites.Total());
    // The connection is a local of the lambda, so it is opened and destroyed on the worker before
    // the result comes back.
    const ResultadoConsulta resultado = ExecutarComJanelaViva(janela, [&] {
        ConexaoBanco conexao(banco, limites, prazo);
        return conexao.Consultar(QStringLiteral("select * from versao"));
    });
    // Runs on the calling thread, after the worker has finished.
    return MontarTabela(resultado);
}

QString Servidor(const ConfiguracaoBanco& banco) {
    // For example, host "h", port 5000 and TLS on give "h:5000 (TLS)".
    return QStringLiteral("%1:%2%3")
        .arg(banco.host)
        .arg(banco.porta)
        .arg(banco.tls ? QStringLiteral(" (TLS)") : QString());
}

} // namespace

TabelaVersoes AbrirVersoes(const ConfiguracaoBanco& banco, JanelaAtualizacao& janela,
                           LimitesBanco limites) {
    // Started before the read, so the failure log also shows the time spent.
    QElapsedTimer tempo;
    tempo.start();
    TabelaVersoes tabela;
    try {
        tabela = LerVersoes(banco, janela, limites);
    } catch (const ErroBanco& erro) {
        qCWarning(logBanco).noquote() << QStringLiteral("banco %1: falhou em %2 ms, código %3: %4")
                                             .arg(Servidor(banco))
                                             .arg(tempo.elapsed())
                                             .arg(erro.codigo())
                                             .arg(QString::fromUtf8(erro.what()));
        throw;
    } catch (const std::exception& erro) {
        qCWarning(logBanco).noquote() << QStringLiteral("banco %1: falhou em %2 ms: %3")
                                             .arg(Servidor(banco))
                                             .arg(tempo.elapsed())
                                             .arg(QString::fromUtf8(erro.what()));
        throw;
    }
    qCInfo(logBanco).noquote() << QStringLiteral("banco %1: %2 linhas lidas em %3 ms")
                                      .arg(Servidor(banco))
                                      .arg(tabela.linhas.size())
                                      .arg(tempo.elapsed());
    // The run records this table and must read it back at the next start: a table beyond
    // the applied-versions file's limits fails here, before anything is fetched.
    try {
        ExigirTabelaGravavel(tabela);
    } catch (const std::invalid_argument& erro) {
        // A table beyond the file's limits is reported as ErroBanco with code 0, like the read's
        // own failures.
        throw ErroBanco(QString::fromUtf8(erro.what()), 0);
    }
    return tabela;
}
