/*
 * Builds the tray's rows, picks out the main window, and carries a quit from its first question to
 * the last write on disk. A quit asks shouldTerminate, which lets the caller end at once, refuses,
 * or starts saveAndQuit; that coroutine emits terminateReady when its work is done. willTerminate
 * comes last, run from the application's aboutToQuit, and waits for its writes instead of awaiting
 * them. The store pointers are filled in by runStartUp, so they are tested before use, and a quit
 * before then goes through without a question.
 */
#include "velkor/shell/app/app_delegate.hpp"

#include <QFileInfo>
#include <QGuiApplication>
#include <QWindow>

#include "velkor/foundation/app_log.hpp"
#include "velkor/studio/view_model/project_saver.hpp"

namespace velkor::shell::app {

using player::AudioPlayer;

// Falls back from the track's own title to the loaded file's name without its last suffix:
// "mix.v2.wav" gives "mix.v2".
QString nowPlayingTitle(const AudioPlayer& player) {
    if (player.nowPlaying()) return player.nowPlaying()->title;
    if (player.currentURL()) return QFileInfo(player.currentURL()->fileName()).completeBaseName();
    return "Unknown Track";
}

// Plain data with no widgets: the application turns it into a menu again before each showing, so
// the title and the Play or Pause label are current. Without a loaded file there are seven rows,
// with one there are ten.
std::vector<TrayRow> trayRows(const AudioPlayer* player) {
    using K = TrayRow::Kind;
    using A = TrayRow::Action;
    std::vector<TrayRow> rows = {
        {K::item, "Open Velkor's Music Studio", A::openMain},
        {K::item, "New Track / Generate…", A::newTrack},
        {K::item, "Chat with Vantorel", A::chat},
    };
    if (player && player->currentURL()) {
        rows.push_back({K::separator, {}, A::none});
        // The last value disables the row, and with no action it gets no click handler either.
        rows.push_back({K::item, "Now Playing: " + nowPlayingTitle(*player), A::none, false});
        rows.push_back({K::item, player->isPlaying() ? "Pause" : "Play", A::togglePlay});
    }
    rows.push_back({K::separator, {}, A::none});
    rows.push_back({K::item, "Check for Updates…", A::checkUpdates});
    rows.push_back({K::separator, {}, A::none});
    rows.push_back({K::item, "Quit Velkor's Music Studio", A::quit});
    return rows;
}

// Widgets read a single ampersand as the mark of a shortcut letter. "Save & Quit" becomes "Save &&
// Quit", which is drawn with one ampersand.
QString widgetLabel(const QString& text) {
    QString out = text;
    return out.replace(u'&', QStringLiteral("&&"));
}

QuitAlert quitAlert(int n) {
    QuitAlert a;
    a.message = "Save Tracks Before Quitting?";
    a.informative = QString(
                        "You have %1 track%2 marked to keep that haven't been saved to your "
                        "library.\n\nDo you want to save %3 before quitting?")
                        .arg(n)
                        .arg(n == 1 ? "" : "s")
                        .arg(n == 1 ? "it" : "them");
    // The order is a contract: shouldTerminate reads the answer as an index into this list. The
    // dialog also finds the reject button by the exact text "Cancel".
    a.buttons = {"Save & Quit", "Quit Without Saving", "Cancel"};
    return a;
}

bool isMainWindowCandidate(const QWindow* w) {
    if (!w) return false;
    const Qt::WindowType type = w->type();
    if (type == Qt::Popup || type == Qt::Tool || type == Qt::ToolTip || type == Qt::SplashScreen ||
        type == Qt::Drawer || type == Qt::Sheet || type == Qt::Dialog)
        return false;
    if (w->transientParent()) return false;  // a panel of another window
    const QString id = w->objectName();
    for (const char* prefix : {"settings-window", "library-window", "studio-window", "help-window",
                               "vantorel-chat-window"})
        if (id.startsWith(prefix)) return false;
    return id == "main-window";
}

// The result can be hidden or null, so a caller that wants a window on screen must test both.
QWindow* mainAppWindow() {
    // A shown main window first; a closed one is only hidden.
    QWindow* hidden = nullptr;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (!isMainWindowCandidate(w)) continue;
        if (w->isVisible()) return w;
        if (!hidden) hidden = w;
    }
    return hidden;
}

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

