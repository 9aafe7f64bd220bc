// MorvenaPublish signing what it publishes, and making key pairs, checked with the real minisign
// tool and with the launcher's own check.
#include "tests/publish/publicacao_teste.h"
#include "tests/support/arquivos.h"
#include "tests/support/minisign_ferramenta.h"
#include "update/minisign.h"
#include "update/minisign_comentario.h"
#include "update/pasta_programa.h"

#include <QFileInfo>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

// A key pair from `minisign -G -W` beside the publication's folders.
class PublicacaoAssinada : public teste::TestePublicacao {
protected:
    // After the base setup, skips the whole test when minisign is missing, since the key pair
    // below and every check here need it; -W makes a key without a password, so later signing asks
    // for none.
    void SetUp() override {
        TestePublicacao::SetUp();
        if (!teste::MinisignPresente())
            GTEST_SKIP() << "minisign não está no PATH";
        ASSERT_EQ(Executar({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"),
                            QStringLiteral("k.pub"), QStringLiteral("-s"), QStringLiteral("k.key")})
                      .codigo,
                  0);
    }

    // Runs minisign in the folder Caminho gives for an empty name, where k.pub and k.key sit, so
    // the tests can pass those bare names.
    teste::ExecucaoMinisign Executar(const QStringList& argumentos) const {
        return teste::Minisign(argumentos, Caminho(QString()));
    }
};

// Three sources of different sizes and seeds, one of them a folder, each become one row of versao;
// each row's download must carry a signature that both minisign and the launcher's code accept,
// with the trusted comment built from that row and the download's size.
TEST_F(PublicacaoAssinada, CadaSeTemUmaAssinaturaQueOMinisignAceitaComOComentarioDaSuaLinha) {
    CriarOrigem(QStringLiteral("Financeiro.exe"), teste::DadosDeExemplo(300'000, 1));
    CriarOrigem(QStringLiteral("Modulo.v2.dll"), teste::DadosDeExemplo(5'000, 2));
    CriarOrigem(QStringLiteral("Relatorios/Caixa.fr3"), teste::DadosDeExemplo(20'000, 3));

    const teste::ExecucaoPublish execucao =
        Publicar(QStringLiteral("Aplicacao"),
                 {QStringLiteral("Financeiro.exe"), QStringLiteral("Modulo.v2.dll"),
                  QStringLiteral("Relatorios")},
                 {QStringLiteral("--chave"), QStringLiteral("k.key"), QStringLiteral("--versao"),
                  QStringLiteral("7.1")});

    ASSERT_EQ(execucao.codigo, 0) << execucao.erros.toStdString();
    const QString publica = teste::LinhaChavePublica(Caminho(QStringLiteral("k.pub")));
    const QList<QStringList> linhas = teste::LinhasVersao();
    // One row per name given: the folder Relatorios counts once, not once per file inside it.
    ASSERT_EQ(linhas.size(), 3);
    QStringList esperados;
    for (const QStringList& valores : linhas) {
        const LinhaVersao linha{std::nullopt, valores[0], valores[1], valores[2], valores[3]};
        const QString nome = NomeBaixado(linha.arquivo());
        const QString se = Download(linha.diretorio(), nome);
        // The size passed to ComentarioDaLinha is that of the downloaded file, so the comment is
        // checked against what the server holds.
        const qint64 tamanho = QFileInfo(se).size();
        const QByteArray comentario = minisign::ComentarioDaLinha(linha, tamanho);

        // minisign -V looks for the signature at the file's name plus .minisig and, on success,
        // prints the trusted comment.
        const teste::ExecucaoMinisign verificacao = Executar(
            {QStringLiteral("-V"), QStringLiteral("-P"), publica, QStringLiteral("-m"), se});
        EXPECT_EQ(verificacao.codigo, 0) << nome.toStdString() << verificacao.erros.toStdString();
        EXPECT_THAT(verificacao.saida.toStdString(),
                    HasSubstr("Trusted comment: " + comentario.toStdString()));

        // The same signature goes through the launcher's own parser and check, then its trusted
        // comment is matched against the row and the size.
        const minisign::Assinatura assinatura =
            minisign::LerAssinatura(teste::LerArquivo(se + QStringLiteral(".minisig")));
        minisign::VerificarAssinatura(assinatura, minisign::ResumoDoArquivo(se),
                                      minisign::LerChavesPublicas(publica));
        const minisign::ComentarioConfiavel lido =
            minisign::LerComentario(assinatura.comentarioConfiavel);
        minisign::ConferirLinha(lido, linha);
        minisign::ConferirTamanho(lido, tamanho);
        esperados << QStringLiteral("download/Aplicacao/") + nome
                  << QStringLiteral("download/Aplicacao/") + nome + QStringLiteral(".minisig");
    }
    // Modulo.v2.dll travels whole in arquivo: its path is "", which the comment holds as "".
    EXPECT_EQ(linhas[1][2], QStringLiteral(""));
    // The tree under Raiz must hold exactly the downloads and their .minisig files; esperados is
    // sorted to match the order of that listing.
    QStringList gravados;
    for (const auto& [nome, conteudo] : teste::ConteudoDaArvore(Raiz()))
        gravados << nome;
    esperados.sort();
    EXPECT_EQ(gravados, esperados);
}

// The tool's own minisign command line signs the same way by hand.
TEST_F(PublicacaoAssinada, GerarChaveCriaUmParQueOMinisignUsaESemSobrescrever) {
    // --gerar-chave writes nova.key and nova.pub in that folder and prints the public key line,
    // which minisign then uses to sign and verify a file.
    const teste::ExecucaoPublish geracao = teste::ExecutarPublish(
        {QStringLiteral("--gerar-chave"), QStringLiteral("nova")}, Caminho(QString()));

    ASSERT_EQ(geracao.codigo, 0) << geracao.erros.toStdString();
    const QString publica = teste::LinhaChavePublica(Caminho(QStringLiteral("nova.pub")));
    EXPECT_EQ(geracao.saida.trimmed(), publica);
    CriarOrigem(QStringLiteral("f.se"), teste::DadosDeExemplo(1'000));
    EXPECT_EQ(Executar({QStringLiteral("-S"), QStringLiteral("-s"), QStringLiteral("nova.key"),
                        QStringLiteral("-m"), QStringLiteral("origem/f.se")})
                  .codigo,
              0);
    EXPECT_EQ(Executar({QStringLiteral("-V"), QStringLiteral("-P"), publica, QStringLiteral("-m"),
                        QStringLiteral("origem/f.se")})
                  .codigo,
              0);

    // Kept to show that the refused second run leaves the secret key byte for byte as it was.
    const QByteArray chave = teste::LerArquivo(Caminho(QStringLiteral("nova.key")));
    const teste::ExecucaoPublish outra = teste::ExecutarPublish(
        {QStringLiteral("--gerar-chave"), QStringLiteral("nova")}, Caminho(QString()));
    // A second run with the same prefix must fail, name the existing nova.key, and leave both
    // files untouched.
    EXPECT_NE(outra.codigo, 0);
    EXPECT_THAT(outra.erros.toStdString(), HasSubstr("nova.key\" já existe"));
    EXPECT_EQ(teste::LerArquivo(Caminho(QStringLiteral("nova.key"))), chave);
    EXPECT_EQ(teste::LinhaChavePublica(Caminho(QStringLiteral("nova.pub"))), publica);
}

} // namespace
