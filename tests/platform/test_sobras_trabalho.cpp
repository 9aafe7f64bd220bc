#include "platform/arquivos.h"

#include "tests/support/arquivos.h"
#include "tests/support/fora.h"

#include <QDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

// The work files a killed run left beside the files it was writing, and the files a replacement
// set aside: which names count as one, and that removing them never reaches through a link nor
// into a folder.

namespace {

using plataforma::ArquivoNovo;
using plataforma::RemoverSobrasDeTrabalho;
using teste::ComFora;

QStringList TudoEm(const QString& pasta) {
    return QDir(pasta).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

void CriarPasta(const QString& caminho) {
    ASSERT_EQ(::mkdir(QFile::encodeName(caminho).constData(), 0755), 0) << caminho.toStdString();
}

struct CasoNome {
    const char* nome;
    bool removido;
};

const CasoNome kNomes[] = {
    {".Financeiro.exe.novo-1f2e3d4c5b6a7980", true}, // 16 digits, the most a number has
    {".a.novo-0", true},
    {"..oculto.novo-ff", true},                        // the work file of a hidden file
    {".Grande.bin.novo-1.novo-abc", true},             // of a file whose own name looks like one
    {"Financeiro.exe.novo-1f", false},                 // no leading dot
    {".Financeiro.exe.novo-1F", false},                // upper-case digit
    {".Financeiro.exe.novo-1f2e3d4c5b6a79801", false}, // 17 digits
    {".Financeiro.exe.novo-1f.tmp", false},            // something after the digits
    {".Financeiro.exe.novo-1fz", false},
    {".Financeiro.exe.novo-", false}, // no digits
    {".novo-1f", false},              // nothing between the dot and the mark
    {".Financeiro.exe.velho-1f", false},
    {"Financeiro.exe", false},
    // Set aside by a replacement: removed while the file it stood for is there.
    {"Financeiro.exe.antigo", true},
    {"Relatorio.dll.antigo", false}, // no Relatorio.dll beside it: perhaps the product's own
    {".antigo", false},
    {"Financeiro.exe.antigo.txt", false},
};

TEST_F(ComFora, SoArquivosELinksComONomeExatoDeTrabalhoSaem) {
    QStringList ficam;
    int esperados = 0;
    for (const CasoNome& caso : kNomes) {
        teste::EscreverArquivo(Caminho(caso.nome), "conteúdo");
        if (caso.removido)
            ++esperados;
        else
            ficam << caso.nome;
    }
    // Named like work files, yet no file or link: a folder and what it holds, and a pipe.
    CriarPasta(Caminho(".Schemas.novo-1"));
    teste::EscreverArquivo(Caminho(".Schemas.novo-1/.x.xsd.novo-2"), "em subpasta");
    ASSERT_EQ(::mkfifo(QFile::encodeName(Caminho(".fila.novo-3")).constData(), 0644), 0);
    ficam << ".Schemas.novo-1"
          << ".fila.novo-3";
    // Links named like work files go as links; what they point at stays.
    const teste::Retrato arquivoDeFora = teste::PlantarArquivoDeFora(Fora("arquivo"));
    CriarPasta(Fora("pasta"));
    teste::EscreverArquivo(Fora("pasta/.de_fora.novo-4"), "de fora");
    teste::CriarLink(Fora("arquivo"), Caminho(".Boletos.dll.novo-5"));
    teste::CriarLink(Fora("pasta"), Caminho(".Pasta.novo-6"));
    teste::CriarLink(Fora("nada"), Caminho(".Quebrado.novo-7"));
    esperados += 3;

    EXPECT_EQ(RemoverSobrasDeTrabalho(Caminho("")), esperados);

    ficam.sort();
    EXPECT_EQ(TudoEm(Caminho("")), ficam);
    EXPECT_EQ(TudoEm(Caminho(".Schemas.novo-1")), QStringList({".x.xsd.novo-2"}));
    EXPECT_EQ(teste::RetratoDe(Fora("arquivo")), arquivoDeFora);
    EXPECT_EQ(TudoEm(Fora("pasta")), QStringList({".de_fora.novo-4"}));
}

TEST_F(ComFora, UmLinkNoLugarDaPastaNaoLevaANadaAtrasDele) {
    CriarPasta(Fora("pasta"));
    teste::EscreverArquivo(Fora("pasta/.Financeiro.exe.novo-1f"), "de fora");
    teste::CriarLink(Fora("pasta"), Caminho("Schemas"));

    for (const QString& pasta : {Caminho("Schemas"), Caminho("Schemas/")}) {
        SCOPED_TRACE(pasta.toStdString());
        EXPECT_EQ(RemoverSobrasDeTrabalho(pasta), 0);
        EXPECT_EQ(TudoEm(Fora("pasta")), QStringList({".Financeiro.exe.novo-1f"}));
        EXPECT_EQ(teste::AlvoDoLink(Caminho("Schemas")), Fora("pasta"));
    }
}

// A kill between setting a running program aside and putting the new file in its place leaves
// the name free, the old file set aside and the new one as a work file: the old one goes back.
// Without its work file beside it, a name of that form may be the product's own, and stays.
TEST_F(ComFora, OQueFoiPostoDeLadoVoltaQuandoONovoNaoChegou) {
    teste::EscreverArquivo(Caminho("MorvenaServer.exe.antigo"), "velho");
    teste::EscreverArquivo(Caminho(".MorvenaServer.exe.novo-9a"), "novo");
    teste::EscreverArquivo(Caminho("Relatorio.dll.antigo"), "do produto");
    teste::EscreverArquivo(Caminho(".Outro.dll.novo-1"), "de outro");

    EXPECT_EQ(RemoverSobrasDeTrabalho(Caminho("")), 3);

    EXPECT_EQ(TudoEm(Caminho("")), QStringList({"MorvenaServer.exe", "Relatorio.dll.antigo"}));
    EXPECT_EQ(teste::LerArquivo(Caminho("MorvenaServer.exe")), "velho");
    EXPECT_EQ(teste::LerArquivo(Caminho("Relatorio.dll.antigo")), "do produto");
}

// What the writer names its work file and what is recognised as one are the same form, also for
// a name long enough to be cut.
TEST_F(ComFora, OArquivoDeTrabalhoDeUmaGravacaoInterrompidaSai) {
    const QString longo = Caminho(QString(250, u'n') + QStringLiteral(".dll"));
    {
        ArquivoNovo curto(Caminho("Financeiro.exe"));
        ArquivoNovo comprido(longo);
        curto.Gravar("meio", 4);
        ASSERT_EQ(TudoEm(Caminho("")).size(), 2);

        EXPECT_EQ(RemoverSobrasDeTrabalho(Caminho("")), 2);
        EXPECT_EQ(TudoEm(Caminho("")), QStringList());
    }
    EXPECT_EQ(TudoEm(Caminho("")), QStringList());
}

} // namespace
