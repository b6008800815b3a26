// One application object for every test: the clients post their replies and
// progress onto its thread.
#include <gtest/gtest.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QCoreApplication>

Q_IMPORT_QML_PLUGIN(Velkor_BackendPlugin)

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
