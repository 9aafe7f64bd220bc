// The real launcher built with a publisher's key: files signed with the real minisign tool
// install; a file the publisher did not sign for its row fails that row, the others install and
// the product starts.
#include "tests/programa/programa_completo.h"
#include "tests/support/arquivos.h"
#include "tests/support/minisign_ferramenta.h"
#include "tests/support/tabela_versao.h"
#include "update/linha_versao.h"
#include "update/minisign_comentario.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace teste;

const QString kLauncher = QStringLiteral(LAUNCHER_ASSINADO);
// The key pair the launcher was built with: CHAVE_TESTE.key and CHAVE_TESTE.pub.
const QString kChave = QStringLiteral(CHAVE_TESTE);

// Signs the published file `se` as the publisher does by hand, with the secret key of the pair
// `chave` and the trusted comment of row (arquivo, versao, path) in "Aplicacao"; the signature
// goes beside the file.
void Assinar(const QString& chave, const QString& se, const QString& arquivo, const QString& versao,
             const QString& path) {
    const LinhaVersao linha(std::nullopt, arquivo, versao, path, QStringLiteral("Aplicacao"));
    const QString comentario =
        QString::fromUtf8(minisign::ComentarioDaLinha(linha, QFileInfo(se).size()));
    const ExecucaoMinisign execucao =
        Minisign({"-S", "-s", chave + ".key", "-m", se, "-t", comentario}, QFileInfo(se).path());
    ASSERT_EQ(execucao.codigo, 0) << execucao.erros.toStdString();
}

// One case's publisher, and a folder for what it makes besides.
struct Assinante {
    Publicador& publicador;
    QTemporaryDir trabalho{};

    // Publishes `conteudo` for the row and signs it with the pair `chave`.
    void PublicarAssinado(const QString& arquivo, const QString& versao, const QString& path,
                          const QByteArray& conteudo, const QString& chave = kChave) {
        publicador.Publicar(arquivo, versao, path, conteudo);
        Assinar(chave, publicador.CaminhoPublicado(arquivo), arquivo, versao, path);
    }

    // A key pair of another publisher.
    QString OutraChave() {
        const QString prefixo = trabalho.filePath(QStringLiteral("outra"));
        const ExecucaoMinisign execucao =
            Minisign({"-G", "-W", "-p", prefixo + ".pub", "-s", prefixo + ".key"}, trabalho.path());
        EXPECT_EQ(execucao.codigo, 0) << execucao.erros.toStdString();
        return prefixo;
    }
};

class ProgramaAssinado : public ProgramaCompleto {
protected:
    void SetUp() override {
        if (kLauncher.isEmpty())
            GTEST_SKIP() << "minisign was not found when the build was configured";
        ProgramaCompleto::SetUp();
    }
};

TEST_F(ProgramaAssinado, ArquivosAssinadosComOMinisignInstalam) {
    Assinante assinante{publicador_};
    assinante.PublicarAssinado("Financeiro", "1", "Financeiro.exe", "programa v1");
    assinante.PublicarAssinado("Boletos", "1", "Boletos.dll", "boletos v1");
    Programa programa(kLauncher);

    Executar(programa);

    EXPECT_EQ(programa.Arquivo("Financeiro.exe"), "programa v1");
    EXPECT_EQ(programa.Arquivo("Boletos.dll"), "boletos v1");
    EXPECT_EQ(Aplicadas(programa), QStringList({"Financeiro=1", "Boletos=1"}));
    EXPECT_EQ(ouvinte_->Notificacoes().size(), 1);
    ProdutoIniciado(programa);
}

struct CasoRecusado {
    const char* nome;
    // Puts on the server something other than a good signed file for row Financeiro 2.
    std::function<void(Assinante&)> preparar;

    friend void PrintTo(const CasoRecusado& caso, std::ostream* saida) { *saida << caso.nome; }
};

const CasoRecusado kCasosRecusados[] = {
    // The same size: only the hash tells them apart.
    {"ArquivoAlteradoDepoisDeAssinado",
     [](Assinante& a) {
         a.PublicarAssinado("Financeiro", "2", "Financeiro.exe", "programa v2");
         a.publicador.Publicar("Financeiro", "2", "Financeiro.exe", "programa x2");
     }},
    {"SemAssinatura",
     [](Assinante& a) {
         a.publicador.Publicar("Financeiro", "2", "Financeiro.exe", "programa v2");
     }},
    {"AssinadoPorOutraChave",
     [](Assinante& a) {
         a.PublicarAssinado("Financeiro", "2", "Financeiro.exe", "programa v2", a.OutraChave());
     }},
    // The good pair of the next row, served under this row's names.
    {"ArquivoEAssinaturaDeOutraLinha",
     [](Assinante& a) {
         const QString outra = a.publicador.CaminhoPublicado("Boletos");
         const QString esta = a.publicador.CaminhoPublicado("Financeiro");
         EscreverArquivo(esta, LerArquivo(outra));
         EscreverArquivo(esta + ".minisig", LerArquivo(outra + ".minisig"));
     }},
    {"VersaoAntigaAssinadaParaLinhaNova",
     [](Assinante& a) {
         a.publicador.Publicar("Financeiro", "2", "Financeiro.exe", "programa v0");
         Assinar(kChave, a.publicador.CaminhoPublicado("Financeiro"), "Financeiro", "0",
                 "Financeiro.exe");
     }},
    {"CorpoMaiorQueOAssinado",
     [](Assinante& a) {
         a.PublicarAssinado("Financeiro", "2", "Financeiro.exe", "programa v2");
         const QString se = a.publicador.CaminhoPublicado("Financeiro");
         EscreverArquivo(se, LerArquivo(se) + "mais");
     }},
};

class ProgramaRecusa : public ProgramaAssinado,
                       public ::testing::WithParamInterface<CasoRecusado> {};

// Financeiro 2, first in the table, is refused; Boletos 1 after it installs.
TEST_P(ProgramaRecusa, DeixaOInstaladoNaoRegistraEOProdutoInicia) {
    PublicarLinha(BancoDoPrograma(), "Financeiro", "2", "Financeiro.exe", "Aplicacao");
    Assinante assinante{publicador_};
    assinante.PublicarAssinado("Boletos", "1", "Boletos.dll", "boletos v1");
    GetParam().preparar(assinante);
    Programa programa(kLauncher);
    EscreverArquivo(programa.Pasta() + "Financeiro.exe", "programa v1");

    Executar(programa);

    EXPECT_EQ(programa.Arquivo("Financeiro.exe"), "programa v1");
    EXPECT_EQ(programa.Arquivo("Boletos.dll"), "boletos v1");
    EXPECT_EQ(Aplicadas(programa), QStringList{"Boletos=1"});
    EXPECT_TRUE(programa.Arquivo("update.falhas").contains(R"("arquivo":"Financeiro")"));
    EXPECT_TRUE(ouvinte_->Notificacoes().isEmpty());
    ProdutoIniciado(programa);
}

INSTANTIATE_TEST_SUITE_P(Casos, ProgramaRecusa, ::testing::ValuesIn(kCasosRecusados),
                         [](const auto& info) { return std::string(info.param.nome); });

} // namespace
