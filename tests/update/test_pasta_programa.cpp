#include "update/pasta_programa.h"

#include "tests/support/arquivos.h"
#include "tests/support/casos_nomes.h"
#include "tests/support/construtor_zip.h"
#include "tests/support/programa_teste.h"
#include "update/instalacao_p.h"
#include "update/zip_extracao_p.h"

#include <QDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class RegraDeNomes : public ::testing::TestWithParam<teste::CasoNome> {};

TEST_P(RegraDeNomes, CadaNomeTemSeuMotivo) {
    const teste::CasoNome& caso = GetParam();
    EXPECT_EQ(AvaliarNome(caso.nome), caso.recusa);
    EXPECT_EQ(NomeSimplesSeguro(caso.nome), caso.recusa == RecusaNome::Nenhuma);
}

INSTANTIATE_TEST_SUITE_P(Casos, RegraDeNomes, ::testing::ValuesIn(teste::CasosDeNomes()),
                         [](const auto& info) { return std::string(info.param.caso); });

// An entry's folders are dropped, so only a name without separators is its bare name; an
// empty one would make a folder entry, and libzip stores no control character in a name but
// tab and line feed.
bool CabeNumaEntrada(const QString& nome) {
    return !nome.isEmpty() && !nome.contains(u'/') && !nome.contains(u'\\') &&
           std::none_of(nome.begin(), nome.end(),
                        [](QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\n'; });
}

class NomesNoDisco : public teste::ProgramaTemporario,
                     public ::testing::WithParamInterface<teste::CasoNome> {};

// Linux would create every one of these names; the launcher must still refuse what Windows
// could not hold, wherever a name from the publisher becomes a file or a folder.
TEST_P(NomesNoDisco, ALinhaEAEntradaSeguemARegra) {
    const teste::CasoNome& caso = GetParam();
    const QByteArray conteudo = "conteúdo";
    const bool seguro = caso.recusa == RecusaNome::Nenhuma;
    Baixado("Manual", conteudo);
    const QMap<QString, QByteArray> antes = Foto();

    EXPECT_EQ(InstalarArquivo(teste::Nomes("Manual", "Manual.pdf", caso.nome), programa, janela),
              seguro)
        << "como diretorio";
    if (seguro)
        EXPECT_EQ(teste::LerArquivo(programa + caso.nome + "/Manual.pdf"), conteudo);
    else
        EXPECT_EQ(Foto(), antes);

    if (!CabeNumaEntrada(caso.nome))
        return;
    if (seguro)
        QDir(programa + caso.nome).removeRecursively();
    const QString zip = raiz + "/Pacote.zip";
    teste::EscreverArquivo(
        zip, teste::CriarZip({{"bom.txt", conteudo}, {"pasta/" + caso.nome, conteudo}}));
    const FimExtracao fim = ExtrairArquivoZip(zip, programa, janela);
    EXPECT_EQ(fim, seguro ? FimExtracao::Completa : FimExtracao::ComEntradasPuladas)
        << "como entrada";
    EXPECT_EQ(teste::LerArquivo(programa + "bom.txt"), conteudo);
    QStringList esperados{"bom.txt"};
    if (seguro)
        esperados << caso.nome;
    esperados.sort();
    EXPECT_EQ(QDir(programa).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              esperados);
}

INSTANTIATE_TEST_SUITE_P(Casos, NomesNoDisco, ::testing::ValuesIn(teste::CasosDeNomes()),
                         [](const auto& info) { return std::string(info.param.caso); });

} // namespace
