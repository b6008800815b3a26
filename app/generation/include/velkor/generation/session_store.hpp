#pragma once
// Generation sessions: the session new versions go to, the twenty most recent
// sessions in "sessions.json", the staging tracks with their files, keeping
// the marked ones into library records with their own copies of the audio,
// timed lyrics for kept tracks through the local back end, and the clean-up
// of staging entries nobody refers to. Lives on the GUI thread; every file
// operation here runs there, synchronously, and failures are log lines.

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/generation/server_pool.hpp"
#include "velkor/generation/session_records.hpp"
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
    Q_PROPERTY(std::optional<velkor::generation::StudioSession> currentSession READ currentSession
                   WRITE setCurrentSession NOTIFY currentSessionChanged FINAL)
    Q_PROPERTY(std::vector<velkor::generation::StudioSession> recentSessions READ recentSessions
                   NOTIFY recentSessionsChanged FINAL)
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

    const std::optional<StudioSession>& currentSession() const { return currentSession_; }
    // The generation queue and the Create tab set it directly.
    void setCurrentSession(std::optional<StudioSession> s);
    const std::vector<StudioSession>& recentSessions() const { return recentSessions_; }
    library::FileStore& fileStore() const;

    void createNewSession(const MusicParameters& parameters,
                          std::optional<QUuid> conversationId = std::nullopt);
    void addStagingTrack(const StagingTrack& track);
    void updateStagingTrack(const StagingTrack& track);
    void deleteTrack(const QUuid& trackId);
    // Not written to the sessions file until something else saves.
    void updateParameters(const MusicParameters& parameters);
    // Deletes the session's staging folder; the session stays in the list.
    void clearCurrentSession();
    // Copies each marked track's staging audio into a new folder of the audio
    // folder and returns its library record, in staging order; the caller adds
    // them to the library. Tracks that fail stay staged and marked.
    std::vector<library::Track> keepSelectedTracks();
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
    // Before the first write over a sessions file that did not read.
    bool setAsideIfUnreadable(QString* reason);
    static foundation::MainTask runTimedLyrics(QPointer<SessionStore> store,
                                               QPointer<backend::BackendViewModel> backend,
                                               QPointer<library::LibraryStore> library,
                                               std::vector<library::Track> tracks);

    Seams seams_;
    std::optional<StudioSession> currentSession_;
    std::vector<StudioSession> recentSessions_;
    // The path of a sessions file that is there but did not read, until it is set aside.
    std::optional<QString> unreadableSessions_;
};

}  // namespace velkor::generation
