#include "platform/arquivos.h"

#include "tests/support/arquivos.h"
#include "tests/support/capturar.h"
#include "tests/support/fora.h"
#include "tests/support/registro_descargas/registro.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <system_error>

// The batch of new files: every flush before the first rename, the renames in the order the
// files came (the later of two for one target wins), a rename that fails leaves the others in,
// a batch dropped unconcluded leaves its targets and no work file, and the descriptors it keeps
// open stay under its cap.

namespace {

using plataforma::ArquivoNovo;
using plataforma::LoteDescarga;
using teste::ChamadaDescarga;

// Each test records the calls into a file of its own, outside the folder it writes in.
class ComRegistro : public teste::ComFora {
protected:
    void SetUp() override {
        ComFora::SetUp();
        ASSERT_TRUE(QDir().mkpath(Pasta()));
        qputenv(teste::kVariavelRegistroDescargas, QFile::encodeName(Fora("registro")));
    }
    void TearDown() override { qunsetenv(teste::kVariavelRegistroDescargas); }

    QString Pasta() const { return Caminho("alvos"); }
    QString Alvo(int i) const { return Pasta() + QStringLiteral("/a%1").arg(i); }
    QStringList NaPasta() const {
        return QDir(Pasta()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                       QDir::Name);
    }
    QList<ChamadaDescarga> Chamadas() const {
        return teste::LerRegistroDescargas(Fora("registro"));
    }
};

qsizetype DescritoresAbertos() {
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
        .size();
}

struct CasoLote {
    const char* nome;
    int arquivos;      // file i goes to target i, the last one to target 0 again
    int trocaQueFalha; // the file whose target is a folder with something in it; -1: none
    bool concluir;
};

void PrintTo(const CasoLote& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class Lote : public ComRegistro, public ::testing::WithParamInterface<CasoLote> {};

TEST_P(Lote, DescarregaTudoAntesDeRenomearNaOrdemEmQueVieram) {
    const CasoLote& caso = GetParam();
    const int ultimo = caso.arquivos - 1;
    for (int i = 0; i < ultimo; ++i) {
        if (i == caso.trocaQueFalha) {
            ASSERT_TRUE(QDir().mkpath(Alvo(i)));
            teste::EscreverArquivo(Alvo(i) + "/dentro", "fica");
        } else {
            teste::EscreverArquivo(Alvo(i), "velho");
        }
    }
    const QStringList antes = NaPasta();
    const qsizetype abertosAntes = DescritoresAbertos();
    qsizetype maisAbertos = 0;
    std::optional<LoteDescarga> lote(std::in_place);
    for (int i = 0; i < caso.arquivos; ++i) {
        ArquivoNovo novo(Alvo(i == ultimo ? 0 : i));
        const QByteArray conteudo = "novo " + QByteArray::number(i);
        novo.Gravar(conteudo.constData(), conteudo.size());
        lote->Acrescentar(novo);
        maisAbertos = std::max(maisAbertos, DescritoresAbertos() - abertosAntes);
    }
    EXPECT_LE(maisAbertos, LoteDescarga::kMaximoAbertos);

    std::vector<LoteDescarga::Falha> falhas;
    if (caso.concluir)
        falhas = lote->Concluir();
    const QStringList pastas = lote->PastasRecebidas();
    lote.reset();

    EXPECT_EQ(NaPasta(), antes) << "no work file stays, no target is lost";
    QStringList renomeadas;
    qsizetype ultimaDescarga = -1;
    qsizetype primeiraRenomeacao = -1;
    const QList<ChamadaDescarga> chamadas = Chamadas();
    for (qsizetype i = 0; i < chamadas.size(); ++i) {
        if (chamadas[i].Descarga())
            ultimaDescarga = i;
        if (chamadas[i].Renomeacao() && primeiraRenomeacao < 0)
            primeiraRenomeacao = i;
        if (chamadas[i].Renomeacao())
            renomeadas.append(chamadas[i].novo);
    }
    EXPECT_EQ(teste::RenomeadasSemDescarga(chamadas, Pasta()), QStringList());
    QStringList esperadas;
    for (int i = 0; caso.concluir && i < caso.arquivos; ++i) {
        if (i != caso.trocaQueFalha)
            esperadas.append(Alvo(i == ultimo ? 0 : i));
    }
    EXPECT_EQ(renomeadas, esperadas);
    if (caso.concluir) {
        EXPECT_LT(ultimaDescarga, primeiraRenomeacao) << "a flush came after a rename";
    }
    EXPECT_EQ(pastas, caso.concluir ? QStringList{Pasta()} : QStringList());

    for (int i = 0; i < ultimo; ++i) {
        if (i == caso.trocaQueFalha)
            EXPECT_EQ(teste::LerArquivo(Alvo(i) + "/dentro"), "fica");
        else if (!caso.concluir)
            EXPECT_EQ(teste::LerArquivo(Alvo(i)), "velho");
        else
            EXPECT_EQ(teste::LerArquivo(Alvo(i)),
                      "novo " + QByteArray::number(i == 0 ? ultimo : i));
    }
    ASSERT_EQ(falhas.size(), caso.trocaQueFalha < 0 || !caso.concluir ? 0u : 1u);
    if (!falhas.empty()) {
        EXPECT_EQ(falhas[0].indice, caso.trocaQueFalha);
        EXPECT_EQ(falhas[0].destino, Alvo(caso.trocaQueFalha));
        EXPECT_EQ(falhas[0].codigo, std::errc::is_a_directory);
        EXPECT_EQ(falhas[0].mensagem, QStringLiteral("Falha ao substituir \"%1\": %2")
                                          .arg(Alvo(caso.trocaQueFalha), std::strerror(EISDIR)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Lote,
    ::testing::Values(CasoLote{"Concluido", 3, -1, true}, CasoLote{"UmaTrocaFalha", 4, 1, true},
                      CasoLote{"DestruidoSemConcluir", 3, -1, false},
                      CasoLote{"AlemDoLimiteDeAbertos",
                               static_cast<int>(LoteDescarga::kMaximoAbertos) + 2, -1, true}),
    [](const auto& info) { return std::string(info.param.nome); });

// A file handed over is spent, like a confirmed one.
TEST_F(ComRegistro, ArquivoEntregueRecusaOutraGravacao) {
    LoteDescarga lote;
    ArquivoNovo novo(Alvo(0));
    lote.Acrescentar(novo);
    EXPECT_TRUE(teste::Capturar<std::system_error>([&] { novo.Gravar("x", 1); }));
    EXPECT_TRUE(teste::Capturar<std::system_error>([&] { novo.Confirmar(); }));
    EXPECT_TRUE(lote.Concluir().empty());
    EXPECT_EQ(teste::LerArquivo(Alvo(0)), QByteArray());
}

// Only a real folder is flushed: what stands in a folder's place (nothing, a link) holds no
// entry of ours.
TEST_F(ComRegistro, PastasSaoDescarregadasSemSeguirLinks) {
    teste::CriarLink(Fora(""), Caminho("link"));
    plataforma::DescarregarPastas({Pasta(), Caminho("sumiu"), Caminho("link")});
    const QList<ChamadaDescarga> chamadas = Chamadas();
    ASSERT_EQ(chamadas.size(), 1);
    EXPECT_EQ(chamadas[0].nome, "fsync");
    EXPECT_EQ(chamadas[0].caminho, Pasta());
}

} // namespace