// Only tracks marked to keep raise the question; a session without any ends at once.
AppDelegate::QuitReply AppDelegate::shouldTerminate() {
    if (!sessionStore || !library) return QuitReply::terminateNow;
    const auto& session = sessionStore->currentSession();
    if (!session) return QuitReply::terminateNow;
    const int count = session->markedForKeepCount();
    if (count == 0) return QuitReply::terminateNow;
    // With no dialog connected the answer is 2, a cancel, so marked tracks are not dropped
    // unasked.
    const int answer = askQuit ? askQuit(quitAlert(count)) : 2;
    if (answer == 1) {
        sessionStore->clearCurrentSession();
        return QuitReply::terminateNow;
    }
    // Every answer except 0 and 1 keeps the application running.
    if (answer != 0) return QuitReply::cancel;
    saveAndQuit();
    return QuitReply::terminateLater;
}

// Each wait hands control back to the event loop, and the delegate may be destroyed meanwhile. The
// guarded pointer is therefore tested after each co_await, before a member is touched.
foundation::MainTask AppDelegate::saveAndQuit() {
    QPointer<AppDelegate> self = this;
    if (backend) {
        if (auto client = backend->client()) {
            // A running generation is stopped; its answer, failure or time-out changes nothing.
            QFuture<backend::RPCResult> cancelled =
                client->send("cancel_generation", std::nullopt, cancelGenerationLimit);
            co_await cancelled;
            if (!self) co_return;
        }
        co_await foundation::delay(pauseBeforeKeeping, sched());
        if (!self) co_return;
    }
    if (sessionStore && library) {
        // Counted before the copies start, to be compared below with the number that arrived.
        const int marked = sessionStore->currentSession()
                               ? sessionStore->currentSession()->markedForKeepCount()
                               : 0;
        // The copies run on the store's worker; the window keeps drawing meanwhile.
        QFuture<std::vector<library::Track>> keeping = sessionStore->keepSelectedTracksLater();
        co_await keeping;
        if (!self) co_return;
        // A future can finish without a result; it then counts as an empty list instead of being
        // read.
        const std::vector<library::Track> kept =
            keeping.resultCount() > 0 ? keeping.result() : std::vector<library::Track>{};
        // The files are filed on the library's worker, in turn: the last
        // one landed, all have.
        std::optional<QFuture<library::LibraryStore::FilesDone>> filed;
        if (sessionStore && library) {
            for (const auto& t : kept) {
                library->addTrack(t);
                filed = library->organizeTrack(t);
            }
            // Clearing deletes the staging folder: only once every marked track is safe.
            if (int(kept.size()) == marked) {
                // With 3 marked and 3 kept the session is cleared. With 2 kept it stays, and the
                // quit still goes on.
                sessionStore->clearCurrentSession();
            } else {
                foundation::AppLog::error("[AppDelegate] Kept " + std::to_string(kept.size()) +
                                          " of " + std::to_string(marked) +
                                          " marked tracks; the session and its staging files stay.");
            }
        }
        if (filed) {
            co_await *filed;
            if (!self) co_return;
        }
    }
    // The application answers this signal by ending the event loop, which leads to willTerminate.
    emit terminateReady();
}

// The order matters: the project is saved first, within its time limit, then staging work is
// finished, then the library is settled and written. Nothing here may rely on a later turn of the
// event loop.
void AppDelegate::willTerminate() {
    studio::StudioProjectSaver& s = saver ? *saver : studio::StudioProjectSaver::shared();
    s.saveSynchronouslyForQuit(quitSaveLimit);
    // A cleared session's folder is deleted on the store's worker: finished before the end.
    if (sessionStore) sessionStore->finishFileWork();
    if (library) {
        // Files still moving stop, their records following what moved.
        library->stopFileWorkNow();
        library->saveNow();
        // The process ends after this: the write must be on disk first.
        library->waitForSaves();
    }
    if (backend) backend->stop();
}

void AppDelegate::perform(TrayRow::Action action) {
    using A = TrayRow::Action;
    switch (action) {
        case A::openMain:
            if (showMainWindow) showMainWindow();
            break;
        case A::newTrack:
            // The window comes before the tab change, so the chosen tab has a window to appear in.
            if (showMainWindow) showMainWindow();
            if (studioCoordinator) studioCoordinator->setSelectedTab(handoff::AppTab::Create);
            break;
        case A::chat:
            if (showMainWindow) showMainWindow();
            if (studioCoordinator) studioCoordinator->setSelectedTab(handoff::AppTab::Chat);
            break;
        case A::togglePlay:
            if (!player) break;
            if (player->isPlaying())
                player->pause();
            else if (player->currentURL())
                player->play();
            break;
        case A::checkUpdates:
            if (updateChecker) updateChecker->checkForUpdates(false);
            break;
        case A::quit:
            // Sent as a signal so that a quit from the tray passes through requestQuit and its
            // question about marked tracks.
            emit quitRequested();
            break;
        case A::none:
            break;
    }
}

}  // namespace velkor::shell::app
