#include "tests/support/tabela_versao.h"

#include "publish/publicacao_tabela.h"

namespace teste {

void RecriarTabelaVersao(const ConfiguracaoBanco& banco) {
    ConexaoBanco conexao(banco);
    conexao.Consultar(QStringLiteral("drop table if exists versao"));
    CriarTabelaVersaoSeFaltar(conexao);
}

void PublicarLinha(const ConfiguracaoBanco& banco, const QString& arquivo, const QString& versao,
                   const QString& path, const QString& diretorio) {
    ConexaoBanco conexao(banco);
    const auto literal = [&](const QString& valor) {
        return u'\'' + conexao.Escapar(valor) + u'\'';
    };
    const QString a = literal(arquivo), v = literal(versao), p = literal(path),
                  d = literal(diretorio);
    // One pass each: a "%N" inside a value is never taken for a marker.
    conexao.Consultar(
        QStringLiteral(
            "update versao set versao = %2, path = %3, diretorio = %4 where arquivo = %1")
            .arg(a, v, p, d));
    conexao.Consultar(QStringLiteral("insert into versao (arquivo, versao, path, diretorio) select "
                                     "%1, %2, %3, %4 from dual where not exists "
                                     "(select 1 from versao where arquivo = %1)")
                          .arg(a, v, p, d));
}

} // namespace teste
