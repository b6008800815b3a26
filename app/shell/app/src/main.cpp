// velkor-studio: the desktop application.
#include <QtQml/qqmlextensionplugin.h>
#include <QApplication>
#include <QQmlApplicationEngine>

#include "velkor/foundation/hover_targets.hpp"
#include "velkor/foundation/publishing_host.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"
#include "velkor/assistant/studio_mcp_server_model.hpp"
#include "velkor/theme/app_icon.hpp"

Q_IMPORT_QML_PLUGIN(Velkor_ShellPlugin)

int main(int argc, char** argv) {
    // First of all: the MCP token of this run leaves the environment before
    // any window, engine or child process could see it.
    const std::optional<std::string> mcpLaunchToken =
        velkor::assistant::StudioMCPWire::takeLaunchToken();
    QApplication::setOrganizationName("Velkor");
    QApplication::setApplicationName("VelkorMusicStudio");
    QApplication::setApplicationDisplayName("Velkor's Music Studio");
    QApplication qapp(argc, argv);
    // Every window, the pop-outs and dialogs included, shows the studio's own icon.
    QApplication::setWindowIcon(velkor::theme::appIcon());
    // Closing every window leaves the application in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt 6.4 grows a list by every hover handler each frame under a resting pointer.
    velkor::foundation::HoverTargetTrim hoverTrim(velkor::foundation::app_scheduler());

    // Texts name the site this program reaches unless the settings name it otherwise.
    velkor::foundation::setConfiguredSiteHost(
        QUrl(velkor::publisher::configuredSiteAddress()).host());

    const QStringList arguments = QCoreApplication::arguments();
    using velkor::shell::app::VelkorMusicStudioApp;
    if (VelkorMusicStudioApp::handOverToRunningInstance(arguments)) return 0;

    QQmlApplicationEngine engine;
    VelkorMusicStudioApp app(engine, arguments);
    app.listenForLaterLaunches();
    app.openWindow("");
    app.didFinishLaunching(mcpLaunchToken);
    app.handleArguments(arguments);
    return QApplication::exec();
}
