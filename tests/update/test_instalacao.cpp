#include "update/instalacao_p.h"

#include "tests/support/arquivos.h"
#include "tests/support/construtor_zip.h"
#include "tests/support/programa_teste.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace {

using teste::CriarZip;
using teste::EntradaTeste;

using teste::kA;
using teste::kAntigo;
using teste::kB;
const QByteArray kGuardado = "conteúdo guardado sem compressão";

QByteArray ZipAB() {
    return CriarZip({{"a.dll", kA}, {"pasta/b.xsd", kB}});
}

class Instalacao : public teste::ProgramaTemporario {
protected:
    // The program folder without its work folder, paths relative to it.
    QMap<QString, QByteArray> Instalados() const {
        QMap<QString, QByteArray> instalados;
        const QMap<QString, QByteArray> foto = Foto();
        for (auto it = foto.begin(); it != foto.end(); ++it) {
            EXPECT_TRUE(it.key().startsWith(u"programa"))
                << "fora da pasta: " << it.key().toStdString();
            const QString relativo = it.key().mid(QStringLiteral("programa/").size());
            if (it.key() != u"programa" && relativo != u"Temp" && !relativo.startsWith(u"Temp/"))
                instalados[relativo] = it.value();
        }
        return instalados;
    }
};

struct CasoInstalado {
    const char* caso;
    LinhaVersao linha;
    QString base;
    QByteArray baixado; // the downloaded file once inflated
    QMap<QString, QByteArray> antes{};
    QMap<QString, QByteArray> depois{}; // the whole program folder but Temp
    qsizetype avisos = 0;
    bool instalado = true;
};

TEST_F(Instalacao, InstalaCadaLinhaEmSeuLugar) {
    const QByteArray pasta = "<pasta>";
    const QByteArray zipAB = ZipAB();
    const QByteArray truncado = zipAB.left(zipAB.size() * 2 / 3);
    const QByteArray crcErrado = teste::EstragarConteudo(
        CriarZip({{"a.dll", kA}, {"c.txt", kGuardado, false}, {"pasta/b.xsd", kB}}), kGuardado);
    const CasoInstalado casos[] = {
        {"SchemasNFe ausente: criada, inflado, desempacotado, arquivo apagado",
         teste::Nomes("Schemas", "C:\\Publicar\\Schemas.zip", "SchemasNFe"),
         "Schemas",
         zipAB,
         {},
         {{"SchemasNFe", pasta}, {"SchemasNFe/a.dll", kA}, {"SchemasNFe/b.xsd", kB}}},
        {"Aplicacao com zip: desempacota na pasta do programa",
         teste::Nomes("Pacote", "Pacote.zip", "Aplicacao"),
         "Pacote",
         zipAB,
         {{"a.dll", kAntigo}},
         {{"a.dll", kA}, {"b.xsd", kB}}},
        {"path sem extensão: instala o próprio arquivo",
         teste::Nomes("MorvenaClient", "C:\\dist.d\\MorvenaClient", "Aplicacao"),
         "MorvenaClient",
         kA,
         {{"MorvenaClient", kAntigo}},
         {{"MorvenaClient", kA}}},
        {"extensão somada ao arquivo inteiro, fonte pelo nome base",
         teste::Nomes("Relatorio.v2", "C:\\dist\\Relatorio.v2.fr3", "Aplicacao"),
         "Relatorio",
         kB,
         {},
         {{"Relatorio.v2.fr3", kB}}},
        {"ZIP maiúsculo não é arquivo compactado",
         teste::Nomes("Pacote", "Pacote.ZIP", "Aplicacao"),
         "Pacote",
         zipAB,
         {},
         {{"Pacote.ZIP", zipAB}}},
        {"outro diretorio: pasta criada",
         teste::Nomes("Manual", "Manual.pdf", "Ajuda"),
         "Manual",
         kB,
         {},
         {{"Ajuda", pasta}, {"Ajuda/Manual.pdf", kB}}},
        {"zip truncado: um aviso, antigos mantidos, arquivo apagado, linha não instalada",
         teste::Nomes("Pacote", "Pacote.zip", "Aplicacao"),
         "Pacote",
         truncado,
         {{"a.dll", kAntigo}},
         {{"a.dll", kAntigo}},
         1,
         false},
        {"entrada com CRC errado: as boas instaladas, sem aviso, linha não instalada",
         teste::Nomes("Pacote", "Pacote.zip", "Aplicacao"),
         "Pacote",
         crcErrado,
         {{"c.txt", kAntigo}},
         {{"a.dll", kA}, {"b.xsd", kB}, {"c.txt", kAntigo}},
         0,
         false},
        {"cabeçalho local estragado: as outras instaladas, sem aviso, linha não instalada",
         teste::Nomes("Pacote", "Pacote.zip", "Aplicacao"),
         "Pacote",
         teste::EstragarCabecalhoLocal(zipAB, 0),
         {{"a.dll", kAntigo}},
         {{"a.dll", kAntigo}, {"b.xsd", kB}},
         0,
         false},
        {"alvo de entrada é uma pasta: as outras instaladas, linha não instalada",
         teste::Nomes("Pacote", "Pacote.zip", "Aplicacao"),
         "Pacote",
         zipAB,
         {{"b.xsd/x", kAntigo}},
         {{"a.dll", kA}, {"b.xsd", pasta}, {"b.xsd/x", kAntigo}},
         0,
         false},
    };
    for (const CasoInstalado& caso : casos) {
        SCOPED_TRACE(caso.caso);
        QDir(programa).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(programa + "Temp"));
        janela.registro.clear();
        for (auto it = caso.antes.begin(); it != caso.antes.end(); ++it)
            Existente(it.key(), it.value());
        Baixado(caso.base, caso.baixado);
        const QString fonte = programa + "Temp/" + caso.base + ".se";
        const QByteArray fonteAntes = teste::LerArquivo(fonte);

        EXPECT_EQ(InstalarArquivo(caso.linha, programa, janela), caso.instalado);

        EXPECT_EQ(Instalados(), caso.depois);
        EXPECT_EQ(teste::LerArquivo(fonte), fonteAntes) << "a fonte fica para a limpeza";
        EXPECT_EQ(Registro("aviso:").size(), caso.avisos)
            << janela.registro.join('\n').toStdString();
    }
}

