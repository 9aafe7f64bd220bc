/*
 * Loads the program folder's applied-versions table and writes each row as arquivo=versao, finding
 * both columns by field name so their position in the file doesn't matter.
 */
#include "tests/support/aplicadas.h"

#include "update/arquivo_aplicadas_p.h"
#include "update/tabela_versoes.h"

namespace teste {

QStringList Aplicadas(const QString& pastaPrograma) {
    using namespace campos_versao;
    const TabelaVersoes tabela = CarregarAplicadas(pastaPrograma);
    QStringList linhas;
    for (const Linha& linha : tabela.linhas)
        linhas << linha[tabela.IndiceCampo(kArquivo)].toString() + u'=' +
                      linha[tabela.IndiceCampo(kVersao)].toString();
    return linhas;
}

} // namespace teste
