/*
 * Runs the version-table read against the test database server with the run log open in a
 * temporary folder, then reads the log file back to check what the database step wrote. Each test
 * rebuilds the table with one published row, so a successful read reports exactly one line read. A
 * refused login must name the server and the error code, and leave both the wrong and the real
 * password out of the log.
 */
#include "app/filtro_categorias.h"
#include "app/registro_execucao.h"
#include "tests/support/arquivos.h"
#include "tests/support/janela_falsa.h"
#include "tests/support/mariadb_teste.h"
#include "tests/support/pasta_temporaria.h"
#include "tests/support/tabela_versao.h"
#include "update/pasta_programa.h"
#include "update/versoes_remotas_p.h"

#include <gtest/gtest.h>

// The database step as the run's log tells it, against the real test server: where it went,
// what it read or why it failed, and never the password.

namespace {

class RegistroDoBanco : public teste::PastaTemporaria {
protected:
    void SetUp() override {
        teste::PastaTemporaria::SetUp();
        ProtegerCategoriasDoLauncher();
        teste::RecriarTabelaVersao(teste::BancoDeTeste());
        teste::PublicarLinha(teste::BancoDeTeste(), "Financeiro", "1", "Financeiro.exe",
                             "Aplicacao");
        registro_.Abrir(Caminho(QString()) + u'/');
    }

    QString Log() const {
        return QString::fromUtf8(teste::LerArquivo(CaminhoLog(Caminho(QString()) + u'/')));
    }
    static QString Servidor(const ConfiguracaoBanco& banco) {
        // The prefix that database lines of the log start with: the category, then the host and
        // port of the server that was contacted, so a test can tell which server a line is about.
        return QStringLiteral(" morvena.banco banco %1:%2: ").arg(banco.host).arg(banco.porta);
    }

    RegistroExecucao registro_;
    // Declared after registro_ because members are initialized in declaration order and this one
    // takes registro_ by reference.
    const InstalacaoRegistro instalacao_{registro_};
    teste::JanelaFalsa janela_;
};

TEST_F(RegistroDoBanco, LeituraDizOndeQuantasLinhasEQuantoTempoSemASenha) {
    const ConfiguracaoBanco banco = teste::BancoDoLauncherDeTeste();
    ASSERT_GE(banco.senha.size(), 8) << "a password that short could turn up by chance";

    AbrirVersoes(banco, janela_);

    const QString log = Log();
    EXPECT_TRUE(log.contains(Servidor(banco) + QStringLiteral("1 linhas lidas em ")))
        << log.toStdString();
    // At least 8 characters long, the password can only be in the log if it was written there.
    EXPECT_FALSE(log.contains(banco.senha));
}

TEST_F(RegistroDoBanco, LoginRecusadoTrazAMensagemEOCodigoSemASenha) {
    ConfiguracaoBanco banco = teste::BancoDoLauncherDeTeste();
    banco.senha = QStringLiteral("Senha-Errada-De-Teste-7Qz");

    EXPECT_THROW(AbrirVersoes(banco, janela_), ErroBanco);

    const QString log = Log();
    // 1045: access denied, the server's own number.
    EXPECT_TRUE(log.contains(Servidor(banco) + QStringLiteral("falhou em "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("código 1045: "))) << log.toStdString();
    EXPECT_FALSE(log.contains(banco.senha));
    // The real password is checked as well, so a fallback to the configured credentials would also
    // show.
    EXPECT_FALSE(log.contains(teste::BancoDoLauncherDeTeste().senha));
}

} // namespace
