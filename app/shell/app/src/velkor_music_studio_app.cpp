#include "velkor/shell/app/velkor_music_studio_app.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/audio_output.hpp"
#include "velkor/foundation/notification_center.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/assistant/copilot_backend.hpp"
#include "velkor/assistant/studio_mcp_server_model.hpp"
#include "velkor/assistant/vantorel_routing.hpp"
#include "velkor/theme/app_icon.hpp"
#include "velkor/theme/control_accessible.hpp"
#include "velkor/theme/studio_palette.hpp"

namespace velkor::shell::app {

namespace {
// Set on a single window that was closed and waits for its deletion.
constexpr const char* kClosedWindow = "velkorClosedWindow";

// The QML file of each scene, by id; "" is the main window group.
QString sceneFile(const QString& id) {
    static const std::map<QString, QString> files = {
        {"", "MainWindow.qml"},
        {"settings-window", "SettingsWindow.qml"},
        {"library-window", "LibraryWindow.qml"},
        {"studio-window", "StudioPopoutWindow.qml"},
        {"vantorel-chat-window", "ChatWindow.qml"},
        {"help-window", "HelpWindow.qml"},
    };
    auto it = files.find(id);
    return it == files.end() ? QString() : it->second;
}

// What the AI settings read of the assistant: the downloaded local models
// that can run it, whether its own endpoint is set, which model operates the
// studio. The rest (environment, user defaults, memory, log) is the process's own.
ai_settings::LLMSettingsWorld llmSettingsWorld() {
    namespace sa = assistant;
    ai_settings::LLMSettingsWorld w;
    // A locked keyring must not hold the window: the keys arrive when it answers.
    w.readKeysLater = true;
    w.routableDownloads = [](const std::string& selected) {
        return sa::VantorelLocalModelInventory::routableDownloads(selected);
    };
    w.assistantEndpointConfigured = [] { return sa::VantorelConfig::isConfigured(); };
    w.operatesTheStudio = [](const std::string& id) {
        return sa::VantorelCapabilities::capability(id) ==
               sa::VantorelCapabilities::Capability::operatesTheApp;
    };
    return w;
}

}  // namespace

VelkorMusicStudioApp::VelkorMusicStudioApp(QQmlEngine& engine, QStringList arguments,
                                           QObject* parent)
    : QObject(parent),
      llmSettings(llmSettingsWorld()),
      player(foundation::make_app_audio_output()),
      agentStore(foundation::app_defaults()),
      studioCoordinator(arguments),
      windowManager(shell::core::WindowManager::shared()),
      commands(*this),
      engine_(engine),
      arguments_(std::move(arguments)) {
    // Widgets (the tray menu, message boxes) in the studio's colours too.
    QApplication::setPalette(theme::studio_palette());
    // Before the first window: its controls read as disabled while dimmed.
    theme::ControlAccessibility::install();
    delegate.showMainWindow = [this] { showMainWindow(); };
    delegate.askQuit = [](const QuitAlert& alert) {
        QMessageBox box(QMessageBox::Warning, alert.message, alert.message);
        box.setInformativeText(alert.informative);
        std::vector<QPushButton*> buttons;
        for (const QString& b : alert.buttons)
            buttons.push_back(box.addButton(
                widgetLabel(b), b == "Cancel" ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
        box.exec();
        for (size_t i = 0; i < buttons.size(); ++i)
            if (box.clickedButton() == buttons[i]) return int(i);
        return 2;
    };
    connect(&delegate, &AppDelegate::quitRequested, this, &VelkorMusicStudioApp::requestQuit);
    connect(&delegate, &AppDelegate::terminateReady, this, [] { QCoreApplication::quit(); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // A library still loading lands now, so what was edited meanwhile is written.
        library.finishLoadingNow();
        delegate.willTerminate();
        if (tray_) tray_->hide();
        // The settings writer's last changes are on disk before the windows go.
        foundation::app_defaults().sync();
    });
    connect(&updateChecker, &shell::core::UpdateChecker::changed, this, [this, last = false]() mutable {
        if (updateChecker.updateAvailable() && !last) setShowUpdateNotification(true);
        last = updateChecker.updateAvailable();
    });
    for (auto changed :
         {&player::AudioPlayer::isPlayingChanged, &player::AudioPlayer::currentURLChanged})
        connect(&player, changed, &commands, &ShellCommands::playbackChanged);
    for (auto changed :
         {&player::PlaybackQueue::hasNextChanged, &player::PlaybackQueue::hasPreviousChanged})
        connect(&playbackQueue, changed, &commands, &ShellCommands::playbackChanged);
    connect(&foundation::NotificationCenter::shared(), &foundation::NotificationCenter::posted,
            this, [this](const QString& name) {
                if (name == foundation::notification::openSettings) openWindow("settings-window");
            });
}

VelkorMusicStudioApp::~VelkorMusicStudioApp() {
    for (auto& [id, w] : singles_)
        if (w) delete w.data();
    for (auto& w : mains_)
        if (w) delete w.data();
}

QQuickWindow* VelkorMusicStudioApp::window(const QString& id) const {
    auto it = singles_.find(id);
    if (it == singles_.end() || !it->second || it->second->property(kClosedWindow).toBool())
        return nullptr;
    return it->second.data();
}

QQuickWindow* VelkorMusicStudioApp::openWindow(const QString& id) {
    const QString file = sceneFile(id);
    if (file.isEmpty()) return nullptr;
    if (!id.isEmpty()) {
        if (QQuickWindow* open = window(id)) {
            open->show();
            open->raise();
            open->requestActivate();
            return open;
        }
    }
    // Through the module's import, so its C++ types are known to the file.
    QQmlComponent component(&engine_);
    component.setData("import Velkor.Shell\n" + file.chopped(4).toUtf8() + " {}\n",
                      QUrl("qrc:/velkor-shell/" + file));
    if (!component.isReady()) {
        foundation::AppLog::error("Could not open the window " + file.toStdString() + ": " +
                                  component.errorString().toStdString());
        return nullptr;
    }
    QObject* made = component.beginCreate(engine_.rootContext());
    if (made) {
        component.setInitialProperties(
            made, {{"app", QVariant::fromValue(this)},
                   {"commands", QVariant::fromValue(&commands)},
                   {"coordinator", QVariant::fromValue(&studioCoordinator)},
                   {"updateChecker", QVariant::fromValue(&updateChecker)},
                   {"windowManager", QVariant::fromValue(&windowManager)}});
        // Before completion, so the file's own menus and dialogs inherit it.
        theme::apply_studio_palette(made);
        component.completeCreate();
        // A submenu takes its colours from its parent menu's item, not the
        // window: give every popup the file declares the palette itself.
        for (QObject* o : made->findChildren<QObject*>())
            if (o->inherits("QQuickPopup")) theme::apply_studio_palette(o);
    }
    auto* w = qobject_cast<QQuickWindow*>(made);
    if (!w) {
        foundation::AppLog::error("Could not open the window " + file.toStdString() + ": " +
                                  component.errorString().toStdString());
        delete made;
        return nullptr;
    }
    if (id.isEmpty()) {
        mains_.push_back(w);
        // Wide enough for the studio's whole top row where the screen allows,
        // never larger than the screen's free area.
        w->setProperty("defaultWidth", w->width());
        if (auto* toolbar = w->findChild<QQuickItem*>("studioToolbar")) {
            firstWidths_[w] = -1;
            QQmlProperty(toolbar, "naturalWidth")
                .connectNotifySignal(this, SLOT(followStudioRow()));
            connect(w, &QObject::destroyed, this, [this, w] { firstWidths_.erase(w); });
            // Resized to another width (by hand, or into the screen): no longer
            // its first size.
            connect(w, &QWindow::widthChanged, this, [this, w](int width) {
                auto it = firstWidths_.find(w);
                if (it != firstWidths_.end() && it->second >= 0 && width != it->second)
                    firstWidths_.erase(it);
            });
            sizeForStudioRow(toolbar);
        }
    } else {
        singles_[id] = w;
        // A closed (hidden) chat or settings window goes with its view and
        // presenters; the next open makes it anew over the same stores.
        if (id == "vantorel-chat-window" || id == "settings-window")
            connect(w, &QWindow::visibleChanged, w, [w](bool visible) {
                if (visible) return;
                // Not shown again while its deletion waits: an open makes another.
                w->setProperty(kClosedWindow, true);
                w->deleteLater();
            });
        if (id == "help-window" && w->screen()) {
            // Centred when first placed.
            const QRect a = w->screen()->availableGeometry();
            w->setPosition(a.center() - QPoint(w->width() / 2, w->height() / 2));
        }
    }
    w->show();
    return w;
}

void VelkorMusicStudioApp::followStudioRow() {
    if (auto* toolbar = qobject_cast<QQuickItem*>(sender())) sizeForStudioRow(toolbar);
}

void VelkorMusicStudioApp::sizeForStudioRow(QQuickItem* toolbar) {
    QQuickWindow* w = toolbar->window();
    auto it = firstWidths_.find(w);
    if (!w || it == firstWidths_.end()) return;
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const int row = static_cast<int>(std::ceil(toolbar->property("naturalWidth").toDouble()));
    const int base = w->property("defaultWidth").toInt();
    const QSize size = shell::core::WindowManager::firstSize(QSize(std::max(base, row), w->height()),
                                                       screen->availableGeometry());
    it->second = size.width();
    if (size != w->size()) w->resize(size);
}

void VelkorMusicStudioApp::closeWindow(const QString& id) {
    if (QQuickWindow* w = window(id)) w->close();
}

void VelkorMusicStudioApp::showMainWindow() {
    if (QWindow* w = mainAppWindow(); w && w->isVisible()) {
        if (w->windowState() & Qt::WindowMinimized) w->showNormal();
        w->raise();
        w->requestActivate();
        return;
    }
    // A closed main window is only hidden: a new one takes its place.
    for (auto& m : mains_)
        if (m && !m->isVisible()) delete m.data();
    std::erase_if(mains_, [](const QPointer<QQuickWindow>& m) { return !m || !m->isVisible(); });
    openWindow("");
}

void VelkorMusicStudioApp::didFinishLaunching(const std::optional<std::string>& mcpLaunchToken) {
    assistant::StudioMCPServerModel::shared().bootstrapAtLaunch(arguments_, mcpLaunchToken);
    installTray();
    foundation::app_scheduler().after(0.2, [this] {
        if (QWindow* w = mainAppWindow()) {
            w->raise();
            w->requestActivate();
        }
    });
}

void VelkorMusicStudioApp::runStartUp(QQuickWindow* window) {
    // Once per process: a second run would reload the stores over unsaved changes.
    if (startUpRan_) return;
    startUpRan_ = true;
    playbackQueue.configure(&player);
    llmSettings.load();
    agentStore.load();
    delegate.backend = &backend;
    delegate.sessionStore = &sessionStore;
    delegate.library = &library;
    delegate.player = &player;
    delegate.updateChecker = &updateChecker;
    delegate.studioCoordinator = &studioCoordinator;
    studioCoordinator.stemSeparator = &backend;
    const bool launchedBefore = foundation::app_defaults().boolValue(hasLaunchedBeforeKey, false);
    if (library::FileStore::shared().customPathMissing()) setShowLibraryPathMissing(true);
    backend.start(llmSettings.getEnvironmentVariables());
    // Read on the store's own thread: the window answers while a large library
    // loads, and the pass below waits for its records.
    library.loadInBackground();
    conversationStore.load(agentStore.selectedAgentID());
    publisherStore.loadAuthState();
    auto& sched = foundation::app_scheduler();
    QPointer<VelkorMusicStudioApp> self = this;
    sched.after(0, [self] {
        if (self) self->runLibraryPass();
    });
    sched.after(updateCheckDelay, [self] {
        if (self) self->updateChecker.checkForUpdatesIfNeeded();
    });
    QPointer<QQuickWindow> w = window;
    sched.after(0, [w] {
        if (!w) return;
        shell::core::WindowManager::clampToVisibleFrame(w);
        w->raise();
        w->requestActivate();
    });
    if (!launchedBefore)
        sched.after(wizardDelay, [self] {
            if (self) self->setShowFirstRunSetup(true);
        });
}

foundation::MainTask VelkorMusicStudioApp::runLibraryPass() {
    // Records of deleted files go, the folder's new files come in (awaited),
    // then old staging files go.
    library.cleanupMissingFiles();
    QFuture<std::vector<library::Track>> imported = library.importMissingFiles();
    co_await imported;
    sessionStore.cleanupOldStagingFiles();
}

void VelkorMusicStudioApp::handleArguments(const QStringList& arguments) {
    for (const QString& a : arguments.mid(1)) {
        QUrl url(a);
        if (url.isValid() && !url.scheme().isEmpty() && a.contains(':') && !a.startsWith('-'))
            publisherStore.handleAuthCallback(url);
    }
}

void VelkorMusicStudioApp::requestQuit() {
    if (quitting_) return;
    switch (delegate.shouldTerminate()) {
        case AppDelegate::QuitReply::terminateNow:
            quitting_ = true;
            QCoreApplication::quit();
            break;
        case AppDelegate::QuitReply::terminateLater:
            quitting_ = true;
            break;
        case AppDelegate::QuitReply::cancel:
            break;
    }
}

void VelkorMusicStudioApp::setShowFirstRunSetup(bool v) {
    if (v == showFirstRunSetup_) return;
    showFirstRunSetup_ = v;
    emit sheetsChanged();
}
void VelkorMusicStudioApp::setShowUpdateNotification(bool v) {
    if (v == showUpdateNotification_) return;
    showUpdateNotification_ = v;
    emit sheetsChanged();
}
void VelkorMusicStudioApp::setShowLibraryPathMissing(bool v) {
    if (v == showLibraryPathMissing_) return;
    showLibraryPathMissing_ = v;
    emit sheetsChanged();
}

void VelkorMusicStudioApp::installTray() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        foundation::AppLog::info("No system tray here: the tray menu is not shown.");
        return;
    }
    tray_ = new QSystemTrayIcon(this);
    tray_->setToolTip("Velkor's Music Studio");
    tray_->setIcon(theme::appIcon());
    trayMenu_ = new QMenu();
    connect(trayMenu_, &QMenu::aboutToShow, this, &VelkorMusicStudioApp::rebuildTrayMenu);
    connect(this, &QObject::destroyed, trayMenu_, &QObject::deleteLater);
    rebuildTrayMenu();
    tray_->setContextMenu(trayMenu_);
    tray_->show();
}

void VelkorMusicStudioApp::rebuildTrayMenu() {
    trayMenu_->clear();
    for (const TrayRow& row : trayRows(delegate.player.data())) {
        if (row.kind == TrayRow::Kind::separator) {
            trayMenu_->addSeparator();
            continue;
        }
        QAction* a = trayMenu_->addAction(widgetLabel(row.title));
        a->setEnabled(row.enabled);
        if (row.action == TrayRow::Action::quit) a->setShortcut(QKeySequence::Quit);
        if (row.action != TrayRow::Action::none)
            connect(a, &QAction::triggered, this,
                    [this, act = row.action] { delegate.perform(act); });
    }
}

QString VelkorMusicStudioApp::instanceSocketName() {
    QString user = qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME", "user"));
    return "velkor-studio-" + user;
}

bool VelkorMusicStudioApp::handOverToRunningInstance(const QStringList& arguments) {
    QLocalSocket socket;
    socket.connectToServer(instanceSocketName());
    if (!socket.waitForConnected(1000)) return false;
    socket.write(arguments.join('\n').toUtf8());
    socket.waitForBytesWritten(3000);
    socket.disconnectFromServer();
    return true;
}

bool VelkorMusicStudioApp::listenForLaterLaunches() {
    server_ = new QLocalServer(this);
    // Only this user may hand over arguments.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(instanceSocketName())) {
        QLocalServer::removeServer(instanceSocketName());
        if (!server_->listen(instanceSocketName())) return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                // Arguments are short; a second launch writes them at once.
                QStringList args = QString::fromUtf8(s->readAll()).split('\n');
                showMainWindow();
                handleArguments(args);
            });
        }
    });
    return true;
}

}  // namespace velkor::shell::app
