// One widgets application for every test; every Qt or QML warning fails the
// test that caused it.
#include <gtest/gtest.h>

#include <QApplication>

#include "shell_test_support.hpp"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // (Settings, data and the studio project of this run stay in folders of its own: test_home.cpp.)
    qputenv("VELKORS_TEST_HOST", "1");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    shell_test::install_warning_trap();
    return RUN_ALL_TESTS();
}
