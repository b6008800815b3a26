// One widgets application for every test; every Qt or QML warning fails the
// test that caused it.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "shell_test_support.hpp"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // Settings, data and the studio project of this run stay in a folder of its own.
    QByteArray home = qgetenv("VELKOR_TEST_HOME");
    if (home.isEmpty()) {
        char tmpl[] = "/tmp/velkor-shell-XXXXXX";
        home = mkdtemp(tmpl);
    }
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(v, home + "/" + v);
    qputenv("VELKORS_TEST_HOST", "1");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    shell_test::install_warning_trap();
    return RUN_ALL_TESTS();
}
