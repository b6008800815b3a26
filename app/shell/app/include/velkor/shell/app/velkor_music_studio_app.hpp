#pragma once
// The application: every long-lived store, made once; the window scenes;
// the start-up sequence of the first main window; the single-instance
// hand-over; the tray; the quit path.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/chat/chat_stores.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/generation/generation_queue.hpp"
#include "velkor/generation/models/model_availability.hpp"
#include "velkor/generation/session_store.hpp"
#include "velkor/player/audio_player.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/player/playback_queue.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/handoff/studio_coordinator.hpp"
#include "velkor/shell/core/update_checker.hpp"
#include "velkor/shell/core/window_manager.hpp"
#include "velkor/shell/app/app_delegate.hpp"
#include "velkor/shell/app/shell_commands.hpp"
#include "velkor/stem_sessions/store/stem_session_store.hpp"

class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class QSystemTrayIcon;
class QMenu;
class QLocalServer;

namespace velkor::shell::app {

class VelkorMusicStudioApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the application")
    Q_PROPERTY(bool showFirstRunSetup READ showFirstRunSetup WRITE setShowFirstRunSetup NOTIFY
                   sheetsChanged FINAL)
    Q_PROPERTY(bool showUpdateNotification READ showUpdateNotification WRITE
                   setShowUpdateNotification NOTIFY sheetsChanged FINAL)
    Q_PROPERTY(bool showLibraryPathMissing READ showLibraryPathMissing WRITE
                   setShowLibraryPathMissing NOTIFY sheetsChanged FINAL)
    // The music library, for the windows that list its songs.
    Q_PROPERTY(QObject* libraryStore READ libraryStore CONSTANT FINAL)
    // The AI provider settings, for the settings pages that read them.
    Q_PROPERTY(QObject* llmSettings READ llmSettingsObject CONSTANT FINAL)
    // The chat's stores and its typed settings, for both copies of the chat view
    // and the settings window's agents pane.
    Q_PROPERTY(velkor::chat::AgentStore* agentStore READ agents CONSTANT FINAL)
    Q_PROPERTY(velkor::chat::ConversationStore* conversationStore READ conversations CONSTANT FINAL)
    Q_PROPERTY(velkor::ai_settings::LLMProviderSettings* chatSettings READ chatSettings CONSTANT FINAL)
    // The one player and the listening queue, for the player bar.
    Q_PROPERTY(velkor::player::AudioPlayer* player READ audioPlayer CONSTANT FINAL)
    Q_PROPERTY(velkor::player::PlaybackQueue* playbackQueue READ listeningQueue CONSTANT FINAL)
    // The pool of self-hosted generation servers, for its settings pane.
    Q_PROPERTY(QObject* serverPool READ serverPoolObject CONSTANT FINAL)
    // The back end and the publisher, for the Library tab's row actions and marks.
    Q_PROPERTY(QObject* backendModel READ backendObject CONSTANT FINAL)
    Q_PROPERTY(QObject* publisher READ publisherObject CONSTANT FINAL)
    // The generation sessions, queue and model availability, for the Create workspaces.
    Q_PROPERTY(QObject* sessionStore READ sessionStoreObject CONSTANT FINAL)
    Q_PROPERTY(QObject* generationQueue READ generationQueueObject CONSTANT FINAL)
    Q_PROPERTY(QObject* modelAvailability READ modelAvailabilityObject CONSTANT FINAL)
    // The stem sessions, which the Create workspaces hand extract results to.
    Q_PROPERTY(QObject* stemSessionStore READ stemSessionStoreObject CONSTANT FINAL)

  public:
    static constexpr const char* hasLaunchedBeforeKey = "HasLaunchedBefore";
    static constexpr double updateCheckDelay = 2.0;
    static constexpr double wizardDelay = 0.5;

    VelkorMusicStudioApp(QQmlEngine& engine, QStringList arguments, QObject* parent = nullptr);
    ~VelkorMusicStudioApp() override;

