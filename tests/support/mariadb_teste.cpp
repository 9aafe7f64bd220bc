#include "tests/support/mariadb_teste.h"

#include "update/banco_dados.h"

#include <QFile>
#include <stdexcept>

namespace teste {
namespace {

QString LerArquivoDoServidor(const QString& nome) {
    QFile arquivo(QStringLiteral(MORVENA_PASTA_MARIADB_TESTE "/") + nome);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw std::runtime_error("servidor MariaDB de teste não iniciado (rode pelo ctest, que "
                                 "inicia a fixture 'banco'): falta " +
                                 arquivo.fileName().toStdString());
    return QString::fromUtf8(arquivo.readAll()).trimmed();
}

} // namespace

ConfiguracaoBanco BancoDeTeste() {
    ConfiguracaoBanco banco;
    banco.host = QStringLiteral("127.0.0.1");
    banco.porta = LerArquivoDoServidor(QStringLiteral("porta")).toInt();
    banco.nome = QStringLiteral("tarvix1");
    banco.usuario = QStringLiteral("tarvix1");
    banco.senha = LerArquivoDoServidor(QStringLiteral("senha"));
    return banco;
}

void ExecutarSql(const QStringList& comandos) {
    ConexaoBanco conexao(BancoDeTeste());
    for (const QString& comando : comandos)
        conexao.Consultar(comando);
}

void RecriarVersao(const QString& colunas, const QStringList& insercoes, const QString& opcoes) {
    ExecutarSql(QStringList{QStringLiteral("drop table if exists versao"),
                            QStringLiteral("create table versao (%1) %2").arg(colunas, opcoes)} +
                insercoes);
}

} // namespace teste
