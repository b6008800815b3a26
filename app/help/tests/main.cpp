#include <gtest/gtest.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QGuiApplication>

// The QML modules the view tests load, imported once for the whole program.
Q_IMPORT_QML_PLUGIN(Velkor_HelpPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
