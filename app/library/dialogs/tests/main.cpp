#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Some tests set a stored setting for a while (the publishing host): each
    // process has settings of its own (test_home.cpp).
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
