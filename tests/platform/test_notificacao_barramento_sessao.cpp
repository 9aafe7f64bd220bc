#include "platform/notificacao.h"
#include "tests/support/barramento_particular.h"
#include "tests/support/ouvinte_avulso.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QStringList Linhas(const QString& arquivo) {
    QFile leitor(arquivo);
    if (!leitor.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(leitor.readAll()).split(u'\n');
}

// The product reaches the desktop through the session bus its environment names. Qt connects
// to the session bus once per process, so this is the only test that may use it.
TEST(OuvinteAvulso, RegistraCadaNotificacaoDoBarramentoDeSessaoNumaLinha) {
    const teste::BarramentoParticular barramento;
    qputenv("DBUS_SESSION_BUS_ADDRESS", barramento.Endereco().toUtf8());
    const teste::OuvinteAvulso ouvinte(barramento.Endereco());

    const QString nome = QStringLiteral("MorvenaNotification");
    EXPECT_TRUE(plataforma::EnviarNotificacao(nome, QStringLiteral("Transferências completadas"),
                                              QStringLiteral("Todos os arquivos\tinstalados"))
                    .Aguardar());
    EXPECT_TRUE(plataforma::EnviarNotificacao(nome, QStringLiteral("Título"),
                                              QStringLiteral("linha 1\nlinha 2 \\ fim"))
                    .Aguardar());

    const QStringList esperadas{QStringLiteral("0\tTransferências completadas\tTodos os "
                                               "arquivos\\tinstalados"),
                                QStringLiteral("1\tTítulo\tlinha 1\\nlinha 2 \\\\ fim"), QString()};
    EXPECT_EQ(Linhas(ouvinte.Arquivo()), esperadas);
}

} // namespace
