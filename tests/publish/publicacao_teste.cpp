/*
 * Supports the publisher tests. ExecutarPublish runs the built MorvenaPublish against the test
 * database and keeps its exit code, standard output and standard error; LinhasVersao and
 * ConteudoDaArvore then read back what it left in the table and on disk. TestePublicacao::SetUp
 * recreates the versao table and the raiz and origem folders before each test. Files are then
 * written with CriarOrigem before Publicar names them.
 */
#include "tests/publish/publicacao_teste.h"

#include "tests/support/arquivos.h"
#include "tests/support/mariadb_teste.h"
#include "tests/support/tabela_versao.h"
#include "update/banco_dados.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>

namespace teste {

ExecucaoPublish ExecutarPublish(const QStringList& argumentos, const QString& pastaDeTrabalho) {
    const ConfiguracaoBanco banco = BancoDeTeste();
    QProcess processo;
    processo.setWorkingDirectory(pastaDeTrabalho);
    // The database options come first, so options appended later in `argumentos` can override
    // them, as a second --senha does.
    processo.start(QStringLiteral(MORVENA_PUBLISH),
                   QStringList{QStringLiteral("--host"), banco.host, QStringLiteral("--porta"),
                               QString::number(banco.porta), QStringLiteral("--usuario"),
                               banco.usuario, QStringLiteral("--senha"), banco.senha} +
                       argumentos);
    // On timeout the test is marked failed, but whatever output was read so far is still returned.
    EXPECT_TRUE(processo.waitForFinished(120'000)) << processo.errorString().toStdString();
    // A crash or kill gives codigo -1, so it cannot be mistaken for a real exit code such as 0.
    return {processo.exitStatus() == QProcess::NormalExit ? processo.exitCode() : -1,
            QString::fromUtf8(processo.readAllStandardOutput()),
            QString::fromUtf8(processo.readAllStandardError())};
}

QList<QStringList> LinhasVersao() {
    ConexaoBanco conexao(BancoDeTeste());
    const ResultadoConsulta resultado = conexao.Consultar(
        QStringLiteral("select arquivo, versao, path, diretorio from versao order by id"));
    QList<QStringList> linhas;
    for (const QList<QVariant>& valores : resultado.linhas) {
        QStringList linha;
        for (const QVariant& valor : valores)
            linha.append(valor.toString());
        linhas.append(linha);
    }
    return linhas;
}

QList<std::pair<QString, QByteArray>> ConteudoDaArvore(const QString& pasta) {
    QList<std::pair<QString, QByteArray>> arquivos;
    // Hidden files are included, so any dotfile the publisher writes shows up too. The sort on
    // (path, content) makes the result independent of the order of the directory walk.
    QDirIterator it(pasta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString caminho = it.next();
        arquivos.append({QDir(pasta).relativeFilePath(caminho), LerArquivo(caminho)});
    }
    std::sort(arquivos.begin(), arquivos.end());
    return arquivos;
}

QString Sha256(const QByteArray& dados) {
    return QString::fromLatin1(QCryptographicHash::hash(dados, QCryptographicHash::Sha256).toHex());
}

void TestePublicacao::SetUp() {
    PastaTemporaria::SetUp();
    RecriarTabelaVersao(BancoDeTeste());
    ASSERT_TRUE(QDir().mkpath(Raiz()));
    ASSERT_TRUE(QDir().mkpath(Caminho(QStringLiteral("origem"))));
}

void TestePublicacao::CriarOrigem(const QString& nome, const QByteArray& conteudo) const {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(Origem(nome)).absolutePath()));
    EscreverArquivo(Origem(nome), conteudo);
}

ExecucaoPublish TestePublicacao::Publicar(const QString& diretorio, const QStringList& nomes,
                                          const QStringList& extras) const {
    QStringList argumentos{QStringLiteral("--raiz"), Raiz(), QStringLiteral("--diretorio"),
                           diretorio};
    for (const QString& nome : nomes)
        argumentos.append(QStringLiteral("origem/") + nome);
    return ExecutarPublish(argumentos + extras, Caminho(QString()));
}

} // namespace teste
