#pragma once
// The application's delegate: the tray menu's rows and actions, finding and
// restoring the main window, the quit decision (offering to keep generated
// tracks) and the last steps of termination.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/generation/session_store.hpp"
#include "velkor/player/audio_player.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/handoff/studio_coordinator.hpp"
#include "velkor/shell/core/update_checker.hpp"

class QWindow;

namespace velkor::studio {
class StudioProjectSaver;
}

namespace velkor::shell::app {

struct TrayRow {
    enum class Kind { item, separator };
    enum class Action { none, openMain, newTrack, chat, togglePlay, checkUpdates, quit };
    Kind kind = Kind::item;
    QString title;
    Action action = Action::none;
    bool enabled = true;
    bool operator==(const TrayRow&) const = default;
};

// The rows of the tray menu for the player's state now (null: not handed over yet).
std::vector<TrayRow> trayRows(const player::AudioPlayer* player);
// The now-playing title: the player's, else the file's name without extension.
QString nowPlayingTitle(const player::AudioPlayer& player);

struct QuitAlert {
    QString message;
    QString informative;
    QStringList buttons;  // "Save & Quit", "Quit Without Saving", "Cancel"
};
QuitAlert quitAlert(int markedCount);
// A label as a widget button or menu item must be given: there a lone "&" marks the
// shortcut letter, so each one is doubled to be shown as it is written.
QString widgetLabel(const QString& text);

// Whether a window is the main window: not a panel or tool window and not
// one of the other scenes (named by their ids).
bool isMainWindowCandidate(const QWindow* window);
QWindow* mainAppWindow();

class AppDelegate final : public QObject {
    Q_OBJECT
  public:
    enum class QuitReply { terminateNow, cancel, terminateLater };
    static constexpr double cancelGenerationTimeout = 5;
    static constexpr double pauseBeforeKeeping = 0.3;
    static constexpr double cancelGenerationLimit = 5;
    static constexpr double quitSaveLimit = 3;

    explicit AppDelegate(QObject* parent = nullptr);

    QPointer<backend::BackendViewModel> backend;
    QPointer<generation::SessionStore> sessionStore;
    QPointer<library::LibraryStore> library;
    QPointer<player::AudioPlayer> player;
    QPointer<shell::core::UpdateChecker> updateChecker;
    QPointer<handoff::StudioCoordinator> studioCoordinator;

    // Seams: the alert (answers the index of the chosen button), the main
    // window's return, the saver of the process, the scheduler.
    std::function<int(const QuitAlert&)> askQuit;
    std::function<void()> showMainWindow;
    studio::StudioProjectSaver* saver = nullptr;
    foundation::Scheduler* scheduler = nullptr;

    // Every quit passes here first.
    QuitReply shouldTerminate();
    // As the process ends: the studio checkpoint (at most 3 s), the library
    // write, the back end's stop.
    void willTerminate();
    void perform(TrayRow::Action action);

  signals:
    // The save-and-quit task is done: the application may end now.
    void terminateReady();
    // The tray's quit row.
    void quitRequested();

  private:
    foundation::MainTask saveAndQuit();
    foundation::Scheduler& sched() const {
        return scheduler ? *scheduler : foundation::app_scheduler();
    }
};

}  // namespace velkor::shell::app
