/*
 * Builds connection settings for the test MariaDB servers from files their fixture leaves in a
 * server folder, and runs SQL as the publisher account. Each account lookup reads the port and
 * password files again, so a server that was not started makes it throw. ExecutarSql and
 * RecriarVersao both connect through BancoDeTeste, the account that may create and write tables.
 */
#include "tests/support/mariadb_teste.h"

#include "update/banco_dados.h"

#include <QFile>
#include <stdexcept>

namespace teste {
namespace {

// The content is trimmed, so a trailing newline written by the script does not end up in the port
// or the password.
QString LerArquivoDoServidor(const QString& pasta, const QString& nome) {
    QFile arquivo(pasta + u'/' + nome);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw std::runtime_error("servidor MariaDB de teste não iniciado (rode pelo ctest, que "
                                 "inicia suas fixtures): falta " +
                                 arquivo.fileName().toStdString());
    return QString::fromUtf8(arquivo.readAll()).trimmed();
}

// `usuario` on the server of `pasta`, with the password scripts/mariadb-teste wrote in
// `arquivoSenha`.
ConfiguracaoBanco Conta(const QString& pasta, const QString& usuario, const QString& arquivoSenha) {
    ConfiguracaoBanco banco;
    banco.host = QStringLiteral("127.0.0.1");
    // QString::toInt gives 0 when the file does not hold a number.
    banco.porta = LerArquivoDoServidor(pasta, QStringLiteral("porta")).toInt();
    // All three accounts use this one database name.
    banco.nome = QStringLiteral("tarvix1");
    banco.usuario = usuario;
    banco.senha = LerArquivoDoServidor(pasta, arquivoSenha);
    return banco;
}

} // namespace

ConfiguracaoBanco BancoDeTeste() {
    return Conta(QStringLiteral(MORVENA_PASTA_MARIADB_TESTE), QStringLiteral("publicador"),
                 QStringLiteral("senha-publicador"));
}

ConfiguracaoBanco BancoDoLauncherDeTeste() {
    return Conta(QStringLiteral(MORVENA_PASTA_MARIADB_TESTE), QStringLiteral("tarvix1"),
                 QStringLiteral("senha"));
}

ConfiguracaoBanco BancoTlsDeTeste() {
    return Conta(QStringLiteral(MORVENA_PASTA_MARIADB_TLS_TESTE), QStringLiteral("tarvix1"),
                 QStringLiteral("senha"));
}

void ExecutarSql(const QStringList& comandos) {
    // All statements go over the single connection opened here, in list order.
    ConexaoBanco conexao(BancoDeTeste());
    for (const QString& comando : comandos)
        conexao.Consultar(comando);
}

void RecriarVersao(const QString& colunas, const QStringList& insercoes, const QString& opcoes) {
    // The drop comes first, so the call works whether or not versao exists. For example, colunas
    // "id int, arquivo text" with the default opcoes gives "create table versao (id int, arquivo
    // text) character set utf8mb4". The insertions then run after it on the same connection.
    ExecutarSql(QStringList{QStringLiteral("drop table if exists versao"),
                            QStringLiteral("create table versao (%1) %2").arg(colunas, opcoes)} +
                insercoes);
}

} // namespace teste
