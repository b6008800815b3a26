#pragma once
// Generation sessions: the session being worked on, its staging tracks and
// the tracks the user marked to keep. Generation itself is not built yet, so
// no session is ever made here; the store still keeps and clears one it is
// given, moving kept audio into the library's audio folder.

#include <QObject>
#include <QUuid>

#include <optional>
#include <string>
#include <vector>

#include "velkor/generation/server_pool.hpp"
#include "velkor/generation/session_records.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/track.hpp"

namespace velkor::generation {

class SessionStore final : public QObject {
    Q_OBJECT
  public:
    // Over the process's data folder, or a given one (tests).
    explicit SessionStore(library::FileStore* files = nullptr, QObject* parent = nullptr);

    const std::optional<StudioSession>& currentSession() const { return currentSession_; }
    void setCurrentSession(std::optional<StudioSession> s);

    // Moves each marked track's audio out of staging into the audio folder
    // and returns its library record, in staging order; a track whose file
    // cannot be moved is left in staging and not returned.
    std::vector<library::Track> keepSelectedTracks();
    // Deletes the session's staging folder and forgets the session.
    void clearCurrentSession();
    // Removes stale staging entries. No session is ever made while
    // generation is not built, so there is nothing this pass may remove.
    void cleanupOldStagingFiles() {}

  signals:
    void currentSessionChanged();

  private:
    library::FileStore& files() const;
    library::FileStore* files_;
    std::optional<StudioSession> currentSession_;
};

// Empty until generation is built.
class GenerationQueue final : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
};

}  // namespace velkor::generation
