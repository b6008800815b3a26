#include <gtest/gtest.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QGuiApplication>

// The QML modules the tests load, imported once for the whole program.
Q_IMPORT_QML_PLUGIN(Velkor_StemSessions_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Library_ViewPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Studio_PalettePlugin)

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Dates are read in local time: the tests' moments are written for UTC.
    qputenv("TZ", "UTC");
    // The tab's engine plays into the silent output, as in every test process.
    qputenv("VELKORS_TEST_HOST", "1");
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
