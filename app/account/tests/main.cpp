/*
 * Runs the registered tests under one live QGuiApplication.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest has already removed its flags from argv.
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
