// One GUI application for every test, offscreen, with every QML warning a
// failure of the test that caused it.
#include <gtest/gtest.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QGuiApplication>

#include "qml_warnings.hpp"

Q_IMPORT_QML_PLUGIN(Velkor_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    velkor::foundation::testing::install_warning_trap();
    return RUN_ALL_TESTS();
}
