/*
 * Runs the publisher on inputs it must refuse and checks that a refusal leaves no trace: nonzero
 * exit, nothing on stdout, one stderr line starting with the program's name and holding the case's
 * reason, and the download tree and versao table as they were. The fixture seeds two rows as an
 * older publisher wrote them, an existing Cadastro.se on the server, and the source files the
 * cases use, so each case fails for its own reason.
 */
#include "tests/publish/publicacao_teste.h"
#include "tests/support/arquivos.h"
#include "tests/support/mariadb_teste.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

struct Recusa {
    const char* caso;
    QString diretorio;
    QStringList nomes; // under the origin folder, except "/", "." and ".." given as they are
    QStringList extras;
    const char* motivo; // part of the one line on stderr
};

// These reach the publisher as given rather than under the origin folder, so they test the names
// themselves.
const QStringList kComoDados{QStringLiteral("/"), QStringLiteral("."), QStringLiteral("..")};

// Names the case in the test's name rather than as bytes.
void PrintTo(const Recusa& recusa, std::ostream* saida) {
    *saida << recusa.caso;
}

// A valid file comes first in most cases: it must not be published either.
const Recusa kRecusas[] = {
    {"LetraDeUnidade", "Aplicacao", {"Novo.exe", "C:Financeiro.exe"}, {}, "unidade"},
    {"BarraInvertida", "Aplicacao", {"Novo.exe", "..\\Financeiro.exe"}, {}, "separador"},
    {"PastaPai", "Aplicacao", {"Novo.exe", ".."}, {}, "sairia da pasta"},
    {"PastaAtual", "Aplicacao", {"."}, {}, "sairia da pasta"},
    {"RaizDoSistema", "Aplicacao", {"/"}, {}, "sairia da pasta"},
    {"DiretorioDesconhecido", "aplicacao", {"Novo.exe"}, {}, "desconhecido"},
    {"DiretorioQueSobe", "../Aplicacao", {"Novo.exe"}, {}, "desconhecido"},
    {"MesmoDownloadNaChamada", "Aplicacao", {"Novo.exe", "novo.dll"}, {}, "\"Novo.se\""},
    {"PastaEArquivoDeMesmoNome",
     "Aplicacao",
     {"Relatorios", "Relatorios.exe"},
     {},
     "\"Relatorios.se\""},
    {"MesmoDownloadDaTabela", "Aplicacao", {"Novo.exe", "Cadastro.dll"}, {}, "da linha 1"},
    {"MesmoNomeInstaladoDaTabela", "Aplicacao", {"Modulo.v2.dll"}, {}, "mesmo nome instalado"},
    {"NomesRepetidosNaPasta", "Aplicacao", {"Novo.exe", "Repetidos"}, {}, "sem subpastas"},
    {"PastaVazia", "Aplicacao", {"Vazia"}, {}, "não tem arquivos"},
    {"ArquivoLongo", "Aplicacao", {QString(101, u'a') + ".exe"}, {}, "passa de 100"},
    {"SemNomeAntesDaExtensao", "Aplicacao", {".exe"}, {}, "não há nome antes"},
    {"ArquivoQueNaoExiste", "Aplicacao", {"Novo.exe", "Sumido.exe"}, {}, "não encontrado"},
    {"VersaoLonga", "Aplicacao", {"Novo.exe"}, {"--versao", QString(601, u'9')}, "600"},
    {"SenhaErrada", "Aplicacao", {"Novo.exe"}, {"--senha", "errada"}, "Access denied"},
    {"PortaInvalida", "Aplicacao", {"Novo.exe"}, {"--porta", "70000"}, "porta"},
    {"SemArquivos", "Aplicacao", {}, {}, "nenhum arquivo"},
    // The longest names and a versao of control characters, each written as six bytes.
    {"ComentarioConfiavelLongo",
     "Aplicacao",
     {"Novo.exe", QString(100, u'a') + u'.' + QString(150, u'e')},
     {"--chave", "k.key", "--versao", QString(600, u'\x01')},
     "limite de 4000"},
    {"ChaveInexistente", "Aplicacao", {"Novo.exe"}, {"--chave", "sumida.key"}, "sumida.key"},
};

