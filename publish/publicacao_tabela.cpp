/*
 * Reads and writes the table versao through a ConexaoBanco, with each text value put into the
 * statement as an escaped, quoted literal rather than a bound parameter. ReservarPublicacao takes
 * the server's named lock for the session. LerLinhasVersao reads an absent table as no rows,
 * CriarTabelaVersaoSeFaltar creates the table, and GravarLinhaVersao inserts or overwrites one
 * row.
 */
#include "publish/publicacao_tabela.h"

#include "base/erros.h"
#include "update/banco_dados.h"

namespace {

// The server's error number for a table that does not exist (ER_NO_SUCH_TABLE).
constexpr int kTabelaInexistente = 1146;

// Only the quotes are added here; the escaping of the content is the connection's.
QString Literal(const ConexaoBanco& conexao, const QString& valor) {
    return u'\'' + conexao.Escapar(valor) + u'\'';
}

} // namespace

void ReservarPublicacao(ConexaoBanco& conexao, int segundos) {
    const ResultadoConsulta resultado = conexao.Consultar(
        QStringLiteral("select get_lock('MorvenaPublish.versao', %1)").arg(segundos));
    // get_lock gives 1 when acquired, 0 on timeout and NULL on error; a missing row or a null
    // reads as 0 here, so anything but 1 counts as held elsewhere.
    if (resultado.linhas.value(0).value(0).toLongLong() != 1)
        throw Erro(QStringLiteral("outra publicação está em andamento neste banco; "
                                  "tente de novo quando ela terminar"));
}

QList<LinhaVersaoExistente> LerLinhasVersao(ConexaoBanco& conexao) {
    ResultadoConsulta resultado;
    try {
        resultado =
            conexao.Consultar(QStringLiteral("select id, arquivo, versao, path, diretorio from "
                                             "versao order by id"));
    } catch (const ErroBanco& erro) {
        // Only a missing table is taken as "nothing published"; every other server error
        // propagates unchanged.
        if (erro.codigo() == kTabelaInexistente)
            return {};
        throw;
    }
    QList<LinhaVersaoExistente> linhas;
    for (const QList<QVariant>& valores : resultado.linhas)
        linhas.append({valores.value(0).toLongLong(), valores.value(1).toString(),
                       valores.value(2).toString(), valores.value(3).toString(),
                       valores.value(4).toString()});
    return linhas;
}

void CriarTabelaVersaoSeFaltar(ConexaoBanco& conexao) {
    conexao.Consultar(
        QStringLiteral(
            "create table if not exists versao (id int not null auto_increment primary key, "
            "arquivo varchar(%1), versao varchar(%2), path varchar(%2), diretorio varchar(%2)) "
            "character set utf8mb4")
            .arg(kTamanhoMaximoArquivo)
            .arg(kTamanhoMaximoTexto));
}

void GravarLinhaVersao(ConexaoBanco& conexao, const LinhaVersaoNova& linha, qlonglong id) {
    const QString arquivo = Literal(conexao, linha.nomes.arquivo);
    const QString versao = Literal(conexao, linha.versao);
    const QString path = Literal(conexao, linha.nomes.path);
    const QString diretorio = Literal(conexao, linha.diretorio);
    // A negative id means no existing row matched, and the server's auto_increment assigns the new
    // id.
    if (id < 0)
        conexao.Consultar(QStringLiteral("insert into versao (arquivo, versao, path, diretorio) "
                                         "values (%1, %2, %3, %4)")
                              .arg(arquivo, versao, path, diretorio));
    else
        conexao.Consultar(QStringLiteral("update versao set arquivo = %1, versao = %2, "
                                         "path = %3, diretorio = %4 where id = %5")
                              // One pass: a "%N" inside a value is never taken for a marker.
                              .arg(arquivo, versao, path, diretorio, QString::number(id)));
}
