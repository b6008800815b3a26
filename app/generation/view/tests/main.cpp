// One GUI application for every test, offscreen, with every Qt warning a
// failure of the test that caused it.
#include <gtest/gtest.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QGuiApplication>

Q_IMPORT_QML_PLUGIN(Velkor_Generation_ViewPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)

namespace {
void fail_on_qt_warning(QtMsgType type, const QMessageLogContext& ctx, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString() << " (" << (ctx.file ? ctx.file : "")
                  << ":" << ctx.line << ")";
}
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    qInstallMessageHandler(fail_on_qt_warning);
    return RUN_ALL_TESTS();
}
