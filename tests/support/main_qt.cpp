#include <QApplication>
#include <gtest/gtest.h>

// For tests of widgets and of anything that pumps events: a real QApplication. CTest also
// runs these programs to list their tests, where no display may exist: the offscreen
// platform then stands in.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication aplicacao(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
