#include "tests/support/arquivos.h"
#include "tests/support/mariadb_teste.h"
#include "update/banco_dados.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>

using ::testing::HasSubstr;

namespace {

const QString kCertificados = QStringLiteral(MORVENA_PASTA_CERTIFICADOS "/");

QByteArray Pem(const char* nome) {
    return teste::LerArquivo(kCertificados + QLatin1String(nome));
}

// The cipher of the connection's TLS, empty when it runs in the clear.
QString Cifra(ConexaoBanco& conexao) {
    const ResultadoConsulta r = conexao.Consultar(QStringLiteral("show status like 'Ssl_cipher'"));
    return r.linhas.value(0).value(1).toString();
}

struct CasoTls {
    const char* nome;
    std::function<ConfiguracaoBanco()> servidor;
    bool tls;                // the deployment's MORVENA_DB_TLS
    const char* autoridades; // the certificate file baked in as MORVENA_CA_ARQUIVO, or none
    bool cifrada;            // connects, with TLS when true, in the clear when false
    const char* motivo;      // else part of the library's message
};

void PrintTo(const CasoTls& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class TlsBanco : public testing::TestWithParam<CasoTls> {};

TEST_P(TlsBanco, ConectaSoComTlsVerificadoQuandoExigido) {
    const CasoTls& caso = GetParam();
    ConfiguracaoBanco banco = caso.servidor();
    banco.tls = caso.tls;
    if (caso.autoridades)
        banco.autoridadesExtras = Pem(caso.autoridades);

    if (!caso.motivo) {
        ConexaoBanco conexao(banco);
        EXPECT_EQ(!Cifra(conexao).isEmpty(), caso.cifrada);
        return;
    }
    try {
        ConexaoBanco conexao(banco);
        FAIL() << "conectou sem a verificação exigida";
    } catch (const ErroBanco& erro) {
        EXPECT_THAT(erro.what(), HasSubstr("Falha ao conectar ao banco de dados: "));
        EXPECT_THAT(erro.what(), HasSubstr(caso.motivo));
        EXPECT_FALSE(erro.Transitoria());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, TlsBanco,
    testing::Values(CasoTls{"ComAutoridadeEmbutida", teste::BancoTlsDeTeste, true, "ca.pem", true,
                            nullptr},
                    // Not asked for, nothing changes: the same server is reached in the clear.
                    CasoTls{"SemExigir", teste::BancoTlsDeTeste, false, nullptr, false, nullptr},
                    CasoTls{"ServidorSemTls", teste::BancoDoLauncherDeTeste, true, "ca.pem", false,
                            "the server does not support it"},
                    // The system's store alone does not know the test CA.
                    CasoTls{"SemAutoridadeEmbutida", teste::BancoTlsDeTeste, true, nullptr, false,
                            "certificate"},
                    CasoTls{"OutraAutoridade", teste::BancoTlsDeTeste, true, "outra-ca.pem", false,
                            "certificate"}),
    [](const auto& info) { return std::string(info.param.nome); });

} // namespace
