/*
 * Tests the publisher end to end. Each test writes files under origem, runs MorvenaPublish and
 * checks the versao rows and the .se files under raiz/download. Several then install those rows
 * the way the launcher does, to prove the original files come back. BitsDasEntradas walks a ZIP's
 * central directory by hand to check the UTF-8 name flag. The remaining tests cover republishing,
 * case-insensitive row matching, quoting, a missing table, progress output, the publication lock
 * and the help text.
 */
#include "base/erros.h"
#include "codec/codec_se.h"
#include "publish/publicacao_tabela.h"
#include "tests/publish/publicacao_teste.h"
#include "tests/support/arquivos.h"
#include "tests/support/janela_falsa.h"
#include "tests/support/mariadb_teste.h"
#include "update/banco_dados.h"
#include "update/instalacao_p.h"

#include <QDir>
#include <QFile>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using teste::DadosDeExemplo;
using teste::LerArquivo;
using ::testing::HasSubstr;

namespace {

// Each entry's stored name with the general-purpose flags of its central record and of its
// local header, walked from the end record of an archive without a comment.
QMap<QByteArray, std::pair<quint16, quint16>> BitsDasEntradas(const QByteArray& zip) {
    // Reads `bytes` bytes at p as little-endian, the way ZIP stores its fields. For example, the
    // bytes 0x2E 0x00 give 46.
    const auto numero = [&zip](qsizetype p, int bytes) {
        qsizetype valor = 0;
        for (int i = bytes - 1; i >= 0; --i)
            valor = valor << 8 | static_cast<quint8>(zip.at(p + i));
        return valor;
    };
    QMap<QByteArray, std::pair<quint16, quint16>> bits;
    // With no comment, the end-of-central-directory record is exactly 22 bytes, so it starts 22
    // bytes before the end.
    const qsizetype fim = zip.size() - 22;
    EXPECT_EQ(zip.mid(fim, 4), QByteArray("PK\x05\x06", 4));
    // Offset 16 of the end record holds where the central directory starts. Each central record is
    // 46 fixed bytes plus the name, extra and comment lengths stored at offsets 28, 30 and 32, and
    // that sum leads to the next record.
    for (qsizetype p = numero(fim + 16, 4); p < fim;
         p += 46 + numero(p + 28, 2) + numero(p + 30, 2) + numero(p + 32, 2)) {
        // Offset 42 of a central record is its local header's offset. The general-purpose flags
        // sit at offset 8 in the central record and at offset 6 in the local header.
        const qsizetype local = numero(p + 42, 4);
        EXPECT_EQ(zip.mid(p, 4), QByteArray("PK\x01\x02", 4));
        EXPECT_EQ(zip.mid(local, 4), QByteArray("PK\x03\x04", 4));
        bits.insert(
            zip.mid(p + 46, numero(p + 28, 2)),
            {static_cast<quint16>(numero(p + 8, 2)), static_cast<quint16>(numero(local + 6, 2))});
    }
    return bits;
}

class Publicacao : public teste::TestePublicacao {
protected:
    // What a launcher run does with the published rows: fetch SufixoUrlBaixado(diretorio,
    // arquivo) into its work folder and install the row there. Returns the program folder.
    QString InstalarComoOLauncher() {
        const QString programa = Caminho(QStringLiteral("programa/"));
        EXPECT_TRUE(QDir().mkpath(PastaTrabalho(programa)));
        teste::JanelaFalsa janela;
        for (const QStringList& linha : teste::LinhasVersao()) {
            // The row's id is left empty. The other four fields come straight from LinhasVersao,
            // in its column order.
            const LinhaVersao versao{std::nullopt, linha[0], linha[1], linha[2], linha[3]};
            const QString nome = NomeBaixado(versao.arquivo());
            const QString temp = CaminhoBaixado(programa, versao.arquivo());
            // QFile::copy fails when the target already exists, so any earlier download is removed
            // first.
            QFile::remove(temp);
            EXPECT_TRUE(QFile::copy(Download(versao.diretorio(), nome), temp))
                << nome.toStdString();
            EXPECT_TRUE(InstalarArquivo(versao, programa, janela))
                << linha.join(u' ').toStdString();
        }
        // Removing the work folder leaves only installed files for ConteudoDaArvore to list.
        EXPECT_TRUE(QDir(PastaTrabalho(programa)).removeRecursively());
        return programa;
    }
};

TEST_F(Publicacao, OLauncherInstalaExatamenteOQueFoiPublicado) {
    const QByteArray financeiro = DadosDeExemplo(300'000, 1);
    const QByteArray modulo = DadosDeExemplo(5'000, 2);
    CriarOrigem(QStringLiteral("Financeiro.exe"), financeiro);
    CriarOrigem(QStringLiteral("Modulo.v2.dll"), modulo);
    CriarOrigem(QStringLiteral("LEIAME"), "sem extensão");
    CriarOrigem(QStringLiteral("Relatorios/Caixa.fr3"), DadosDeExemplo(20'000, 3));
    CriarOrigem(QStringLiteral("Relatorios/fiscal/Notas.fr3"), DadosDeExemplo(9'000, 4));
    CriarOrigem(QStringLiteral("Schemas/nfe_v4.00.xsd"), "<xs:schema/>");

    const teste::ExecucaoPublish aplicacao =
        Publicar(QStringLiteral("Aplicacao"),
                 {QStringLiteral("Financeiro.exe"), QStringLiteral("Modulo.v2.dll"),
                  QStringLiteral("LEIAME"), QStringLiteral("Relatorios/")});
    ASSERT_EQ(aplicacao.codigo, 0) << aplicacao.erros.toStdString();
    // One output line is expected for each of the four names given, with the folder counting as
    // one.
    EXPECT_EQ(aplicacao.saida.count(u'\n'), 4) << aplicacao.saida.toStdString();
    EXPECT_THAT(aplicacao.erros.toStdString(), HasSubstr("(4 de 4)"));
    const teste::ExecucaoPublish schemas =
        Publicar(QStringLiteral("SchemasNFe"), {QStringLiteral("Schemas")});
    ASSERT_EQ(schemas.codigo, 0) << schemas.erros.toStdString();
    EXPECT_THAT(schemas.saida.toStdString(), HasSubstr("SchemasNFe/Schemas.se"));

    // A folder's versao is the hash of the archive the launcher receives.
    const QString zip = Caminho(QStringLiteral("Relatorios.zip"));
    // The folder's archive is unpacked to a .zip so that its hash can be set against the row's
    // versao.
    DescompactarArquivo(Download(QStringLiteral("Aplicacao"), QStringLiteral("Relatorios.se")),
                        zip);
    const QList<QStringList> linhas = teste::LinhasVersao();
    ASSERT_EQ(linhas.size(), 5);
    EXPECT_EQ(linhas[0], (QStringList{"Financeiro", teste::Sha256(financeiro), "Financeiro.exe",
                                      "Aplicacao"}));
    // The test expects Modulo.v2.dll to keep its full name in arquivo with an empty path.
    // Financeiro.exe, by contrast, drops ".exe" from arquivo and names the file in path.
    EXPECT_EQ(linhas[1], (QStringList{"Modulo.v2.dll", teste::Sha256(modulo), "", "Aplicacao"}));
    EXPECT_EQ(linhas[2],
              (QStringList{"LEIAME", teste::Sha256("sem extensão"), "LEIAME", "Aplicacao"}));
    EXPECT_EQ(linhas[3], (QStringList{"Relatorios", teste::Sha256(LerArquivo(zip)),
                                      "Relatorios.zip", "Aplicacao"}));
    // Only path and diretorio are checked here, since the Schemas archive is not unpacked to hash.
    EXPECT_EQ(linhas[4].mid(2), (QStringList{"Schemas.zip", "SchemasNFe"}));

    QStringList publicados;
    for (const auto& [nome, conteudo] : teste::ConteudoDaArvore(Raiz()))
        publicados.append(nome);
    // Each published name has its last extension replaced by ".se", or ".se" appended when there
    // is none. The list is in sorted order.
    EXPECT_EQ(publicados,
              (QStringList{"download/Aplicacao/Financeiro.se", "download/Aplicacao/LEIAME.se",
                           "download/Aplicacao/Modulo.v2.se", "download/Aplicacao/Relatorios.se",
                           "download/SchemasNFe/Schemas.se"}));

    const QString programa = InstalarComoOLauncher();
    // The test expects a folder's files at the program folder's root, Notas.fr3 included even
    // though it came from fiscal/. A file from another diretorio goes under a subfolder named
    // after it.
    QList<std::pair<QString, QByteArray>> esperado{
        {"Caixa.fr3", LerArquivo(Origem("Relatorios/Caixa.fr3"))},
        {"Financeiro.exe", financeiro},
        {"LEIAME", "sem extensão"},
        {"Modulo.v2.dll", modulo},
        {"Notas.fr3", LerArquivo(Origem("Relatorios/fiscal/Notas.fr3"))},
        {"SchemasNFe/nfe_v4.00.xsd", "<xs:schema/>"}};
    EXPECT_EQ(teste::ConteudoDaArvore(programa), esperado);
}

// Without the flag the launcher would read these names as CP850.
TEST_F(Publicacao, NomesAcentuadosVaoMarcadosComoUtf8EChegamIntactos) {
    CriarOrigem(QStringLiteral("Pasta/Configuração.xml"), "a");
    CriarOrigem(QStringLiteral("Pasta/sub/ÁRVORE.TXT"), "b");
    CriarOrigem(QStringLiteral("Pasta/LEIAME"), "c");
    const teste::ExecucaoPublish execucao =
        Publicar(QStringLiteral("Aplicacao"), {QStringLiteral("Pasta/")});
    ASSERT_EQ(execucao.codigo, 0) << execucao.erros.toStdString();

    const QString zip = Caminho(QStringLiteral("Pasta.zip"));
    DescompactarArquivo(Download(QStringLiteral("Aplicacao"), QStringLiteral("Pasta.se")), zip);
    const auto bits = BitsDasEntradas(LerArquivo(zip));
    // The keys are the raw stored names, UTF-8 bytes. They keep the "sub/" below the published
    // folder but not the folder's own name.
    EXPECT_EQ(bits.keys(), (QList<QByteArray>{"Configura\xC3\xA7\xC3\xA3o.xml", "LEIAME",
                                              "sub/\xC3\x81RVORE.TXT"}));
    for (auto it = bits.begin(); it != bits.end(); ++it) {
        if (it.key() == "LEIAME")
            continue; // plain ASCII reads the same either way
        SCOPED_TRACE(it.key().toStdString());
        // 0x0800 is ZIP general-purpose bit 11, which marks the name as UTF-8. It must be set in
        // both the central and the local record.
        EXPECT_TRUE(it.value().first & 0x0800) << "central";
        EXPECT_TRUE(it.value().second & 0x0800) << "local";
    }

    const QString programa = InstalarComoOLauncher();
    // ÁRVORE.TXT also arrives at the root, not under sub/.
    EXPECT_EQ(teste::ConteudoDaArvore(programa),
              (QList<std::pair<QString, QByteArray>>{{QStringLiteral("Configuração.xml"), "a"},
                                                     {"LEIAME", "c"},
                                                     {QStringLiteral("ÁRVORE.TXT"), "b"}}));
}

TEST_F(Publicacao, RepublicarMudaAVersaoSoDoQueMudou) {
    CriarOrigem(QStringLiteral("Financeiro.exe"), "primeira");
    CriarOrigem(QStringLiteral("Contabil.exe"), "igual");
    CriarOrigem(QStringLiteral("Relatorios/Caixa.fr3"), "relatório");
    const QStringList nomes{QStringLiteral("Financeiro.exe"), QStringLiteral("Contabil.exe"),
                            QStringLiteral("Relatorios")};
    ASSERT_EQ(Publicar(QStringLiteral("Aplicacao"), nomes).codigo, 0);
    const QList<QStringList> antes = teste::LinhasVersao();

    CriarOrigem(QStringLiteral("Financeiro.exe"), "segunda");
    const teste::ExecucaoPublish segunda = Publicar(QStringLiteral("Aplicacao"), nomes);
    ASSERT_EQ(segunda.codigo, 0) << segunda.erros.toStdString();
    // Only Financeiro's content changed, so the publisher must report updating row 1 and no other.
    EXPECT_THAT(segunda.saida.toStdString(), HasSubstr("(linha 1 atualizada)"));

    const QList<QStringList> depois = teste::LinhasVersao();
    ASSERT_EQ(depois.size(), 3);
    EXPECT_EQ(depois[0][1], teste::Sha256("segunda"));
    EXPECT_EQ(depois[1], antes[1]);
    // The folder row's versao is the hash of a freshly built archive, so building it twice from
    // the same files must give the same bytes.
    EXPECT_EQ(depois[2], antes[2]) << "an unchanged folder must give the same archive";
    EXPECT_EQ(DescompactarParaMemoria(
                  Download(QStringLiteral("Aplicacao"), QStringLiteral("Financeiro.se"))),
              "segunda");
}

TEST_F(Publicacao, AtualizaALinhaDoMesmoArquivoSemLevarEmContaMaiusculas) {
    // The launcher matches arquivo without regard to case; another diretorio is another folder.
    teste::ExecutarSql(
        {QStringLiteral("insert into versao (arquivo, versao, path, diretorio) values "
                        "('Financeiro', '1', 'Financeiro.exe', 'SchemasNFe'), "
                        "('FINANCEIRO', '1', 'FINANCEIRO.EXE', 'Aplicacao')")});
    CriarOrigem(QStringLiteral("Financeiro.exe"), "novo");
    const teste::ExecucaoPublish execucao =
        Publicar(QStringLiteral("Aplicacao"), {QStringLiteral("Financeiro.exe")});
    ASSERT_EQ(execucao.codigo, 0) << execucao.erros.toStdString();
    // Row 1 has another diretorio, so only row 2 matches. Its arquivo and path are rewritten in
    // the new case, and row 1 stays as it was.
    EXPECT_THAT(execucao.saida.toStdString(), HasSubstr("(linha 2 atualizada)"));
    EXPECT_EQ(
        teste::LinhasVersao(),
        (QList<QStringList>{{"Financeiro", "1", "Financeiro.exe", "SchemasNFe"},
                            {"Financeiro", teste::Sha256("novo"), "Financeiro.exe", "Aplicacao"}}));
}

TEST_F(Publicacao, VersaoDadaENomesComAspasChegamIntactos) {
    // Values that break a statement unless escaped, and a "%N" that QString::arg would eat.
    const QString versao = QStringLiteral("7.0 'beta' \"x\" \\ %1 ; --");
    CriarOrigem(QStringLiteral("D'Ávila %2.dll"), "conteúdo");
    const teste::ExecucaoPublish execucao =
        Publicar(QStringLiteral("Aplicacao"), {QStringLiteral("D'Ávila %2.dll")},
                 {QStringLiteral("--versao"), versao});
    ASSERT_EQ(execucao.codigo, 0) << execucao.erros.toStdString();
    // The version and the name must come back byte for byte, with quotes, backslash and "%"
    // markers untouched.
    EXPECT_EQ(teste::LinhasVersao(),
              (QList<QStringList>{{"D'Ávila %2", versao, "D'Ávila %2.dll", "Aplicacao"}}));
    EXPECT_TRUE(QFile::exists(Download(QStringLiteral("Aplicacao"), "D'Ávila %2.se")));
}

TEST_F(Publicacao, CriaATabelaQueFaltaComoOLauncherALe) {
    // With the table dropped, the publisher has to create it before it can insert the row.
    teste::ExecutarSql({QStringLiteral("drop table versao")});
    CriarOrigem(QStringLiteral("Financeiro.exe"), "x");
    ASSERT_EQ(Publicar(QStringLiteral("Aplicacao"), {QStringLiteral("Financeiro.exe")}).codigo, 0);
    EXPECT_EQ(teste::LinhasVersao(), (QList<QStringList>{{"Financeiro", teste::Sha256("x"),
                                                          "Financeiro.exe", "Aplicacao"}}));
}

TEST_F(Publicacao, ArquivoGrandeMostraInicioEFimDaCompactacao) {
    // 9 * 1024 * 1024 = 9,437,184 bytes, which the progress lines are expected to show as "9,0
    // MB", with a decimal comma.
    CriarOrigem(QStringLiteral("Grande.bin"), DadosDeExemplo(9 * 1024 * 1024, 5));
    const teste::ExecucaoPublish execucao =
        Publicar(QStringLiteral("Aplicacao"), {QStringLiteral("Grande.bin")});
    ASSERT_EQ(execucao.codigo, 0) << execucao.erros.toStdString();
    // Both the start and the end of compression go to standard error, not standard output.
    EXPECT_THAT(execucao.erros.toStdString(), HasSubstr("compactando 9,0 MB..."));
    EXPECT_THAT(execucao.erros.toStdString(), HasSubstr("9,0 MB compactado em "));
}

TEST_F(Publicacao, DuasPublicacoesNaoConferemAsLinhasAoMesmoTempo) {
    ConexaoBanco primeira(teste::BancoDeTeste());
    ConexaoBanco segunda(teste::BancoDeTeste());
    ReservarPublicacao(primeira, 0);
    // While the first connection holds the reservation, a second connection's attempt must throw
    // Erro.
    EXPECT_THROW(ReservarPublicacao(segunda, 0), Erro);
    // Closing releases the lock, once the server has seen the connection go: a moment later.
    primeira = ConexaoBanco(teste::BancoDeTeste());
    EXPECT_NO_THROW(ReservarPublicacao(segunda, 10));
}

TEST(AjudaDoPublish, EmPortuguesComOsPadroesESemErro) {
    // ExecutarPublish still adds the database options, so --help must succeed with them present
    // and write nothing to standard error.
    const teste::ExecucaoPublish ajuda = teste::ExecutarPublish({QStringLiteral("--help")});
    EXPECT_EQ(ajuda.codigo, 0);
    EXPECT_TRUE(ajuda.erros.isEmpty()) << ajuda.erros.toStdString();
    // Checks the usage line, the diretorio option, the hashing note and one default value.
    for (const char* trecho : {"Uso: MorvenaPublish --raiz", "--diretorio <nome>",
                               "SHA-256 do conteúdo", "padrão: tarvix1"})
        EXPECT_THAT(ajuda.saida.toStdString(), HasSubstr(trecho));
}

} // namespace
