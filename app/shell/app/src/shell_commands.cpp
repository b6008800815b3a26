/*
 * Carries out menu and window commands by passing them on to the application's stores, player,
 * coordinator and windows. ShellCommands keeps no playback or window state of its own; it reads
 * and changes that of the application it refers to. The play/pause routing and the command search
 * are free functions over the coordinator, which the methods of the class call.
 */
#include "velkor/shell/app/shell_commands.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QKeySequence>
#include <QQuickWindow>
#include <QUrl>

#include "velkor/foundation/notification_center.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"
#include "velkor/studio/palette/commands/studio_menu_bridge.hpp"
#include "velkor/studio/view_model/project_saver.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::shell::app {

// The selected tab has the first claim, and a toggle that returns false passes the request on. On
// the Stems tab with a toggle that declines, a playing audio player is paused. The result is false
// when nothing took the request.
bool routePlayPause(handoff::StudioCoordinator& c, player::AudioPlayer* player) {
    if (c.isTabSelected(handoff::AppTab::Stems) && c.stemTransportToggle && c.stemTransportToggle()) return true;
    if (c.isTabSelected(handoff::AppTab::Studio) && c.dawTransportToggle && c.dawTransportToggle()) return true;
    if (!player) return false;
    if (player->isPlaying()) {
        player->pause();
        return true;
    }
    if (player->currentURL()) {
        player->play();
        return true;
    }
    return false;
}

bool searchAllStudioCommands(handoff::StudioCoordinator& c) {
    // The tab changes first and stays changed even when no model is found and the result is false.
    c.setSelectedTab(handoff::AppTab::Studio);
    auto& bridge = studio::StudioMenuBridge::shared();
    if (!bridge.provider()) return false;
    studio::StudioViewModel* model = bridge.provider()().model.data();
    if (!model) return false;
    // The seed is emptied before the palette is shown, so no earlier seed carries over.
    model->setPaletteSeed(std::nullopt);
    model->setPaletteShown(true);
    return true;
}

// Runs while the application is still being constructed, and its private members, the engine
// reference among them, come later. Store the reference here and use nothing behind it.
ShellCommands::ShellCommands(VelkorMusicStudioApp& app, QObject* parent)
    : QObject(parent), app_(app) {}

bool ShellCommands::playerHasFile() const {
    return app_.player.currentURL().has_value();
}
bool ShellCommands::hasNext() const {
    return app_.playbackQueue.hasNext();
}
bool ShellCommands::hasPrevious() const {
    return app_.playbackQueue.hasPrevious();
}

// An absent path reads as "an external location", so the sentence stays whole.
QString ShellCommands::libraryPathMissingMessage(const std::optional<QString>& path) {
    return "Your library is configured to use:\n\n" + path.value_or("an external location") +
           "\n\nbut that path doesn't exist. The drive may be disconnected.\n\nNew tracks will be "
           "saved to the default location until this is resolved.";
}

QString ShellCommands::libraryPathMissingText() const {
    return libraryPathMissingMessage(library::FileStore::shared().missingCustomPath());
}

void ShellCommands::checkForUpdates() {
    app_.updateChecker.checkForUpdates(false);
}
void ShellCommands::openWindow(const QString& id) {
    app_.openWindow(id);
}
void ShellCommands::newConversation() {
    app_.conversationStore.createNewConversation(app_.agentStore.selectedAgentID());
}
void ShellCommands::saveProject() {
    studio::StudioProjectSaver::shared().save(true);
}
void ShellCommands::post(const QString& n) {
    foundation::NotificationCenter::shared().post(n);
}
void ShellCommands::organizeAllFiles() {
    app_.library.organizeAllTracks();
}
void ShellCommands::showAudioFolder() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(library::FileStore::shared().audioDirectory()));
}
void ShellCommands::playPause() {
    routePlayPause(app_.studioCoordinator, &app_.player);
}
void ShellCommands::stopPlayback() {
    app_.player.stop();
}
void ShellCommands::nextTrack() {
    app_.playbackQueue.skipToNext();
}
void ShellCommands::previousTrack() {
    app_.playbackQueue.skipToPrevious();
}
void ShellCommands::toggleShuffle() {
    app_.playbackQueue.toggleShuffle();
}
void ShellCommands::cycleRepeat() {
    app_.playbackQueue.cycleRepeatMode();
}
void ShellCommands::goToSection(int tag) {
    app_.studioCoordinator.setSelectedTab(tag);
}

// The flag is flipped first and then read back to choose the action: a closed library goes from
// false to true and is opened.
void ShellCommands::toggleLibraryPopout() {
    auto& wm = app_.windowManager;
    wm.setLibraryWindowOpen(!wm.isLibraryWindowOpen());
    if (wm.isLibraryWindowOpen())
        app_.openWindow("library-window");
    else
        app_.closeWindow("library-window");
}

void ShellCommands::toggleStudioPopout() {
    auto& wm = app_.windowManager;
    wm.setStudioWindowOpen(!wm.isStudioWindowOpen());
    if (wm.isStudioWindowOpen())
        app_.openWindow("studio-window");
    else
        app_.closeWindow("studio-window");
}

// The flag is cleared along with the window, so the next toggle opens the popout instead of
// closing it again. Other ids have no flag and are only closed.
void ShellCommands::closePopout(const QString& id) {
    app_.closeWindow(id);
    if (id == "library-window") app_.windowManager.setLibraryWindowOpen(false);
    if (id == "studio-window") app_.windowManager.setStudioWindowOpen(false);
}

void ShellCommands::searchAllStudioCommands() {
    // The qualified name is needed: inside the class the bare name finds this method, which takes
    // no argument.
    shell::app::searchAllStudioCommands(app_.studioCoordinator);
}
void ShellCommands::quit() {
    app_.requestQuit();
}

void ShellCommands::useDefaultLocation() {
    // The store returns to its default folder before the library is read again, so both the load
    // and the import work from that place.
    library::FileStore::shared().resetToDefaultLocation();
    app_.library.load();
    app_.library.importMissingFiles();
}

void ShellCommands::openLibraryLocationSettings() {
    // The window first: a closed one is made anew, and its view hears the post.
    app_.openWindow("settings-window");
    post(foundation::notification::openSettingsToLibraryLocation);
}

void ShellCommands::completeSetup() {
    // runStartUp reads this key; until it is set, the first-run setup is shown at each start.
    foundation::app_defaults().setValue(VelkorMusicStudioApp::hasLaunchedBeforeKey, true);
}

void ShellCommands::mainWindowShown(QObject* window) {
    // An object that is not a window becomes null, which runStartUp accepts. Its steps run once
    // per process, so a later main window changes nothing.
    app_.runStartUp(qobject_cast<QQuickWindow*>(window));
}

QString ShellCommands::shortcutText(const QString& portable) const {
    // Turns the portable form into the platform's own spelling: "Ctrl+S" is shown with the Command
    // symbol on macOS.
    return QKeySequence(portable).toString(QKeySequence::NativeText);
}

}  // namespace velkor::shell::app
