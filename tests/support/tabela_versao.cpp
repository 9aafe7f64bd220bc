/*
 * Sets up the versao table through a ConexaoBanco opened per call, building SQL text in which each
 * value is quoted by Literal. RecriarTabelaVersao leaves an empty table, and PublicarLinha updates
 * or adds the row of one arquivo. InserirLinhas appends rows as given, such as the fixed list from
 * LinhasQueNuncaInstalam.
 */
#include "tests/support/tabela_versao.h"

#include "publish/publicacao_tabela.h"

#include <QStringList>

namespace teste {
namespace {

// Wraps the connection's Escapar output in single quotes, so each value becomes a SQL string
// literal.
QString Literal(const ConexaoBanco& conexao, const QString& valor) {
    return u'\'' + conexao.Escapar(valor) + u'\'';
}

} // namespace

void RecriarTabelaVersao(const ConfiguracaoBanco& banco) {
    ConexaoBanco conexao(banco);
    // "if exists" lets this run on a fresh server; with the table gone, CriarTabelaVersaoSeFaltar
    // always creates it.
    conexao.Consultar(QStringLiteral("drop table if exists versao"));
    CriarTabelaVersaoSeFaltar(conexao);
}

void PublicarLinha(const ConfiguracaoBanco& banco, const QString& arquivo, const QString& versao,
                   const QString& path, const QString& diretorio) {
    ConexaoBanco conexao(banco);
    const auto literal = [&](const QString& valor) { return Literal(conexao, valor); };
    const QString a = literal(arquivo), v = literal(versao), p = literal(path),
                  d = literal(diretorio);
    // One pass each: a "%N" inside a value is never taken for a marker.
    conexao.Consultar(
        QStringLiteral(
            "update versao set versao = %2, path = %3, diretorio = %4 where arquivo = %1")
            .arg(a, v, p, d));
    // Runs after the update. When a row already matched, "not exists" yields nothing and no
    // duplicate is added; otherwise the select from dual produces one row to append. The
    // multi-argument arg fills both %1 markers.
    conexao.Consultar(QStringLiteral("insert into versao (arquivo, versao, path, diretorio) select "
                                     "%1, %2, %3, %4 from dual where not exists "
                                     "(select 1 from versao where arquivo = %1)")
                          .arg(a, v, p, d));
}

const QList<LinhaPublicada>& LinhasQueNuncaInstalam() {
    // Built on the first call and returned by reference for the rest of the process. Each row
    // breaks one rule and keeps its other fields ordinary: arquivo null, empty, CON or ../fora;
    // diretorio .. or ../..; or a ? in path.
    static const QList<LinhaPublicada> linhas{
        {std::nullopt, QStringLiteral("1"), QStringLiteral("Nulo.dll"),
         QStringLiteral("Aplicacao")},
        {QString(), QStringLiteral("1"), QStringLiteral("Vazio.dll"), QStringLiteral("Aplicacao")},
        {QStringLiteral("CON"), QStringLiteral("1"), QStringLiteral("CON.dll"),
         QStringLiteral("Aplicacao")},
        {QStringLiteral("../fora"), QStringLiteral("1"), QStringLiteral("fora.txt"),
         QStringLiteral("Aplicacao")},
        {QStringLiteral("Fuga"), QStringLiteral("1"), QStringLiteral("Fuga.dll"),
         QStringLiteral("..")},
        {QStringLiteral("Outro"), QStringLiteral("1"), QStringLiteral("Outro.txt"),
         QStringLiteral("../..")},
        {QStringLiteral("Leiame"), QStringLiteral("1"), QStringLiteral("Leiame.tx?"),
         QStringLiteral("Aplicacao")},
    };
    return linhas;
}

void InserirLinhas(const ConfiguracaoBanco& banco, const QList<LinhaPublicada>& linhas) {
    ConexaoBanco conexao(banco);
    for (const LinhaPublicada& linha : linhas) {
        // An absent arquivo goes in as the bare keyword null, unquoted, so the column holds SQL
        // NULL rather than a string.
        const QString arquivo =
            linha.arquivo ? Literal(conexao, *linha.arquivo) : QStringLiteral("null");
        conexao.Consultar(QStringLiteral("insert into versao (arquivo, versao, path, diretorio) "
                                         "values (%1, %2, %3, %4)")
                              .arg(arquivo, Literal(conexao, linha.versao),
                                   Literal(conexao, linha.path),
                                   Literal(conexao, linha.diretorio)));
    }
}

} // namespace teste