    // The stores, in the order they are made.
    backend::BackendViewModel backend;
    ai_settings::LLMProviderSettings llmSettings;
    library::LibraryStore library;
    player::AudioPlayer player;
    player::PlaybackQueue playbackQueue;
    chat::AgentStore agentStore;
    chat::ConversationStore conversationStore;
    generation::SessionStore sessionStore;
    handoff::StudioCoordinator studioCoordinator;
    generation::GenerationQueue generationQueue;
    // Its keys arrive when the keyring answers: a locked one holds no window.
    generation::remote::ServerPoolManager serverPool{
        generation::remote::ServerPoolSeam{.readKeysLater = true}};
    generation::models::ModelAvailabilityManager modelAvailability{{&llmSettings}};
    stem_sessions::store::StemSessionStore stemSessions;
    publisher::PublisherStore publisherStore;
    shell::core::WindowManager& windowManager;
    shell::core::UpdateChecker updateChecker;
    AppDelegate delegate;
    ShellCommands commands;

    QObject* libraryStore() { return &library; }
    QObject* llmSettingsObject() { return &llmSettings; }
    chat::AgentStore* agents() { return &agentStore; }
    chat::ConversationStore* conversations() { return &conversationStore; }
    ai_settings::LLMProviderSettings* chatSettings() { return &llmSettings; }
    player::AudioPlayer* audioPlayer() { return &player; }
    player::PlaybackQueue* listeningQueue() { return &playbackQueue; }
    QObject* serverPoolObject() { return &serverPool; }
    QObject* backendObject() { return &backend; }
    QObject* publisherObject() { return &publisherStore; }
    QObject* sessionStoreObject() { return &sessionStore; }
    QObject* generationQueueObject() { return &generationQueue; }
    QObject* modelAvailabilityObject() { return &modelAvailability; }
    QObject* stemSessionStoreObject() { return &stemSessions; }

    // Opens a scene by id ("" for a new main window); an open single window is raised.
    QQuickWindow* openWindow(const QString& id);
    void closeWindow(const QString& id);
    QQuickWindow* window(const QString& id) const;
    // Brings back a main window: raises one, else makes a new one.
    void showMainWindow();
    // The launch steps once the QML engine is up.
    // The MCP token of this run comes from the launch environment, never the arguments.
    void didFinishLaunching(const std::optional<std::string>& mcpLaunchToken = std::nullopt);
    // The start-up sequence of the first main window shown in this process.
    void runStartUp(QQuickWindow* window);
    bool startUpRan() const { return startUpRan_; }
    // URL arguments (here or handed over by a second launch).
    void handleArguments(const QStringList& arguments);
    // Every quit comes here.
    void requestQuit();

    bool showFirstRunSetup() const { return showFirstRunSetup_; }
    void setShowFirstRunSetup(bool v);
    bool showUpdateNotification() const { return showUpdateNotification_; }
    void setShowUpdateNotification(bool v);
    bool showLibraryPathMissing() const { return showLibraryPathMissing_; }
    void setShowLibraryPathMissing(bool v);

    // The per-user name of the single-instance socket.
    static QString instanceSocketName();
    // True when another instance took the arguments: this process should end.
    static bool handOverToRunningInstance(const QStringList& arguments);
    bool listenForLaterLaunches();

  signals:
    void sheetsChanged();

  private slots:
    // A main window keeps its first size, wide enough for the studio's top
    // row, while that row settles at start-up; a window resized since is left.
    void followStudioRow();

  private:
    void sizeForStudioRow(QQuickItem* toolbar);
    foundation::MainTask runLibraryPass();
    void installTray();
    void rebuildTrayMenu();
    void bringForward();

    QQmlEngine& engine_;
    QStringList arguments_;
    std::map<QString, QPointer<QQuickWindow>> singles_;
    std::vector<QPointer<QQuickWindow>> mains_;
    // Main windows still at their first size: the width it gave them.
    std::map<QQuickWindow*, int> firstWidths_;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QLocalServer* server_ = nullptr;
    bool startUpRan_ = false;
    bool showFirstRunSetup_ = false;
    bool showUpdateNotification_ = false;
    bool showLibraryPathMissing_ = false;
    bool quitting_ = false;
};

}  // namespace velkor::shell::app
