#include "platform/arquivos.h"

#include "tests/support/arquivos.h"
#include "tests/support/capturar.h"
#include "tests/support/fora.h"
#include "tests/support/volume_pequeno.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include <sys/stat.h>

// The new file written beside its destination: a link planted there is replaced as a link and
// its target never touched, whatever way the writing ends; the permissions it starts with; the
// disk reserve; and no work file left behind.

namespace {

using plataforma::ArquivoNovo;
using plataforma::ReservaDisco;
using plataforma::TipoEntrada;
using teste::Capturar;
using teste::ComFora;

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kSegundosDataNova = 1'600'000'000;

using P = QFileDevice;
const QFileDevice::Permissions Permissoes0750 = P::ReadOwner | P::WriteOwner | P::ExeOwner |
                                                P::ReadUser | P::WriteUser | P::ExeUser |
                                                P::ReadGroup | P::ExeGroup;

// In the pieces a stream hands over, so that a failure can come midway.
void GravarEmBlocos(ArquivoNovo& novo, const QByteArray& conteudo) {
    constexpr qsizetype bloco = 64 * 1024;
    for (qsizetype inicio = 0; inicio < conteudo.size(); inicio += bloco)
        novo.Gravar(conteudo.constData() + inicio, std::min(bloco, conteudo.size() - inicio));
}

// About 4 MiB above the reserve; the percentage does not bind. On a volume of the test's own,
// since another process freeing space between the measure and the writing would let the whole
// file through.
ReservaDisco QuaseTudoReservado(const teste::VolumePequeno& volume) {
    return {volume.Livre() - 4 * kMiB, 100};
}

enum class Fim { Confirmado, ReservaAtingida, DestruidoSemConfirmar };

struct CasoSobreLink {
    const char* nome;
    Fim fim;
};

void PrintTo(const CasoSobreLink& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class SobreLink : public ComFora, public ::testing::WithParamInterface<CasoSobreLink> {
protected:
    // The reserve case writes on a small volume; the others in the temporary folder.
    void SetUp() override {
        ComFora::SetUp();
        if (GetParam().fim != Fim::ReservaAtingida)
            return;
        if (!teste::VolumePequeno::Possivel())
            GTEST_SKIP() << teste::VolumePequeno::Impedimento().toStdString();
        volume_.emplace(32 * kMiB);
    }
    QString Destino() const { return volume_ ? volume_->Caminho("destino") : Caminho("destino"); }
    QStringList NaPasta() const { return volume_ ? volume_->Conteudo() : Conteudo(); }
    ReservaDisco Reserva() const { return volume_ ? QuaseTudoReservado(*volume_) : ReservaDisco{}; }

    // Writes through `novo` as the case says; the reserve case ends in its error.
    void Escrever(ArquivoNovo& novo, const QByteArray& conteudo) {
        if (GetParam().fim != Fim::ReservaAtingida) {
            GravarEmBlocos(novo, conteudo);
            if (GetParam().fim == Fim::Confirmado)
                novo.Confirmar();
            return;
        }
        const auto erro = Capturar<std::system_error>([&] { GravarEmBlocos(novo, conteudo); });
        ASSERT_TRUE(erro);
        EXPECT_EQ(erro->code(), std::errc::no_space_on_device);
        const QString texto = QString::fromUtf8(erro->what());
        EXPECT_TRUE(texto.startsWith(QStringLiteral("Falha ao gravar \"%1\": o volume precisa "
                                                    "manter ")
                                         .arg(Destino())))
            << erro->what();
        // The work file goes with the failure, not only with the object.
        EXPECT_EQ(NaPasta(), QStringList({"destino"}));
        EXPECT_THROW(novo.Confirmar(), std::system_error);
    }

private:
    std::optional<teste::VolumePequeno> volume_;
};

TEST_P(SobreLink, OAlvoDeForaNuncaMuda) {
    const QString alvo = Fora("alvo");
    const teste::Retrato antes = teste::PlantarArquivoDeFora(alvo);
    const QString destino = Destino();
    teste::CriarLink(alvo, destino);
    const QByteArray conteudo = teste::DadosDeExemplo(16 * kMiB);
    {
        ArquivoNovo novo(destino, Reserva());
        novo.DefinirPermissoes(Permissoes0750);
        novo.DefinirDataModificacao(QDateTime::fromSecsSinceEpoch(kSegundosDataNova));
        Escrever(novo, conteudo);
    }

    EXPECT_EQ(teste::RetratoDe(alvo), antes);
    if (GetParam().fim == Fim::Confirmado) {
        ASSERT_EQ(plataforma::TipoSemSeguir(destino), TipoEntrada::Arquivo);
        EXPECT_TRUE(teste::LerArquivo(destino) == conteudo);
        const struct stat info = teste::InfoSemSeguir(destino);
        EXPECT_EQ(info.st_mode & 07777, 0750u);
        EXPECT_EQ(info.st_mtim.tv_sec, kSegundosDataNova);
    } else {
        EXPECT_EQ(teste::AlvoDoLink(destino), alvo);
    }
    EXPECT_EQ(NaPasta(), QStringList({"destino"}));
}

INSTANTIATE_TEST_SUITE_P(Fins, SobreLink,
                         ::testing::Values(CasoSobreLink{"confirmado", Fim::Confirmado},
                                           CasoSobreLink{"reserva_atingida", Fim::ReservaAtingida},
                                           CasoSobreLink{"destruido_sem_confirmar",
                                                         Fim::DestruidoSemConfirmar}),
                         [](const auto& caso) { return std::string(caso.param.nome); });

struct CasoPermissoes {
    const char* nome;
    mode_t antes;
    mode_t depois;
    QFileDevice::Permissions permissoes;
};

void PrintTo(const CasoPermissoes& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class PermissoesDoDestino : public ComFora, public ::testing::WithParamInterface<CasoPermissoes> {};

TEST_P(PermissoesDoDestino, PassamAoArquivoNovo) {
    const QString destino = Caminho("destino");
    teste::EscreverArquivo(destino, "anterior");
    ASSERT_EQ(::chmod(QFile::encodeName(destino).constData(), GetParam().antes), 0);

    ArquivoNovo novo(destino);
    EXPECT_EQ(novo.Permissoes(), GetParam().permissoes);
    novo.Gravar("novo", 4);
    novo.Confirmar();

    EXPECT_EQ(teste::LerArquivo(destino), "novo");
    EXPECT_EQ(teste::Modo(destino), GetParam().depois);
    EXPECT_EQ(Conteudo(), QStringList({"destino"}));
}

INSTANTIATE_TEST_SUITE_P(
    Modos, PermissoesDoDestino,
    ::testing::Values(CasoPermissoes{"somente_leitura", 0444, 0444,
                                     P::ReadOwner | P::ReadUser | P::ReadGroup | P::ReadOther},
                      CasoPermissoes{"executavel_do_grupo", 0750, 0750, Permissoes0750},
                      // An administrator's process never hands set-id bits on to what it writes.
                      CasoPermissoes{"set_id_caem", 06750, 0750, Permissoes0750}),
    [](const auto& caso) { return std::string(caso.param.nome); });

class Umask {
public:
    explicit Umask(mode_t valor) : anterior_(::umask(valor)) {}
    ~Umask() { ::umask(anterior_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t anterior_;
};

struct CasoSemArquivo {
    const char* nome;
    bool link; // a link to a file outside stands at the destination
};

void PrintTo(const CasoSemArquivo& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class SemArquivoNoDestino : public ComFora, public ::testing::WithParamInterface<CasoSemArquivo> {};

// A private 0600, as temporary files get, would hide a new program file from other users; the
// permissions of a link's target are none of the new file's business.
TEST_P(SemArquivoNoDestino, ONovoRecebe0666MenosAUmask) {
    const QString destino = Caminho("destino");
    if (GetParam().link) {
        teste::PlantarArquivoDeFora(Fora("alvo"));
        teste::CriarLink(Fora("alvo"), destino);
    }
    const Umask umask(027);
    ArquivoNovo novo(destino);
    EXPECT_EQ(novo.Permissoes(),
              P::ReadOwner | P::WriteOwner | P::ReadUser | P::WriteUser | P::ReadGroup);
    novo.Confirmar();
    EXPECT_EQ(teste::Modo(destino), 0640u);
    EXPECT_EQ(teste::LerArquivo(destino), QByteArray());
}

INSTANTIATE_TEST_SUITE_P(Casos, SemArquivoNoDestino,
                         ::testing::Values(CasoSemArquivo{"Ausente", false},
                                           CasoSemArquivo{"Link", true}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST_F(ComFora, DestinoPastaFalhaNaTrocaSemDeixarOArquivoDeTrabalho) {
    const QString destino = Caminho("destino");
    ASSERT_EQ(::mkdir(QFile::encodeName(destino).constData(), 0755), 0);
    teste::EscreverArquivo(destino + "/dentro", "fica");

    ArquivoNovo novo(destino);
    novo.Gravar("novo", 4);
    const auto erro = Capturar<std::system_error>([&] { novo.Confirmar(); });
    ASSERT_TRUE(erro);
    EXPECT_EQ(erro->code(), std::errc::is_a_directory);
    EXPECT_EQ(QString::fromUtf8(erro->what()),
              QStringLiteral("Falha ao substituir \"%1\": %2").arg(destino, std::strerror(EISDIR)));
    EXPECT_EQ(Conteudo(), QStringList({"destino"}));
    EXPECT_EQ(teste::LerArquivo(destino + "/dentro"), "fica");
}

} // namespace
