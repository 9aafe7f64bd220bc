// Where MorvenaPublish takes the database password from, and the key options.
#include "base/erros.h"
#include "publish/publicacao_opcoes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <optional>

using ::testing::HasSubstr;

namespace {

// argv[0] and the least a publication needs; each case appends its own options after it.
const QStringList kPublicacao{
    QStringLiteral("MorvenaPublish"), QStringLiteral("--raiz"),    QStringLiteral("r"),
    QStringLiteral("--diretorio"),    QStringLiteral("Aplicacao"), QStringLiteral("a.exe")};

// Sets a variable of the environment for the scope, and puts back what was there.
class Variavel {
public:
    // Records the previous value first, keeping unset apart from empty, then applies the case's
    // value.
    Variavel(const char* nome, const std::optional<QByteArray>& valor)
        : nome_(nome),
          antes_(qEnvironmentVariableIsSet(nome) ? std::optional<QByteArray>(qgetenv(nome))
                                                 : std::nullopt) {
        Definir(valor);
    }
    // Restoring in the destructor keeps each case from leaking into the next; copies are deleted
    // so the restore runs once.
    ~Variavel() { Definir(antes_); }
    Variavel(const Variavel&) = delete;
    Variavel& operator=(const Variavel&) = delete;

private:
    void Definir(const std::optional<QByteArray>& valor) {
        // nullopt removes the variable; any other value sets it.
        if (valor)
            qputenv(nome_, *valor);
        else
            qunsetenv(nome_);
    }
    const char* nome_;
    std::optional<QByteArray> antes_;
};

// argumentos follow kPublicacao; origem and senha are the source and password LerOpcoes must
// report.
struct CasoSenha {
    const char* nome;
    QStringList argumentos;
    std::optional<QByteArray> ambiente; // MORVENA_SENHA_BANCO; nullopt: not set
    const char* padrao;                 // the build's default
    SenhaBanco origem;
    const char* senha;
};

// Names the case in the test's name rather than as bytes.
void PrintTo(const CasoSenha& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class SenhaDoBanco : public ::testing::TestWithParam<CasoSenha> {};

TEST_P(SenhaDoBanco, VemDaOrigemMaisEspecifica) {
    const CasoSenha& caso = GetParam();
    // Set for the test's scope, before LerOpcoes reads it.
    const Variavel variavel(kVariavelSenhaBanco, caso.ambiente);
    ConfiguracaoBanco padrao;
    padrao.senha = QString::fromUtf8(caso.padrao);

    const OpcoesPublicacao opcoes = LerOpcoes(kPublicacao + caso.argumentos, padrao);

    EXPECT_EQ(opcoes.senhaBanco, caso.origem);
    EXPECT_EQ(opcoes.pedido.banco.senha, QString::fromUtf8(caso.senha));
}

// Order shown by the cases: --senha, even empty, beats --pedir-senha, the variable and the
// default; --pedir-senha beats the variable and leaves the default as the password; a set variable
// beats the default, even empty; the default serves when the variable is unset. An empty variable
// gives Definida, while an unset one with an empty default gives PerguntarSeTerminal.
INSTANTIATE_TEST_SUITE_P(
    Casos, SenhaDoBanco,
    ::testing::Values(
        CasoSenha{"OpcaoVenceTudo",
                  {"--senha", "opcao", "--pedir-senha"},
                  "ambiente",
                  "padrao",
                  SenhaBanco::Definida,
                  "opcao"},
        CasoSenha{"OpcaoVazia", {"--senha", ""}, "ambiente", "padrao", SenhaBanco::Definida, ""},
        CasoSenha{"PedirVenceOAmbiente",
                  {"--pedir-senha"},
                  "ambiente",
                  "padrao",
                  SenhaBanco::Perguntar,
                  "padrao"},
        CasoSenha{
            "AmbienteVenceOPadrao", {}, "ambiente", "padrao", SenhaBanco::Definida, "ambiente"},
        CasoSenha{"AmbienteVazioAindaVale", {}, "", "", SenhaBanco::Definida, ""},
        CasoSenha{"PadraoDaCompilacao", {}, std::nullopt, "padrao", SenhaBanco::Definida, "padrao"},
        CasoSenha{"SemPadraoPerguntaSeHouverTerminal",
                  {},
                  std::nullopt,
                  "",
                  SenhaBanco::PerguntarSeTerminal,
                  ""}),
    [](const auto& info) { return std::string(info.param.nome); });

// --chave fills the request's key and leaves gerarChave empty; --gerar-chave takes a prefix and
// --com-senha. A file name after --gerar-chave and an empty --chave are refused.
TEST(OpcoesDeChave, ChaveEGeracao) {
    const OpcoesPublicacao publicacao = LerOpcoes(
        kPublicacao + QStringList{QStringLiteral("--chave"), QStringLiteral("k.key")}, {});
    EXPECT_EQ(publicacao.pedido.chave, QStringLiteral("k.key"));
    EXPECT_FALSE(publicacao.gerarChave);

    const OpcoesPublicacao geracao =
        LerOpcoes({QStringLiteral("MorvenaPublish"), QStringLiteral("--gerar-chave"),
                   QStringLiteral("pub/chave"), QStringLiteral("--com-senha")},
                  {});
    ASSERT_TRUE(geracao.gerarChave);
    EXPECT_EQ(geracao.gerarChave->prefixo, QStringLiteral("pub/chave"));
    EXPECT_TRUE(geracao.gerarChave->comSenha);

    for (const QStringList& recusada :
         {QStringList{QStringLiteral("MorvenaPublish"), QStringLiteral("--gerar-chave"),
                      QStringLiteral("k"), QStringLiteral("a.exe")},
          kPublicacao + QStringList{QStringLiteral("--chave"), QString()}}) {
        EXPECT_THROW(LerOpcoes(recusada, {}), Erro) << recusada.join(u' ').toStdString();
    }
}

} // namespace