class Recusas : public teste::TestePublicacao, public ::testing::WithParamInterface<Recusa> {
protected:
    // Cadastro's download is Cadastro.se, so Cadastro.dll from the origin collides with row 1. The
    // Modulo.v2 row splits Modulo.v2.dll into arquivo and path, while the publisher keeps it whole
    // with an empty path; both would install as Modulo.v2.dll.
    void SetUp() override {
        TestePublicacao::SetUp();
        // Rows as an older publisher wrote them, and one row's file already on the server.
        teste::ExecutarSql(
            {QStringLiteral("insert into versao (arquivo, versao, path, diretorio) values "
                            "('Cadastro', '1', 'Cadastro.exe', 'Aplicacao'), "
                            "('Modulo.v2', '1', 'Modulo.v2.dll', 'Aplicacao')")});
        // Cadastro.se holds old bytes; the tree comparison then shows the refused run wrote
        // nothing over it.
        ASSERT_TRUE(QDir().mkpath(Download(QStringLiteral("Aplicacao"), QString())));
        teste::EscreverArquivo(Download(QStringLiteral("Aplicacao"), QStringLiteral("Cadastro.se")),
                               "antigo");
        // Novo.exe and novo.dll share a download name apart from case, Relatorios and
        // Relatorios.exe share it exactly, and Repetidos holds two files that differ only in case
        // across subfolders.
        for (const char* nome :
             {"Novo.exe", "novo.dll", "C:Financeiro.exe", "..\\Financeiro.exe", "Relatorios.exe",
              "Relatorios/Caixa.fr3", "Cadastro.dll", "Modulo.v2.dll", "Repetidos/a/Nota.xml",
              "Repetidos/b/nota.XML", ".exe"})
            CriarOrigem(QString::fromUtf8(nome), "conteúdo");
        CriarOrigem(QString(101, u'a') + QStringLiteral(".exe"), "conteúdo");
        // A 251-character name whose part before the last dot is exactly 100 passes the length
        // check, so it only adds bulk to the trusted comment in ComentarioConfiavelLongo.
        CriarOrigem(QString(100, u'a') + u'.' + QString(150, u'e'), "conteúdo");
        ASSERT_TRUE(QDir().mkpath(Origem(QStringLiteral("Vazia"))));
    }
};

TEST_P(Recusas, UmaLinhaDeMotivoSaidaNaoZeroENadaGravado) {
    const Recusa& recusa = GetParam();
    const auto arvoreAntes = teste::ConteudoDaArvore(Raiz());
    const QList<QStringList> linhasAntes = teste::LinhasVersao();

    QStringList argumentos{QStringLiteral("--raiz"), Raiz(), QStringLiteral("--diretorio"),
                           recusa.diretorio};
    for (const QString& nome : recusa.nomes)
        argumentos.append(kComoDados.contains(nome) ? nome : Origem(nome));
    const teste::ExecucaoPublish execucao = teste::ExecutarPublish(argumentos + recusa.extras);

    EXPECT_NE(execucao.codigo, 0);
    EXPECT_TRUE(execucao.saida.isEmpty()) << execucao.saida.toStdString();
    // stderr ends in a newline, so for a single line section -1 is empty and section -2 is that
    // line.
    const QString ultima = execucao.erros.section(u'\n', -2, -2);
    EXPECT_TRUE(ultima.startsWith(QStringLiteral("MorvenaPublish: "))) << ultima.toStdString();
    EXPECT_THAT(ultima.toStdString(), HasSubstr(recusa.motivo));
    EXPECT_FALSE(execucao.erros.contains(QStringLiteral("publicando")))
        << "nothing may start before every check passed: " << execucao.erros.toStdString();
    // With the final newline, a count of one means exactly one line on stderr.
    EXPECT_EQ(execucao.erros.count(u'\n'), 1) << execucao.erros.toStdString();
    // Compared with the snapshots taken before the run.
    EXPECT_EQ(teste::ConteudoDaArvore(Raiz()), arvoreAntes);
    EXPECT_EQ(teste::LinhasVersao(), linhasAntes);
}

INSTANTIATE_TEST_SUITE_P(Publicacao, Recusas, ::testing::ValuesIn(kRecusas),
                         [](const auto& info) { return std::string(info.param.caso); });

} // namespace