struct CasoRecusado {
    const char* caso;
    LinhaVersao linha;
    std::optional<QString> base; // where the download would have left its file
    bool seCorrompido = false;
};

TEST_F(Instalacao, LinhaRecusadaNaoMudaNada) {
    const CasoRecusado casos[] = {
        {".se corrompido, sem passo zip", teste::Nomes("Pacote", "Pacote.zip", "Aplicacao"),
         "Pacote", true},
        {".se corrompido não substitui",
         teste::Nomes("MorvenaServer", "MorvenaServer.exe", "Aplicacao"), "MorvenaServer", true},
        {"fonte ausente", teste::Nomes("MorvenaServer", "MorvenaServer.exe", "Aplicacao"),
         std::nullopt},
        {"arquivo sobe uma pasta", teste::Nomes("../fora", "fora.zip", "Aplicacao"), "../fora"},
        {"arquivo ..", teste::Nomes("..", "x", "Aplicacao"), "."},
        {"arquivo . com extensão .", teste::Nomes(".", "x.", "Aplicacao"), "."},
        {"arquivo com barra invertida", teste::Nomes("a\\b", "a.exe", "Aplicacao"), "a\\b"},
        {"arquivo com letra de unidade", teste::Nomes("C:x", "x.exe", "Aplicacao"), "C:x"},
        {"arquivo com subpasta", teste::Nomes("a/b", "b.exe", "Aplicacao"), "a/b"},
        {"arquivo absoluto", teste::Nomes("/a/b", "b.exe", "Aplicacao"), "/a/b"},
        {"arquivo que o Windows lê como ..", teste::Nomes("...", "x", "Aplicacao"), ".."},
        {"arquivo vazio", teste::Nomes("", ".exe", "Aplicacao"), ""},
        {"diretorio ..", teste::Nomes("Pacote", "Pacote.zip", ".."), "Pacote"},
        {"diretorio sobe uma pasta", teste::Nomes("Pacote", "Pacote.zip", "../fora"), "Pacote"},
        {"diretorio absoluto", teste::Nomes("Pacote", "Pacote.zip", "/tmp"), "Pacote"},
        {"diretorio com letra de unidade", teste::Nomes("Pacote", "Pacote.zip", "C:"), "Pacote"},
        {"diretorio com subpasta", teste::Nomes("Pacote", "Pacote.zip", "a/b"), "Pacote"},
        {"diretorio com barra invertida", teste::Nomes("Pacote", "Pacote.zip", "a\\b"), "Pacote"},
        {"diretorio que o Windows lê como ..", teste::Nomes("Pacote", "Pacote.zip", ".. "),
         "Pacote"},
        {"diretorio vazio", teste::Nomes("Pacote", "Pacote.zip", ""), "Pacote"},
    };
    Existente("MorvenaServer.exe", kAntigo);
    Existente("a.dll", kAntigo);
    Existente("a/b.exe", kAntigo);
    ASSERT_TRUE(QDir().mkpath(programa + "Temp/a"));
    for (const CasoRecusado& caso : casos) {
        SCOPED_TRACE(caso.caso);
        const QString fonte = programa + "Temp/" + caso.base.value_or("") + ".se";
        if (caso.base)
            Baixado(*caso.base, ZipAB());
        if (caso.seCorrompido)
            teste::EscreverArquivo(fonte, teste::LerArquivo(fonte).chopped(40));
        janela.registro.clear();
        const QMap<QString, QByteArray> antes = Foto();

        EXPECT_FALSE(InstalarArquivo(caso.linha, programa, janela));

        EXPECT_EQ(Foto(), antes);
        EXPECT_TRUE(janela.registro.isEmpty()) << janela.registro.join('\n').toStdString();
        QFile::remove(fonte);
    }
}

