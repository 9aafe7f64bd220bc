#include "app/falhas_seguidas.h"
#include "platform/arquivos.h"
#include "tests/app/sequencia_teste.h"
#include "tests/support/arquivos.h"
#include "tests/support/pasta_temporaria.h"
#include "update/pasta_programa.h"

#include <memory>
#include <stdexcept>
#include <vector>

// Updates that keep failing are told to the user: the count of failed runs in a row, kept in the
// program folder across real runs of the start-up sequence, and the notice it brings.

namespace {

enum class Desfecho {
    Falhou,   // the step returns its failure
    Lancou,   // the step throws
    Ok,       // the step succeeds
    Aguardou, // another launcher holds the lock: no step at all
};

struct CasoSequencia {
    const char* nome;
    std::vector<Desfecho> execucoes;
    std::vector<int> avisadas; // the runs, from 1, at whose end the notice is shown
};

void PrintTo(const CasoSequencia& caso, std::ostream* saida) {
    *saida << caso.nome;
}

struct Aviso {
    QString nome;
    QString titulo;
    QString corpo;
};

class FalhasSeguidasNaSequencia : public teste::SequenciaInicial,
                                  public ::testing::WithParamInterface<CasoSequencia> {
protected:
    // One launch; the step's failure names the run so the notice's reason can be told apart.
    void Executar(Desfecho desfecho, int execucao) {
        std::unique_ptr<plataforma::TravaExclusiva> outro;
        if (desfecho == Desfecho::Aguardou) {
            outro = std::make_unique<plataforma::TravaExclusiva>(CaminhoTrava(pasta_));
            ASSERT_TRUE(outro->Tentar());
            // Released once this launcher has seen it held and waits.
            janela_.aoBombear = [this, &outro] {
                if (janela_.registro.contains(
                        QStringLiteral("download:Aguardando outra atualização...")))
                    outro.reset();
            };
        }
        const PassoComDesfecho passo = [&](const QString&) -> std::optional<QString> {
            const QString motivo =
                QStringLiteral("sem conexão\ncom o banco na execução %1").arg(execucao);
            if (desfecho == Desfecho::Lancou)
                throw std::runtime_error(motivo.toStdString());
            if (desfecho == Desfecho::Falhou)
                return motivo;
            return std::nullopt;
        };
        SequenciaInicial::Executar(ContarFalhasSeguidas(
            passo, [&](const QString& nome, const QString& titulo, const QString& corpo) {
                avisos_.push_back({nome, titulo, corpo});
                avisadas_.push_back(execucao);
            }));
        janela_.aoBombear = nullptr;
    }

    std::vector<Aviso> avisos_;
    std::vector<int> avisadas_;
};

TEST_P(FalhasSeguidasNaSequencia, AvisaNaTerceiraFalhaSeguidaEACadaTerceiraDepois) {
    int execucao = 0;
    for (const Desfecho desfecho : GetParam().execucoes)
        Executar(desfecho, ++execucao);

    EXPECT_EQ(avisadas_, GetParam().avisadas);
    for (size_t i = 0; i < avisos_.size(); ++i) {
        EXPECT_EQ(avisos_[i].titulo, QStringLiteral("Não foi possível atualizar o Morvena"));
        EXPECT_EQ(avisos_[i].corpo,
                  QStringLiteral("sem conexão com o banco na execução %1 (detalhes em %2)")
                      .arg(avisadas_[i])
                      .arg(CaminhoLog(pasta_)));
    }
    EXPECT_EQ(Inicios(programas_.cliente), static_cast<qsizetype>(GetParam().execucoes.size()));
}

using enum Desfecho;

INSTANTIATE_TEST_SUITE_P(
    Casos, FalhasSeguidasNaSequencia,
    ::testing::Values(CasoSequencia{"TresFalhas", {Falhou, Lancou, Falhou}, {3}},
                      CasoSequencia{"SucessoNoMeioZera", {Falhou, Falhou, Ok, Falhou, Lancou}, {}},
                      CasoSequencia{
                          "EsperaPelaTravaNaoConta", {Falhou, Falhou, Aguardou, Lancou}, {4}},
                      CasoSequencia{"SextaFalhaAvisaDeNovo",
                                    {Falhou, Falhou, Falhou, Lancou, Falhou, Falhou, Falhou},
                                    {3, 6}}),
    [](const auto& caso) { return std::string(caso.param.nome); });

using ArquivoFalhasSeguidas = teste::PastaTemporaria;

// What the file keeps between runs; a damaged file counts as none and is replaced.
TEST_F(ArquivoFalhasSeguidas, IlegivelContaComoNenhumaEUmSucessoOApaga) {
    const QString pasta = Caminho(QString()) + u'/';
    teste::EscreverArquivo(CaminhoFalhasSeguidas(pasta), "muitas\nporque sim\n");
    EXPECT_EQ(LerFalhasSeguidas(pasta), FalhasSeguidas{});
    ASSERT_TRUE(GravarFalhasSeguidas(pasta, {2, QStringLiteral("o motivo")}));
    EXPECT_EQ(LerFalhasSeguidas(pasta), (FalhasSeguidas{2, QStringLiteral("o motivo")}));
    ASSERT_TRUE(GravarFalhasSeguidas(pasta, {}));
    EXPECT_EQ(Conteudo(), QStringList());
}

} // namespace
