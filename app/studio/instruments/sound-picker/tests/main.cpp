#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // Widgets, as in the studio: file questions get the widget panel.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