// On Linux a folder that refuses new entries stands in for a file locked by a running
// program. Root ignores permission bits, so it gets the immutable attribute instead.
bool Travar(const QString& pasta, bool travar) {
    if (geteuid() != 0)
        return QFile::setPermissions(pasta, travar ? QFile::ReadOwner | QFile::ExeOwner
                                                   : QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner);
    return QProcess::execute("chattr", {travar ? "+i" : "-i", pasta}) == 0;
}

TEST_F(Instalacao, DestinoQueNaoPodeSerSubstituidoFalhaSemMudarNada) {
    Existente("MorvenaServer.exe", kAntigo);
    Existente("Pacote.zip", kAntigo);
    Baixado("MorvenaServer", kA);
    Baixado("Pacote", ZipAB());
    const QMap<QString, QByteArray> antes = Foto();
    if (!Travar(programa, true))
        GTEST_SKIP() << "sem como travar a pasta: chattr +i falhou e chmod não detém o root";

    const bool servidor = InstalarArquivo(
        teste::Nomes("MorvenaServer", "MorvenaServer.exe", "Aplicacao"), programa, janela);
    const bool pacote =
        InstalarArquivo(teste::Nomes("Pacote", "Pacote.zip", "Aplicacao"), programa, janela);

    ASSERT_TRUE(Travar(programa, false));
    EXPECT_FALSE(servidor);
    EXPECT_FALSE(pacote);
    EXPECT_EQ(Foto(), antes);
    EXPECT_TRUE(janela.registro.isEmpty()) << janela.registro.join('\n').toStdString();
}

TEST_F(Instalacao, ExecutavelSubstituidoContinuaExecutavel) {
    Existente("MorvenaServer.exe", kAntigo);
    const auto executavel = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                            QFile::ReadUser | QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup |
                            QFile::ExeGroup;
    ASSERT_TRUE(QFile::setPermissions(programa + "MorvenaServer.exe", executavel));
    Baixado("MorvenaServer", kA);

    ASSERT_TRUE(InstalarArquivo(teste::Nomes("MorvenaServer", "MorvenaServer.exe", "Aplicacao"),
                                programa, janela));

    EXPECT_EQ(teste::LerArquivo(programa + "MorvenaServer.exe"), kA);
    EXPECT_EQ(QFile::permissions(programa + "MorvenaServer.exe"), executavel);
}

TEST_F(Instalacao, LinhaDaTabelaLidaPeloNomeDosCampos) {
    TabelaVersoes tabela;
    for (const QString& nome : {campos_versao::kDiretorio, campos_versao::kPath, campos_versao::kId,
                                campos_versao::kArquivo})
        tabela.campos.append(Campo{nome, TipoCampo::Texto, 600});
    tabela.linhas.append(
        {QStringLiteral("Aplicacao"), QVariant(), qlonglong(1), QStringLiteral("Leiame")});
    tabela.linhas.append({QStringLiteral("Ajuda"), QStringLiteral("Manual.pdf"), qlonglong(2),
                          QStringLiteral("Manual")});
    Baixado("Leiame", kA);
    Baixado("Manual", kB);

    const QList<LinhaVersao> linhas = LinhasDaTabela(tabela);
    EXPECT_TRUE(InstalarArquivo(linhas[0], programa, janela));
    EXPECT_TRUE(InstalarArquivo(linhas[1], programa, janela));

    EXPECT_EQ(teste::LerArquivo(programa + "Leiame"), kA);
    EXPECT_EQ(teste::LerArquivo(programa + "Ajuda/Manual.pdf"), kB);
}

TEST(NomesDaLinha, NomeBaseEExtensao) {
    const struct {
        QString texto, base, extensao;
    } casos[] = {
        {"MorvenaClient.exe", "MorvenaClient", ".exe"},
        {"Relatorio.v2.fr3", "Relatorio.v2", ".fr3"},
        {"semponto", "semponto", ""},
        {"C:\\dist.d\\semponto", "C:\\dist.d\\semponto", ""},
        {"dist.d/semponto", "dist.d/semponto", ""},
        {"C:\\dist\\Pacote.ZIP", "C:\\dist\\Pacote", ".ZIP"},
        {".oculto", "", ".oculto"},
        {"final.", "final", "."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto.toStdString());
        EXPECT_EQ(NomeBase(caso.texto), caso.base);
        EXPECT_EQ(ExtensaoPath(caso.texto), caso.extensao);
    }
}

} // namespace
