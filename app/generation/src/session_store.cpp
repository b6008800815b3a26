#include "velkor/generation/session_store.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "velkor/foundation/app_log.hpp"

namespace velkor::generation {

namespace {
void say(const std::string& line) {
    std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
}  // namespace

SessionStore::SessionStore(library::FileStore* files, QObject* parent)
    : QObject(parent), files_(files) {}

library::FileStore& SessionStore::files() const {
    return files_ ? *files_ : library::FileStore::shared();
}

void SessionStore::setCurrentSession(std::optional<StudioSession> s) {
    currentSession_ = std::move(s);
    emit currentSessionChanged();
}

std::vector<library::Track> SessionStore::keepSelectedTracks() {
    std::vector<library::Track> kept;
    if (!currentSession_) return kept;
    const QString staging = files().stagingDirectory() + "/" +
                            currentSession_->id.toString(QUuid::WithoutBraces).toUpper();
    const QString audio = files().audioDirectory();
    for (const auto& t : currentSession_->stagingTracks) {
        if (!t.isMarkedForKeep) continue;
        const QString from = staging + "/" + QString::fromStdString(t.audioFileName);
        const QString to = audio + "/" + QString::fromStdString(t.audioFileName);
        if (!QFileInfo::exists(from) || QFileInfo::exists(to) || !QFile::rename(from, to)) {
            say("[SessionStore] Could not keep " + t.audioFileName +
                ": the staging file could not be moved");
            continue;
        }
        library::Track track;
        track.id = t.id;
        track.title = t.title;
        track.audioFileName = t.audioFileName;
        kept.push_back(track);
    }
    return kept;
}

void SessionStore::clearCurrentSession() {
    if (!currentSession_) {
        say("[SessionStore] No current session to clear");
        return;
    }
    files().cleanupStagingDirectory(currentSession_->id);
    setCurrentSession(std::nullopt);
    say("[SessionStore] Cleared current session");
}

}  // namespace velkor::generation
