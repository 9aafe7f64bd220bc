// The publisher's side: secret keys of the minisign tool read here, keys made here used by the
// tool, and signatures made here that the tool accepts.
#include "base/erros.h"
#include "tests/support/arquivos.h"
#include "tests/support/capturar.h"
#include "tests/support/minisign_ferramenta.h"
#include "tests/support/pasta_temporaria.h"
#include "update/minisign.h"
#include "update/minisign_chave_secreta.h"

#include <QFile>
#include <QFileInfo>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

using ::testing::HasSubstr;
using namespace minisign;

namespace {

const QByteArray kComentario = R"({"arquivo":"Boletos","tamanho":1})";

// A key that needs no password must never ask for one.
QByteArray SemSenha() {
    ADD_FAILURE() << "a senha foi pedida para uma chave sem senha";
    return {};
}

class AssinaturaDoPublicador : public teste::PastaTemporaria {
protected:
    void SetUp() override {
        PastaTemporaria::SetUp();
        if (!teste::MinisignPresente())
            GTEST_SKIP() << "minisign não está no PATH";
        teste::EscreverArquivo(Se(), teste::DadosDeExemplo(70'000));
    }

    QString Se() const { return Caminho(QStringLiteral("f.se")); }

    teste::ExecucaoMinisign Executar(const QStringList& argumentos,
                                     const QByteArray& entrada = {}) const {
        return teste::Minisign(argumentos, Caminho(QString()), entrada);
    }

    // Signs f.se with `chave` as the publisher does, into f.se.minisig.
    void Assinar(const ChaveSecreta& chave) const {
        teste::EscreverArquivo(Se() + QStringLiteral(".minisig"),
                               chave.Assinar(ResumoDoArquivo(Se()), kComentario));
    }

    // Asserts that `minisign -V` accepts f.se.minisig with the .pub file `pub`, and that its
    // trusted comment is ours.
    void ExigirAceitaPeloMinisign(const QString& pub) const {
        const teste::ExecucaoMinisign verificacao =
            Executar({QStringLiteral("-V"), QStringLiteral("-p"), pub, QStringLiteral("-m"),
                      QStringLiteral("f.se")});
        EXPECT_EQ(verificacao.codigo, 0) << verificacao.erros.toStdString();
        EXPECT_THAT(verificacao.saida.toStdString(),
                    HasSubstr("Trusted comment: " + kComentario.toStdString()));
    }

    // Asserts that the minisign tool signs f.se with the secret key `key` (password `senha`),
    // and that the launcher's check accepts that with `publica`.
    void ExigirUsadaPeloMinisign(const QString& key, const ChavePublica& publica,
                                 const QByteArray& senha = {}) const {
        const teste::ExecucaoMinisign assinatura =
            Executar({QStringLiteral("-S"), QStringLiteral("-s"), key, QStringLiteral("-m"),
                      QStringLiteral("f.se"), QStringLiteral("-t"), QString::fromUtf8(kComentario)},
                     senha.isEmpty() ? QByteArray() : senha + '\n');
        ASSERT_EQ(assinatura.codigo, 0) << assinatura.erros.toStdString();
        VerificarAssinatura(LerAssinatura(teste::LerArquivo(Se() + QStringLiteral(".minisig"))),
                            ResumoDoArquivo(Se()), {publica});
    }
};

TEST_F(AssinaturaDoPublicador, ChaveDoMinisignAssinaComoOMinisignVerifica) {
    ASSERT_EQ(Executar({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"),
                        QStringLiteral("k.pub"), QStringLiteral("-s"), QStringLiteral("k.key")})
                  .codigo,
              0);
    const ChaveSecreta chave = LerChaveSecreta(Caminho(QStringLiteral("k.key")), SemSenha);
    EXPECT_EQ(chave.Publica().Texto(), teste::LinhaChavePublica(Caminho(QStringLiteral("k.pub"))));

    Assinar(chave);

    ExigirAceitaPeloMinisign(QStringLiteral("k.pub"));
    VerificarAssinatura(LerAssinatura(teste::LerArquivo(Se() + QStringLiteral(".minisig"))),
                        ResumoDoArquivo(Se()), {chave.Publica()});
}

TEST_F(AssinaturaDoPublicador, ChavesGeradasSaoLidasPeloMinisign) {
    const QString prefixo = Caminho(QStringLiteral("publicador"));
    const ChavePublica publica = GerarChaves(prefixo, std::nullopt);

    EXPECT_EQ(publica.Texto(), teste::LinhaChavePublica(prefixo + QStringLiteral(".pub")));
    EXPECT_EQ(QFileInfo(prefixo + QStringLiteral(".key")).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser);
    ExigirUsadaPeloMinisign(QStringLiteral("publicador.key"), publica);
    ExigirAceitaPeloMinisign(QStringLiteral("publicador.pub"));

    const ChaveSecreta chave = LerChaveSecreta(prefixo + QStringLiteral(".key"), SemSenha);
    EXPECT_EQ(chave.Publica().Texto(), publica.Texto());
    Assinar(chave);
    ExigirAceitaPeloMinisign(QStringLiteral("publicador.pub"));
}

TEST_F(AssinaturaDoPublicador, GerarNaoSobrescreveNenhumDosDoisArquivos) {
    const QString prefixo = Caminho(QStringLiteral("publicador"));
    teste::EscreverArquivo(prefixo + QStringLiteral(".pub"), "chave antiga");

    const auto erro = teste::Capturar<Erro>([&] { GerarChaves(prefixo, std::nullopt); });

    ASSERT_TRUE(erro);
    EXPECT_THAT(erro->what(), HasSubstr("publicador.pub\" já existe"));
    EXPECT_EQ(teste::LerArquivo(prefixo + QStringLiteral(".pub")), "chave antiga");
    EXPECT_EQ(Conteudo(), QStringList{QStringLiteral("f.se")} << QStringLiteral("publicador.pub"));
}

struct CasoChaveSecreta {
    const char* nome;
    // The key file written from the two lines of an unprotected key the tool made.
    QByteArray (*alterar)(const QByteArray& comentario, QByteArray bytes);
    const char* mensagem;
};

// Names the case in the test's name rather than as bytes.
void PrintTo(const CasoChaveSecreta& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class ChaveSecretaRecusada : public AssinaturaDoPublicador,
                             public ::testing::WithParamInterface<CasoChaveSecreta> {};

TEST_P(ChaveSecretaRecusada, DizendoPorque) {
    ASSERT_EQ(Executar({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"),
                        QStringLiteral("k.pub"), QStringLiteral("-s"), QStringLiteral("k.key")})
                  .codigo,
              0);
    const QList<QByteArray> linhas =
        teste::LerArquivo(Caminho(QStringLiteral("k.key"))).split('\n');
    teste::EscreverArquivo(Caminho(QStringLiteral("k.key")),
                           GetParam().alterar(linhas[0], QByteArray::fromBase64(linhas[1])));

    const auto erro =
        teste::Capturar<Erro>([&] { LerChaveSecreta(Caminho(QStringLiteral("k.key")), SemSenha); });

    ASSERT_TRUE(erro);
    EXPECT_THAT(erro->what(), HasSubstr(GetParam().mensagem));
}

QByteArray Linhas(const QByteArray& comentario, const QByteArray& bytes) {
    return comentario + '\n' + bytes.toBase64() + '\n';
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ChaveSecretaRecusada,
    ::testing::Values(
        // The tool leaves an unprotected key's checksum zero: the halves of the key still
        // have to match.
        CasoChaveSecreta{"MetadePublicaTrocada",
                         [](const QByteArray& c, QByteArray b) {
                             b[62 + 40] = static_cast<char>(b[62 + 40] ^ 1);
                             return Linhas(c, b);
                         },
                         "suas metades não formam um par"},
        CasoChaveSecreta{"SomaDeVerificacaoErrada",
                         [](const QByteArray& c, QByteArray b) {
                             b[157] = 1;
                             return Linhas(c, b);
                         },
                         "a soma de verificação não confere"},
        CasoChaveSecreta{"ArquivoDeChavePublica",
                         [](const QByteArray& c, QByteArray b) {
                             return Linhas(c, b.mid(0, 2) + b.mid(54, 8) + b.mid(94, 32));
                         },
                         "tem 42 bytes, e não 158"},
        CasoChaveSecreta{
            "OutraDerivacao",
            [](const QByteArray& c, QByteArray b) { return Linhas(c, b.replace(2, 2, "Ar")); },
            "a proteção por senha não é scrypt"},
        CasoChaveSecreta{"SemComentario",
                         [](const QByteArray&, QByteArray b) { return b.toBase64() + '\n'; },
                         "são esperadas duas linhas"}),
    [](const auto& info) { return std::string(info.param.nome); });

// One test for everything protected by a password: each derivation costs scrypt's 1 GiB and
// seconds of work.
TEST_F(AssinaturaDoPublicador, ChaveComSenhaDoMinisignENossa) {
    const QByteArray senha = "senha do publicador";
    const teste::ExecucaoMinisign geracao =
        Executar({QStringLiteral("-G"), QStringLiteral("-p"), QStringLiteral("k.pub"),
                  QStringLiteral("-s"), QStringLiteral("k.key")},
                 senha + '\n' + senha + '\n');
    ASSERT_EQ(geracao.codigo, 0) << geracao.erros.toStdString();
    const QString key = Caminho(QStringLiteral("k.key"));

    int pedidos = 0;
    const ChaveSecreta chave = LerChaveSecreta(key, [&] {
        ++pedidos;
        return senha;
    });
    EXPECT_EQ(pedidos, 1);
    EXPECT_EQ(chave.Publica().Texto(), teste::LinhaChavePublica(Caminho(QStringLiteral("k.pub"))));
    Assinar(chave);
    ExigirAceitaPeloMinisign(QStringLiteral("k.pub"));

    const auto erro =
        teste::Capturar<Erro>([&] { LerChaveSecreta(key, [] { return QByteArray("outra"); }); });
    ASSERT_TRUE(erro);
    EXPECT_THAT(erro->what(), HasSubstr("Senha errada para a chave secreta"));

    const ChavePublica nossa = GerarChaves(Caminho(QStringLiteral("nossa")), senha);
    ExigirUsadaPeloMinisign(QStringLiteral("nossa.key"), nossa, senha);
    // The tool keeps its scrypt limits in the key: ours are the same.
    EXPECT_EQ(QByteArray::fromBase64(
                  teste::LerArquivo(Caminho(QStringLiteral("nossa.key"))).split('\n').value(1))
                  .mid(38, 16),
              QByteArray::fromBase64(teste::LerArquivo(key).split('\n').value(1)).mid(38, 16));
}

} // namespace
