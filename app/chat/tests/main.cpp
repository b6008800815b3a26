// One GUI application for every test, offscreen unless the live test's
// command names a display server, with every Qt or QML warning a failure of
// the test that caused it.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "chat_test_support.hpp"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--shots") velkor::chat::testing::shotsFolder() = argv[i + 1];
    QGuiApplication app(argc, argv);
    velkor::chat::testing::installWarningTrap();
    return RUN_ALL_TESTS();
}
