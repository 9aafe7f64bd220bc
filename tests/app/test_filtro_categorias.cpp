/*
 * Checks that after ProtegerCategoriasDoLauncher, a rule turning off morvena.* leaves info,
 * warning and critical on for the launcher's six categories. A rule for qt.teste.* still disables
 * a category from elsewhere, and later rules keep reaching it.
 */
#include "app/filtro_categorias.h"

#include "base/log.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

// No logging rule may silence the launcher's own categories; everyone else's obey them.

namespace {

// QtInfoMsg starts this category with info and warning enabled, so only the filter rule can turn
// them off.
Q_LOGGING_CATEGORY(logQtAlheio, "qt.teste.alheio", QtInfoMsg)

class RegrasDeLog : public ::testing::Test {
protected:
    // Filter rules are process-wide; clearing them keeps later tests from inheriting this one's.
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }
};

TEST_F(RegrasDeLog, CategoriasDoLauncherSeguemLigadasAsOutrasObedecem) {
    ProtegerCategoriasDoLauncher();
    QLoggingCategory::setFilterRules(QStringLiteral("morvena.*=false\nqt.teste.*=false"));

    for (const QLoggingCategory* categoria : {&logExecucao(), &logBanco(), &logVerificacao(),
                                              &logDownload(), &logInstalacao(), &logRegistro()}) {
        EXPECT_TRUE(categoria->isInfoEnabled()) << categoria->categoryName();
        EXPECT_TRUE(categoria->isWarningEnabled()) << categoria->categoryName();
        EXPECT_TRUE(categoria->isCriticalEnabled()) << categoria->categoryName();
    }
    EXPECT_FALSE(logQtAlheio().isInfoEnabled());
    EXPECT_FALSE(logQtAlheio().isWarningEnabled());

    // The rules still reach the others once they change again.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.teste.alheio.warning=true"));
    EXPECT_TRUE(logQtAlheio().isWarningEnabled());
}

} // namespace
