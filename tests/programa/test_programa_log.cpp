/*
 * Checks MorvenaLauncher.log, written beside the program by real runs: every line must match
 * kLinha's form, expected messages must appear in order, and the database password must never
 * appear. ProgramaLog reads the log, splits it into non-empty lines checked one by one, and finds
 * the first line holding a fragment, so tests order messages by comparing positions.
 */
#include "tests/programa/programa_completo.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

// The run's log beside the real program, as support finds it after real runs.

namespace {

using namespace teste;

// Date, time with milliseconds, a token without spaces (the category), then the message.
const QRegularExpression
    kLinha(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \S+ .+$)"));

// Rules that would silence every category of the launcher, for the runs this object lives.
class RegrasQueSilenciam {
public:
    // Silences every morvena category through the environment, to show that the log file is
    // written all the same.
    RegrasQueSilenciam() { qputenv("QT_LOGGING_RULES", "morvena.*=false"); }
    ~RegrasQueSilenciam() { qunsetenv("QT_LOGGING_RULES"); }
    // Not copyable, so only one destructor unsets the variable.
    RegrasQueSilenciam(const RegrasQueSilenciam&) = delete;
    RegrasQueSilenciam& operator=(const RegrasQueSilenciam&) = delete;
};

class ProgramaLog : public ProgramaCompleto {
protected:
    static QString Log(const Programa& programa) {
        return QString::fromUtf8(programa.Arquivo(QStringLiteral("MorvenaLauncher.log")));
    }
    // The log's lines, each checked for its form.
    static QStringList Linhas(const Programa& programa) {
        // SkipEmptyParts drops the empty piece after the final newline.
        const QStringList linhas = Log(programa).split(u'\n', Qt::SkipEmptyParts);
        for (const QString& linha : linhas)
            EXPECT_TRUE(kLinha.match(linha).hasMatch()) << linha.toStdString();
        return linhas;
    }
    // Where the first line holding `trecho` stands, or -1.
    static qsizetype Onde(const QStringList& linhas, const QString& trecho) {
        for (qsizetype i = 0; i < linhas.size(); ++i)
            if (linhas[i].contains(trecho))
                return i;
        return -1;
    }
};

TEST_F(ProgramaLog, ExecucoesQueInstalamRegistramCadaPassoSemASenha) {
    publicador_.Publicar("Financeiro", "1", "Financeiro.exe", "programa v1");
    publicador_.Publicar("Boletos", "1", "Boletos.dll", "biblioteca v1");
    Programa programa(QStringLiteral(LAUNCHER_TESTE));
    // Set before the runs, so both of them see the silencing rules.
    const RegrasQueSilenciam regras;
    Executar(programa);
    publicador_.Publicar("Financeiro", "2", "Financeiro.exe", "programa v2");
    Executar(programa, {QStringLiteral("Return")});
    ProdutoIniciado(programa, 2);

    const QStringList linhas = Linhas(programa);
    const QString pasta = programa.Pasta();
    // The first run, in order: start, folder, database, installations, record, notification,
    // companions, end.
    const QStringList primeira = {
        QStringLiteral(" morvena.execucao início: MorvenaLauncher "),
        QStringLiteral(" morvena.execucao pasta do programa: ") + pasta,
        QStringLiteral(" morvena.banco banco 127.0.0.1:%1: 2 linhas lidas em ").arg(PORTA_BANCO),
        QStringLiteral(" morvena.instalacao instalado: ") + pasta +
            QStringLiteral("Financeiro.exe"),
        QStringLiteral(" morvena.instalacao instalado: ") + pasta + QStringLiteral("Boletos.dll"),
        QStringLiteral(" morvena.registro update.se gravado: 2 de 2 linhas"),
        QStringLiteral(" morvena.registro notificação enviada: Transferências completadas"),
        QStringLiteral(" morvena.execucao MorvenaServer.exe iniciado, pid "),
        QStringLiteral(" morvena.execucao MorvenaClient.exe iniciado, pid "),
        QStringLiteral(" morvena.execucao fim: "),
    };
    qsizetype anterior = -1;
    for (const QString& trecho : primeira) {
        const qsizetype onde = Onde(linhas, trecho);
        // A missing fragment gives -1 and fails here; max keeps that -1 from resetting the
        // position for the next one.
        EXPECT_GT(onde, anterior) << trecho.toStdString() << "\n"
                                  << linhas.join(u'\n').toStdString();
        anterior = std::max(anterior, onde);
    }
    // The second run's check and the answer given.
    const qsizetype verificacao =
        Onde(linhas, QStringLiteral(" morvena.verificacao verificação: 1 de 2 linhas mudaram"));
    EXPECT_GT(verificacao, anterior);
    EXPECT_GT(Onde(linhas, QStringLiteral(" morvena.verificacao resposta à pergunta de "
                                          "atualização: sim")),
              verificacao);
    // One start line per run.
    EXPECT_EQ(Log(programa).count(QStringLiteral(" morvena.execucao início: ")), 2);
    // Each companion's process id is the one that really started.
    for (const InicioCompanheiro& inicio : LerInicios(pasta))
        EXPECT_TRUE(Log(programa).contains(
            QStringLiteral(" %1 iniciado, pid %2\n").arg(inicio.executavel).arg(inicio.pid)))
            << inicio.executavel.toStdString() << " " << inicio.pid;
    // The password must not leak into the log on any run.
    EXPECT_FALSE(Log(programa).contains(QStringLiteral(SENHA_BANCO)));
}

// Needs the download's own summary line, written by the HTTP client.
TEST_F(ProgramaLog, ArquivoQueFaltaNoServidorApareceNoLogComSeuStatus) {
    publicador_.Publicar("Financeiro", "1", "Financeiro.exe", "programa v1");
    // The row stays, its file is removed, so the server answers 404.
    publicador_.Retirar("Financeiro");
    Programa programa(QStringLiteral(LAUNCHER_TESTE));

    Executar(programa);

    const QStringList linhas = Linhas(programa);
    EXPECT_GE(Onde(linhas, QStringLiteral(" morvena.download \"Financeiro\" (Aplicacao) não pôde "
                                          "ser baixado: ")),
              0)
        << Log(programa).toStdString();
    EXPECT_GE(Onde(linhas, QStringLiteral(" morvena.execucao a atualização falhou (1ª execução "
                                          "seguida): ")),
              0);
    // The HTTP client's own summary of the download, naming the file.
    qsizetype download = -1;
    // The first HTTP summary line for Financeiro's download.
    for (qsizetype i = 0; i < linhas.size() && download < 0; ++i)
        if (linhas[i].contains(QStringLiteral(" morvena.download download ")) &&
            linhas[i].contains(QStringLiteral("/Aplicacao/Financeiro.se")))
            download = i;
    ASSERT_GE(download, 0) << Log(programa).toStdString();
    EXPECT_TRUE(linhas[download].contains(QStringLiteral(": status 404, ")))
        << linhas[download].toStdString();
    // One attempt only: a 404 is not retried.
    EXPECT_TRUE(linhas[download].contains(QStringLiteral(", tentativas 1 — HTTP/1.1 404")))
        << linhas[download].toStdString();
    EXPECT_FALSE(Log(programa).contains(QStringLiteral(SENHA_BANCO)));
    ProdutoIniciado(programa);
}

TEST_F(ProgramaLog, TerceiraExecucaoSemRedeAvisaQueNaoFoiPossivelAtualizar) {
    Programa programa(QStringLiteral(LAUNCHER_SEM_REDE));
    Executar(programa);
    Executar(programa);
    // The first two failures stay silent.
    EXPECT_TRUE(ouvinte_->Notificacoes().isEmpty()) << "not at every start";

    Executar(programa);

    const QStringList notificacoes = ouvinte_->Notificacoes();
    ASSERT_EQ(notificacoes.size(), 1);
    // Tab-separated: a number, the title and the text.
    const QStringList campos = notificacoes.front().split(u'\t');
    ASSERT_EQ(campos.size(), 3) << notificacoes.front().toStdString();
    EXPECT_EQ(campos[1], QStringLiteral("Não foi possível atualizar o Morvena"));
    const QString onde =
        QStringLiteral(" (detalhes em %1MorvenaLauncher.log)").arg(programa.Pasta());
    EXPECT_TRUE(campos[2].endsWith(onde)) << campos[2].toStdString();
    // The text must hold the reason before the pointer to the log.
    EXPECT_GT(campos[2].size(), onde.size()) << "the reason comes first";
    const QStringList linhas = Linhas(programa);
    EXPECT_GE(Onde(linhas, QStringLiteral(" morvena.banco banco 127.0.0.1:1: falhou em ")), 0);
    EXPECT_GE(Onde(linhas, QStringLiteral(" morvena.execucao aviso de falhas seguidas enviado: ")),
              0);
    // Each of the three runs started the product.
    ProdutoIniciado(programa, 3);
}

} // namespace
