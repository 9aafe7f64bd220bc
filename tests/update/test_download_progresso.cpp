#include "tests/support/arquivos.h"
#include "tests/update/ambiente_download.h"
#include "update/formatacao_p.h"

#include <gtest/gtest.h>

namespace {

using teste::AmbienteDownload;
using teste::Resposta;

const QLocale kBrasil(QLocale::Portuguese, QLocale::Brazil);

TEST(Formatacao, TamanhoEmMebibytesComTresDecimaisEOSeparadorDoIdioma) {
    EXPECT_EQ(FormatarTamanho(1572864, kBrasil), "1,500 bytes");
    EXPECT_EQ(FormatarTamanho(0, kBrasil), "0,000 bytes");
    EXPECT_EQ(FormatarTamanho(524, kBrasil), "0,000 bytes");
    EXPECT_EQ(FormatarTamanho(525, kBrasil), "0,001 bytes");
    // No group separator, whatever the locale's habit for big numbers.
    EXPECT_EQ(FormatarTamanho(qint64{1610612736}, kBrasil), "1536,000 bytes");
    EXPECT_EQ(FormatarTamanho(1572864, QLocale(QLocale::English, QLocale::UnitedStates)),
              "1.500 bytes");
}

TEST(Formatacao, PorcentagemArredondadaParaUmInteiro) {
    EXPECT_EQ(FormatarPercentual(512, 1024, kBrasil), "50%");
    EXPECT_EQ(FormatarPercentual(1, 3, kBrasil), "33%");
    EXPECT_EQ(FormatarPercentual(2, 3, kBrasil), "67%");
    EXPECT_EQ(FormatarPercentual(1, 200, kBrasil), "1%"); // a half goes up
    EXPECT_EQ(FormatarPercentual(qint64{3} << 40, qint64{4} << 40, kBrasil), "75%");
    EXPECT_EQ(FormatarPercentual(5, 0, kBrasil), "0%");
}

// The index, among the progress events of the record, of every one the window was pumped
// right before (counted from 1), and how many there were.
std::pair<QList<int>, int> EventosBombeados(const QStringList& registro) {
    QList<int> bombeados;
    int evento = 0;
    for (qsizetype i = 0; i < registro.size(); ++i) {
        if (!registro[i].startsWith("status:Arquivo "))
            continue;
        ++evento;
        // The record of an event: [bombear] valor, status, download, visivel.
        if (i >= 2 && registro[i - 2] == "bombear")
            bombeados.append(evento);
    }
    return {bombeados, evento};
}

TEST(Progresso, AContagemSegueEntreArquivosEACada71oEventoBombeia) {
    AmbienteDownload amb;
    // However the bytes are cut into blocks: 70 bytes make 1 to 70 events, and blocks of at
    // most 32768 bytes make at least 143 events of the second file.
    amb.servidor.Rota("/download/a.se", Resposta(teste::DadosDeExemplo(70)));
    amb.servidor.Rota("/download/b.se", Resposta(teste::DadosDeExemplo(143 * 32768)));
    auto cliente = amb.Cliente();

    cliente->BaixarArquivo("a.se", "a.se");
    const int primeiro = EventosBombeados(amb.janela.registro).second;
    cliente->BaixarArquivo("b.se", "b.se");

    const auto [bombeados, total] = EventosBombeados(amb.janela.registro);
    ASSERT_LT(primeiro, 71) << "the first file alone must not reach the pump";
    ASSERT_GE(total, 143);
    QList<int> esperados;
    for (int e = 72; e <= total; e += 71)
        esperados.append(e);
    EXPECT_EQ(bombeados, esperados);
    EXPECT_EQ(amb.janela.contador, (total - 1) % 71 + 1);
    EXPECT_EQ(teste::LerArquivo(amb.Local("b.se")).size(), 143 * 32768);
}

TEST(Progresso, TextosDosEventosMostramArquivoOrdemTamanhoEParte) {
    AmbienteDownload amb;
    amb.janela.fArq = 2;
    amb.janela.fTotal = 5;
    const QByteArray corpo = teste::DadosDeExemplo(1572864);
    amb.servidor.Rota("/download/a.se", Resposta(corpo));
    amb.servidor.Rota("/download/b.se", Resposta(corpo, {{"comprimento", "chunked"}}));
    auto cliente = amb.Cliente();

    cliente->BaixarArquivo("a.se", "a.se");
    const QStringList& r = amb.janela.registro;
    EXPECT_EQ(r.first(2), QStringList({"valor:0", "maximo:1572864"}));
    // The last event carries the whole count, then the end.
    EXPECT_EQ(r.mid(r.size() - 7),
              QStringList({"valor:1572864", "status:Arquivo 2/5 Transferência: 1,500 bytes",
                           "download:Download em ... 100%", "visivel:1", "bombear",
                           "status:Finalizando ...", "download:Download Finalizado ..."}));

    // Without an announced length the phase line shows the amount instead of a share.
    amb.janela.registro.clear();
    cliente->BaixarArquivo("b.se", "b.se");
    EXPECT_EQ(r.first(2), QStringList({"valor:0", "maximo:0"}));
    EXPECT_TRUE(r.contains("download:Download em ... 1,500 bytes"));
    EXPECT_TRUE(r.filter("%").isEmpty()) << r.filter("%").join(' ').toStdString();
}

// Lets the held server go on once it has been pumped `vezes` times after the first progress
// event, while the server sent nothing.
class JanelaQueLibera : public teste::JanelaFalsa {
public:
    JanelaQueLibera(teste::ServidorHttp& servidor, int vezes)
        : servidor_(servidor), restantes_(vezes) {}

    void Bombear() override {
        JanelaFalsa::Bombear();
        if (teste::Primeira(registro, "status:Arquivo ") >= 0 && --restantes_ == 0)
            servidor_.Liberar();
    }

private:
    teste::ServidorHttp& servidor_;
    int restantes_;
};

TEST(Progresso, AJanelaEhBombeadaEnquantoOServidorNadaEnvia) {
    AmbienteDownload amb;
    amb.servidor.Rota("/download/a.se", Resposta("antes e depois", {{"segurar", 5}}));
    JanelaQueLibera janela(amb.servidor, 5);
    LimitesHttp limites;
    limites.intervaloBombeio = std::chrono::milliseconds(100);
    ClienteHttp cliente(janela, amb.servidor.UrlBase(), amb.pastaPrograma, limites);

    // Without the pumps the rest never comes, and the silence limit fails the download.
    cliente.BaixarArquivo("a.se", "a.se");

    EXPECT_EQ(teste::LerArquivo(amb.Local("a.se")), "antes e depois");
}

} // namespace
