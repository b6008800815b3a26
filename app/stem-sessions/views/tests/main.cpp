#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Dates are read in local time: the tests' moments are written for UTC.
    qputenv("TZ", "UTC");
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
