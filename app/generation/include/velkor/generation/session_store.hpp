#pragma once
// Generation sessions: the session new versions go to, the twenty most recent
// sessions in "sessions.json", the staging tracks with their files, keeping
// the marked ones into library records with their own copies of the audio,
// timed lyrics for kept tracks through the local back end, and the clean-up
// of staging entries nobody refers to. Lives on the GUI thread; its file
// operations run there, synchronously, and failures are log lines, except a
// whole staging folder's deletion: the folder is renamed aside at once and
// deleted on the store's worker thread ("velkor-staging"), which quit waits for.

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/generation/params/session_records.hpp"
#include "velkor/generation/remote/server_pool.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/track.hpp"

namespace velkor::backend {
class BackendViewModel;
}
namespace velkor::library {
class LibraryStore;
}

namespace velkor::generation {

class SessionStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<velkor::generation::params::StudioSession> currentSession READ
                   currentSession WRITE setCurrentSession NOTIFY currentSessionChanged FINAL)
    Q_PROPERTY(std::vector<velkor::generation::params::StudioSession> recentSessions READ
                   recentSessions NOTIFY recentSessionsChanged FINAL)
  public:
    using Print = std::function<void(const std::string&)>;
    // When a staging entry was made (seconds since 1970), nullopt without a
    // date, the reason when its attributes cannot be read.
    using CreationTime = std::function<std::expected<std::optional<double>, QString>(const QString&)>;

    static constexpr int maxRecentSessions = 20;
    static constexpr double stagingMaxAge = 2'592'000;  // 30 days in seconds

    struct Seams {
        library::FileStore* files = nullptr;         // the shared one when null
        foundation::Scheduler* scheduler = nullptr;  // the process-wide one when null
        Print print;                                 // the standard output when empty
        CreationTime creationTime;                   // birth time, else modification time
    };

    // Over the process's data folder, or a given one; loads the sessions file.
    explicit SessionStore(library::FileStore* files = nullptr, QObject* parent = nullptr);
    explicit SessionStore(Seams seams, QObject* parent = nullptr);
    // Waits for the folders still being deleted.
    ~SessionStore() override;

    const std::optional<params::StudioSession>& currentSession() const { return currentSession_; }
    // The generation queue and the Create tab set it directly.
    void setCurrentSession(std::optional<params::StudioSession> s);
    const std::vector<params::StudioSession>& recentSessions() const { return recentSessions_; }
    library::FileStore& fileStore() const;

    void createNewSession(const params::MusicParameters& parameters,
                          std::optional<QUuid> conversationId = std::nullopt);
    void addStagingTrack(const params::StagingTrack& track);
    void updateStagingTrack(const params::StagingTrack& track);
    // The record goes and the session is saved at once; its file goes on the
    // worker, its line told once it has.
    void deleteTrack(const QUuid& trackId);
    // A file of the staging folder removed on the worker (a file already gone is no failure).
    void removeStagingFileLater(const QString& path);
    // Not written to the sessions file until something else saves.
    void updateParameters(const params::MusicParameters& parameters);
    // Deletes the session's staging folder; the session stays in the list.
    // The folder leaves its name before this returns; its files go on the worker.
    void clearCurrentSession();
    // Waits until every folder handed to the worker is deleted (quit calls
    // it, so nothing is left behind when the process ends).
    void finishFileWork();
    // The name prefix of a staging folder renamed aside for deletion; one
    // left by a process that ended first goes at the next staging clean-up.
    static constexpr const char* removingPrefix = ".removing-";
    // Copies each marked track's staging audio into a new folder of the audio
    // folder and returns its library record, in staging order; the caller adds
    // them to the library. Tracks that fail stay staged and marked.
    std::vector<library::Track> keepSelectedTracks();
    // The same with the copies on the worker: the records, the lines and the
    // saved session once it is done, on the GUI thread. A session cleared
    // meanwhile is not saved over (the copies are made and handed back).
    QFuture<std::vector<library::Track>> keepSelectedTracksLater();
    bool isKeeping() const { return keeping_ > 0; }
    void saveSession();
    void loadRecentSessions();
    // Removes staging entries older than 30 days that no listed or current
    // session is named after.
    void cleanupOldStagingFiles();
    // Timed lyrics for the tracks that have lyrics, one back-end call at a
    // time on the GUI thread; returns at once. Each success updates the
    // library's record with its ".lrc" name.
    void generateLRCForTracks(const std::vector<library::Track>& tracks,
                              backend::BackendViewModel& backend, library::LibraryStore& library);

    static std::optional<std::string> extractGenre(std::string_view style);

  signals:
    void currentSessionChanged();
    void recentSessionsChanged();

  private:
    foundation::Scheduler& scheduler() const;
    void print(const std::string& line) const;
    // Says "No current session" when there is none.
    bool hasCurrentSession() const;
    QDateTime now() const;
    QString stagingPath(const std::string& relative, QString* why) const;
    void publishCurrent();
    void saveRecentSessions();
    // A session's staging folder renamed aside and deleted on the worker.
    void removeStagingFolderLater(const QUuid& id);
    void removeOnWorker(QString folder);
    void runOnWorker(std::function<void()> job);
    struct KeepPlan;
    struct KeepOutcome;
    KeepPlan planKeep() const;
    KeepOutcome carryOutKeep(KeepPlan plan) const;
    std::vector<library::Track> finishKeep(KeepOutcome out);
    // Before the first write over a sessions file that did not read.
    bool setAsideIfUnreadable(QString* reason);
    static foundation::MainTask runTimedLyrics(QPointer<SessionStore> store,
                                               QPointer<backend::BackendViewModel> backend,
                                               QPointer<library::LibraryStore> library,
                                               std::vector<library::Track> tracks);

    Seams seams_;
    std::optional<params::StudioSession> currentSession_;
    std::vector<params::StudioSession> recentSessions_;
    // The path of a sessions file that is there but did not read, until it is set aside.
    std::optional<QString> unreadableSessions_;

    // The worker's queue of file work; `busy` while a job is under way.
    struct Work {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<std::function<void()>> jobs;
        bool busy = false;
        bool stopping = false;
    };
    Work work_;
    int keeping_ = 0;  // keeps under way (GUI thread)
    std::vector<QString> handedOver_;  // every folder given to the worker (GUI thread)
    std::thread worker_;  // started at the first folder, joined by the destructor
};

}  // namespace velkor::generation
