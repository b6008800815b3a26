#include <gtest/gtest.h>

#include <QGuiApplication>

// Fonts for the lane's texts need a GUI application (offscreen in tests).
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
