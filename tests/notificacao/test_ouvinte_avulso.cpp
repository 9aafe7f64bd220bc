#include "platform/notificacao.h"
#include "tests/notificacao/barramento_particular.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Generous: a sanitizer build on a busy machine starts slowly.
constexpr int EsperaMs = 20000;

// The standalone listener, as the whole-program tests run it, on the bus at `endereco`.
class OuvinteAvulso {
public:
    OuvinteAvulso(const QString& endereco, const QString& arquivo) {
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), endereco);
        processo_.setProcessEnvironment(ambiente);
        processo_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        processo_.start(QStringLiteral(OUVINTE_NOTIFICACOES), {arquivo});
    }
    ~OuvinteAvulso() {
        processo_.kill();
        processo_.waitForFinished(EsperaMs);
    }
    OuvinteAvulso(const OuvinteAvulso&) = delete;
    OuvinteAvulso& operator=(const OuvinteAvulso&) = delete;

    bool Pronto() {
        while (!processo_.canReadLine()) {
            if (!processo_.waitForReadyRead(EsperaMs))
                return false;
        }
        return processo_.readLine() == "pronto\n";
    }

private:
    QProcess processo_;
};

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
    const QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    const QString arquivo = pasta.filePath(QStringLiteral("notificacoes.txt"));
    OuvinteAvulso ouvinte(barramento.Endereco(), arquivo);
    ASSERT_TRUE(ouvinte.Pronto());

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
    EXPECT_EQ(Linhas(arquivo), esperadas);
}

} // namespace
