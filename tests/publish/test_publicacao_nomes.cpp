#include "publish/publicacao_erro.h"
#include "publish/publicacao_nomes.h"
#include "update/instalacao.h"

#include <gtest/gtest.h>

namespace {

struct Mapeamento {
    QString nome;
    bool pasta;
    QString arquivo, path, download;
};

// The row must bring the file back under its own name through the launcher's own rules, and
// its download name must be the name before the last dot, whatever dots come earlier.
TEST(NomesPublicados, OLauncherReinstalaOMesmoNome) {
    const Mapeamento casos[] = {
        {"Financeiro.exe", false, "Financeiro", "Financeiro.exe", "Financeiro.se"},
        {"LEIAME", false, "LEIAME", "LEIAME", "LEIAME.se"},
        {"Modulo.v2.dll", false, "Modulo.v2.dll", "", "Modulo.v2.se"},
        {"nfe_v4.00.xsd", false, "nfe_v4.00.xsd", "", "nfe_v4.00.se"},
        {"Relatório Anual.pdf", false, "Relatório Anual", "Relatório Anual.pdf",
         "Relatório Anual.se"},
        {"Relatorios", true, "Relatorios", "Relatorios.zip", "Relatorios.se"},
        {"Relatorios.2024", true, "Relatorios.2024", "Relatorios.2024.zip", "Relatorios.se"},
    };
    for (const Mapeamento& caso : casos) {
        SCOPED_TRACE(caso.nome.toStdString());
        const NomesPublicados nomes =
            caso.pasta ? NomesDaPasta(caso.nome) : NomesDoArquivo(caso.nome);
        EXPECT_EQ(nomes.arquivo, caso.arquivo);
        EXPECT_EQ(nomes.path, caso.path);
        EXPECT_EQ(NomeBase(nomes.arquivo) + ".se", caso.download);
        EXPECT_EQ(nomes.arquivo + ExtensaoPath(nomes.path),
                  caso.pasta ? caso.nome + ".zip" : caso.nome);
        EXPECT_EQ(ExtensaoPath(nomes.path) == ".zip", caso.pasta);
    }
}

TEST(NomesPublicados, RecusaNomesQueOLauncherNaoGravaria) {
    for (const QString nome :
         {"", ".", "..", "a/b.dll", "a\\b.dll", "C:b.dll", "a?.dll", "a*.dll", "tab\t.dll", "fim.",
          "fim ", ".exe", ".oculto", "nul.txt", "COM1", "Aux.v2.dll"}) {
        SCOPED_TRACE(nome.toStdString());
        EXPECT_THROW(NomesDoArquivo(nome), ErroPublicacao);
    }
    EXPECT_THROW(NomesDoArquivo(QString(101, u'a') + ".exe"), ErroPublicacao);
    for (const QString& nome : {QString(100, u'a') + ".exe", QString("Console.exe"),
                                QString("COM10.dll"), QString("a..b.dll")})
        EXPECT_NO_THROW(NomesDoArquivo(nome)) << nome.toStdString();
    EXPECT_THROW(NomesDaPasta(QString(101, u'a')), ErroPublicacao);
}

TEST(NomesPublicados, SoOsDiretoriosQueOLauncherInstala) {
    EXPECT_TRUE(DiretorioConhecido("Aplicacao"));
    EXPECT_TRUE(DiretorioConhecido("SchemasNFe"));
    for (const char* outro : {"aplicacao", "SCHEMASNFE", "", "Aplicacao/", "../Aplicacao"})
        EXPECT_FALSE(DiretorioConhecido(outro)) << outro;
}

} // namespace
