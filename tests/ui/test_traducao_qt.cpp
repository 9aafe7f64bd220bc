/*
 * Checks that, after CarregarTraducoesDoQt, Qt's own strings come out in Portuguese even though
 * the default locale is English. The tests cover a button box's standard buttons, TMain's password
 * prompt with its field's context menu, and the message a failed zip extraction shows. Dialogs
 * that block are handled by OlharModal, which waits for the modal window, reads it and rejects it
 * so the blocking call returns.
 */
#include "ui/traducao_qt.h"
#include "ui/uMain.h"
#include "update/zip_extracao_p.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Qt's texts as the program shows them: loaded at start, under a system set to English.
class TextosEmPortugues : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The default locale is set before loading, so a pass shows that the loading does not
        // follow the system's language.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        carregou_ = CarregarTraducoesDoQt(*QCoreApplication::instance());
    }

    static inline bool carregou_ = false;
};

// Runs `olhar` on the first modal window that comes up, then closes it. The extraction pumps
// events before it asks anything, so the window is waited for, not assumed.
void OlharModal(const std::function<void(QDialog&)>& olhar) {
    auto* vigia = new QTimer(QCoreApplication::instance());
    // Polls every 10 ms until a modal dialog is active. The timer is stopped before olhar runs, so
    // it cannot fire again inside a nested event loop. A failed ASSERT inside olhar only leaves
    // olhar, so reject still runs and the test does not hang.
    QObject::connect(vigia, &QTimer::timeout, [vigia, olhar] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (modal == nullptr)
            return;
        vigia->deleteLater();
        vigia->stop();
        olhar(*modal);
        modal->reject();
    });
    vigia->start(10);
}

QStringList Legendas(const QDialog& dialogo) {
    QStringList legendas;
    // findChildren searches the whole widget tree, so buttons inside a button box count too.
    for (const QAbstractButton* botao : dialogo.findChildren<QAbstractButton*>())
        legendas << botao->text();
    return legendas;
}

TEST_F(TextosEmPortugues, TextosDoProprioQtEmPortuguesQualquerQueSejaOIdiomaDoSistema) {
    ASSERT_TRUE(carregou_);
    QDialogButtonBox botoes(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(botoes.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancelar"));
    EXPECT_EQ(botoes.button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
}

TEST_F(TextosEmPortugues, BotoesDoPedidoDeSenhaEMenuDoCampoEmPortugues) {
    ASSERT_TRUE(carregou_);
    TMain janela;
    QStringList legendas, menu;
    OlharModal([&](QDialog& dialogo) {
        legendas = Legendas(dialogo);
        auto* campo = dialogo.findChild<QLineEdit*>();
        ASSERT_NE(campo, nullptr);
        // The standard context menu belongs to the caller, hence the unique_ptr.
        const std::unique_ptr<QMenu> contexto(campo->createStandardContextMenu());
        for (const QAction* acao : contexto->actions())
            menu << acao->text();
    });

    // OlharModal rejects the prompt, so the call reports no password.
    EXPECT_EQ(janela.PedirSenha(QStringLiteral("Esquemas.zip")), std::nullopt);

    EXPECT_TRUE(legendas.contains(QStringLiteral("Cancelar"))) << legendas.join('|').toStdString();
    EXPECT_TRUE(menu.join('|').contains(QStringLiteral("&Desfazer")))
        << menu.join('|').toStdString();
}

// A damaged archive as the user meets it: the real extraction telling the real window.
TEST_F(TextosEmPortugues, ProblemaNoArquivoDizNossaFrasePrimeiroDepoisODetalheDaBiblioteca) {
    ASSERT_TRUE(carregou_);
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    // A name that would be markup if the box read its text as such.
    const QString nome = QStringLiteral("<b>Relatórios.zip");
    QFile arquivo(pasta.filePath(nome));
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    arquivo.write("isto não é um arquivo zip");
    arquivo.close();
    TMain janela;
    QString texto;
    Qt::TextFormat formato = Qt::AutoText;
    QStringList legendas;
    OlharModal([&](QDialog& dialogo) {
        auto* caixa = qobject_cast<QMessageBox*>(&dialogo);
        ASSERT_NE(caixa, nullptr);
        texto = caixa->text();
        formato = caixa->textFormat();
        legendas = Legendas(dialogo);
    });

    // The file holds plain text, so extraction fails, and the message box is shown before
    // Interrompida is returned.
    EXPECT_EQ(ExtrairArquivoZip(arquivo.fileName(), pasta.path(), janela),
              FimExtracao::Interrompida);

    const QString frase = QStringLiteral("A extração de \"%1\" foi interrompida; os arquivos já "
                                         "extraídos foram mantidos.")
                              .arg(nome);
    EXPECT_TRUE(texto.startsWith(frase)) << texto.toStdString();
    // The library's detail must start past the end of the phrase; a missing detail gives -1 and
    // also fails.
    EXPECT_GT(texto.indexOf(QStringLiteral("Not a zip archive")), frase.size())
        << texto.toStdString();
    // Plain text shows the <b> in the name as characters instead of turning it into bold.
    EXPECT_EQ(formato, Qt::PlainText);
    EXPECT_EQ(legendas, QStringList{QStringLiteral("OK")});
}

} // namespace
