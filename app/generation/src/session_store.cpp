/*
 * Holds the studio session being worked on and a list of recent ones, writes that list as a JSON
 * file, and looks after generated audio from its staging folder to the library's audio folder.
 * Edits go to the current session; saveSession then copies it into the recent list, prunes the
 * list and rewrites the file. Slow file work is queued in order on one worker thread, started with
 * the first job, and its results are posted back to the store's own thread, where the session
 * state is read and changed without a lock. Keeping tracks follows the same path: a plan is made,
 * files are copied, then the session is updated. Timed lyrics run as a coroutine over tracks
 * handed in by the caller.
 */
#include "velkor/generation/session_store.hpp"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <pthread.h>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/foundation/id_text.hpp"
#include "velkor/foundation/print_line.hpp"
#include "velkor/foundation/file_write.hpp"
#include "velkor/foundation/json_read.hpp"
#include "velkor/foundation/plain_name.hpp"
#include "velkor/foundation/set_aside.hpp"
#include "velkor/library/library_store.hpp"

namespace velkor::generation {

namespace {

constexpr const char* kStoreTag = "[SessionStore] ";

std::string sessionUtf8(const QString& q) {
    return q.toStdString();
}

QString qtext(const std::string& s) {
    return QString::fromStdString(s);
}

// Whether `path` (already cleaned) lies strictly inside the folder `root`.
bool strictlyInside(const QString& root, const QString& path) {
    // The slash added to the cleaned root keeps sibling folders out: for root "/d/s", "/d/s/a.wav"
    // passes, while "/d/s2/a.wav" and "/d/s" itself do not.
    const QString base = QDir::cleanPath(root);
    return path.size() > base.size() + 1 && path.startsWith(base + "/");
}

// The relative name with its extension (after the last "." of the last
// component) replaced by ".lrc".
std::string lrcNameFor(const std::string& audioFileName) {
    // The last slash matters because a dot in a folder name is no extension: "ab/take.wav" gives
    // "ab/take.lrc", but "ab.c/take" has its dot at 2 before its slash at 4 and becomes
    // "ab.c/take.lrc".
    const auto slash = audioFileName.rfind('/');
    const auto dot = audioFileName.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? audioFileName.substr(0, dot) : audioFileName) + ".lrc";
}

// The sessions file's form: every object's keys sorted, two-space indentation.
std::string sortedText(const nlohmann::ordered_json& j) {
    // The ordered form keeps insertion order, so the text is parsed again into the plain json
    // type, whose objects sort by key. dump throws on text that is not valid UTF-8, which
    // saveRecentSessions catches.
    return nlohmann::json::parse(j.dump()).dump(2);
}

// One genre name with up to three spellings that lead to it. Unused places are null and skipped by
// extractGenre; keywords must be lower case, since they are looked up in lower-cased text.
struct GenreRow {
    std::array<const char*, 3> keywords;
    const char* name;
};

// Compound names stand before the single words they contain.
constexpr GenreRow kGenreRows[] = {
    {{"blues rock", "blues-rock", nullptr}, "Blues Rock"},
    {{"boom bap", "boom-bap", nullptr}, "Boom Bap"},
    {{"classic rock", nullptr, nullptr}, "Classic Rock"},
    {{"indie rock", "indie-rock", nullptr}, "Indie Rock"},
    {{"pop punk", "pop-punk", nullptr}, "Pop Punk"},
    {{"synth pop", "synth-pop", "synthpop"}, "Synth Pop"},
    {{"electro pop", "electro-pop", "electropop"}, "Electro Pop"},
    {{"trip hop", "trip-hop", "triphop"}, "Trip Hop / EDM"},
    {{"hip hop", "hip-hop", "hiphop"}, "Hip Hop"},
    {{"reggae", nullptr, nullptr}, "Reggae"},
    {{"lullaby", nullptr, nullptr}, "Ballad"},
    {{"ballad", nullptr, nullptr}, "Ballad"},
    {{"blues", nullptr, nullptr}, "Blues"},
    {{"country", nullptr, nullptr}, "Country"},
    {{"jazz", nullptr, nullptr}, "Jazz"},
    {{"swing", nullptr, nullptr}, "Swing"},
    {{"soul", "r&b", "motown"}, "Soul / R&B"},
    {{"funk", nullptr, nullptr}, "Funk"},
    {{"rock", nullptr, nullptr}, "Rock"},
    {{"pop", nullptr, nullptr}, "Pop"},
    {{"trap", nullptr, nullptr}, "Trap"},
    {{"rap", nullptr, nullptr}, "Rap"},
    {{"edm", nullptr, nullptr}, "EDM"},
    {{"alternative", "grunge", nullptr}, "Alternative"},
    {{"folk", nullptr, nullptr}, "Folk"},
    {{"metal", nullptr, nullptr}, "Metal"},
    {{"punk", nullptr, nullptr}, "Punk"},
};

// The session's parameters hold plain strings while a library track holds optionals; this turns an
// empty parameter into an absent value instead of a present but empty one.
std::optional<std::string> nonEmpty(const std::string& s) {
    if (s.empty()) return std::nullopt;
    return s;
}

}  // namespace

// Null seams fall back to the shared file store and the application's scheduler, which fileStore()
// and scheduler() look up at each call.
SessionStore::SessionStore(library::FileStore* files, QObject* parent)
    : SessionStore(Seams{files, nullptr, {}, {}}, parent) {}

SessionStore::SessionStore(Seams seams, QObject* parent) : QObject(parent), seams_(std::move(seams)) {
    // Filled in once here because cleanupOldStagingFiles calls it without a check.
    if (!seams_.creationTime)
        seams_.creationTime = [](const QString& path) {
            return foundation::entryCreationSeconds(path);
        };
    // Runs inside the constructor, so the signal it emits comes before a caller has been able to
    // connect; the loaded list has to be read from the finished object.
    loadRecentSessions();
}

// The worker's jobs use this object's members, so it is joined in the body, before the members are
// destroyed. The worker first empties its queue, which means a long copy still waiting holds up
// destruction. The flag is set under the lock so that the worker cannot miss it between its check
// and its wait.
SessionStore::~SessionStore() {
    {
        std::lock_guard guard(work_.lock);
        work_.stopping = true;
    }
    work_.changed.notify_all();
    if (worker_.joinable()) worker_.join();
}

// Waits for the queue to be empty and the last job to have returned. Calls that the jobs posted
// back to the store's thread may still be pending afterwards. Calling this from a job would wait
// forever, as busy stays true until that job ends.
void SessionStore::finishFileWork() {
    std::unique_lock guard(work_.lock);
    work_.changed.wait(guard, [this] { return work_.jobs.empty() && !work_.busy; });
}

// The path is noted in handedOver_ before the job is queued, so that cleanupOldStagingFiles does
// not queue the same folder again while it still shows up in the staging folder. That list has no
// lock, so this belongs on the store's thread.
void SessionStore::removeOnWorker(QString folder) {
    handedOver_.push_back(folder);
    runOnWorker([this, folder = std::move(folder)] {
        // A folder that no longer exists counts as removed, so nothing is printed for it.
        if (QDir(folder).removeRecursively()) return;
        // Told on the GUI thread, where the print seam lives.
        QMetaObject::invokeMethod(this, [this, folder] {
            print("[FileStore] Error cleaning up staging directory: could not remove " +
                  sessionUtf8(folder));
        });
    });
}

// The job captures the path alone and drops the result, so a file that is missing or cannot be
// removed passes without a line.
void SessionStore::removeStagingFileLater(const QString& path) {
    runOnWorker([path] { QFile::remove(path); });
}

// Call it from the store's thread: the test of worker_ below is not under the lock, and two
// callers at once could both start a thread. Jobs run one at a time in the order given, which the
// staging clean-up relies on when a keep is still copying.
void SessionStore::runOnWorker(std::function<void()> job) {
    {
        std::lock_guard guard(work_.lock);
        work_.jobs.push_back(std::move(job));
    }
    work_.changed.notify_all();
    if (worker_.joinable()) return;
    worker_ = std::thread([this] {
        // Linux limits a thread name to 15 characters and refuses longer ones; this one has 14.
        pthread_setname_np(pthread_self(), "velkor-staging");
        std::unique_lock guard(work_.lock);
        for (;;) {
            // A stopping store still does what it was handed first.
            work_.changed.wait(guard, [this] { return !work_.jobs.empty() || work_.stopping; });
            // An empty queue after the wait can only mean that the store is stopping.
            if (work_.jobs.empty()) return;
            std::function<void()> job = std::move(work_.jobs.front());
            work_.jobs.pop_front();
            // Set in the same hold of the lock as the pop; otherwise finishFileWork could see an
            // empty queue and an idle worker while this job had yet to run.
            work_.busy = true;
            guard.unlock();
            // Runs unlocked so that further jobs can be queued meanwhile. A job must not let an
            // exception escape, since that would end the process.
            job();
            guard.lock();
            work_.busy = false;
            // Wakes finishFileWork, which waits on the same condition as the worker.
            work_.changed.notify_all();
        }
    });
}

// Takes a session's staging folder out of use straight away and leaves the slow deletion to the
// worker.
void SessionStore::removeStagingFolderLater(const QUuid& id) {
    const QString staging = fileStore().stagingDirectory();
    const QString folder = staging + "/" + foundation::idText(id);
    if (!QFileInfo(folder).isDir()) {
        // The file store's own words for a folder that is not there.
        fileStore().cleanupStagingDirectory(id);
        return;
    }
    // Gone from its name at once, so a session made next never meets its files;
    // a folder that cannot be renamed is deleted where it is, and so is one
    // whose tracks a keep under way still copies (after it, on the same worker).
    if (keeping_ > 0) return removeOnWorker(folder);
    // The fresh id keeps two folders set aside from sharing a name, and the prefix lets
    // cleanupOldStagingFiles recognise one whose deletion was never finished.
    const QString aside = staging + "/" + removingPrefix + foundation::idText(QUuid::createUuid());
    removeOnWorker(QDir().rename(folder, aside) ? aside : folder);
}

library::FileStore& SessionStore::fileStore() const {
    return seams_.files ? *seams_.files : library::FileStore::shared();
}

foundation::Scheduler& SessionStore::scheduler() const {
    return seams_.scheduler ? *seams_.scheduler : foundation::app_scheduler();
}

void SessionStore::print(const std::string& line) const {
    foundation::print_line(seams_.print, line);
}

// More than a query: it prints a line when there is no session. updateParameters tests
// currentSession_ directly and so stays silent.
bool SessionStore::hasCurrentSession() const {
    if (currentSession_) return true;
    print(kStoreTag + std::string("No current session"));
    return false;
}

QDateTime SessionStore::now() const {
    // Rounded to the nearest millisecond rather than cut off: 12.3456 seconds become 12346 ms.
    return QDateTime::fromMSecsSinceEpoch(std::llround(scheduler().wallSeconds() * 1000.0),
                                          QTimeZone::utc());
}

void SessionStore::setCurrentSession(std::optional<params::StudioSession> s) {
    currentSession_ = std::move(s);
    emit currentSessionChanged();
}

void SessionStore::publishCurrent() {
    emit currentSessionChanged();
}

// A staging-relative name as a path strictly inside the staging folder, or
// an empty text with the reason: a damaged sessions file must not point the
// store at files elsewhere.
QString SessionStore::stagingPath(const std::string& relative, QString* why) const {
    // The cleaned path has its ".." parts resolved before the test: with staging "/d/s", the name
    // "a/../../x.wav" becomes "/d/x.wav" and is refused. The reason is written only on failure,
    // and the pointer must not be null.
    const QString staging = fileStore().stagingDirectory();
    const QString name = qtext(relative);
    const QString path = QDir::cleanPath(staging + "/" + name);
    // An absolute name is refused separately because joined to the staging folder it would look as
    // if it lay inside. A zero byte is refused because native file calls end a path there, so the
    // name checked and the file touched would differ.
    if (name.isEmpty() || QDir::isAbsolutePath(name) || relative.find('\0') != std::string::npos ||
        !strictlyInside(staging, path)) {
        *why = "the audio file name \"" + name + "\" does not lie inside the staging folder";
        return {};
    }
    return path;
}

// ---------------------------------------------------------------- sessions

void SessionStore::createNewSession(const params::MusicParameters& parameters,
                                    std::optional<QUuid> conversationId) {
    params::StudioSession s;
    s.id = QUuid::createUuid();
    s.name = "Studio Session";
    s.parameters = parameters;
    s.conversationId = conversationId;
    s.createdAt = s.updatedAt = now();
    currentSession_ = s;
    // The session now exists twice, as the current one and as a list entry. saveSession finds the
    // entry by id and overwrites it, and the front place keeps a new session away from the end
    // that is pruned.
    recentSessions_.insert(recentSessions_.begin(), s);
    emit currentSessionChanged();
    emit recentSessionsChanged();
    fileStore().createStagingSessionDirectory(s.id);
    saveSession();
    print(kStoreTag + std::string("Created new session: ") + sessionUtf8(foundation::idText(s.id)));
}

// Ids are not compared, so a track added twice stands twice. saveSession announces the change as
// well as writing it, so no separate signal is needed.
void SessionStore::addStagingTrack(const params::StagingTrack& track) {
    if (!hasCurrentSession()) return;
    currentSession_->stagingTracks.push_back(track);
    saveSession();
    print(kStoreTag + std::string("Added staging track: ") + track.title);
}

void SessionStore::updateStagingTrack(const params::StagingTrack& track) {
    if (!hasCurrentSession()) return;
    auto& tracks = currentSession_->stagingTracks;
    auto it = std::find_if(tracks.begin(), tracks.end(),
                           [&](const params::StagingTrack& t) { return t.id == track.id; });
    // An unknown id changes nothing, saves nothing and prints nothing.
    if (it == tracks.end()) return;
    *it = track;
    saveSession();
    print(kStoreTag + std::string("Updated staging track: ") + track.title);
}

// The entry leaves the session whether or not its file can be deleted; a bad file name or a failed
// removal only leads to a printed line.
void SessionStore::deleteTrack(const QUuid& trackId) {
    if (!hasCurrentSession()) return;
    auto& tracks = currentSession_->stagingTracks;
    auto it = std::find_if(tracks.begin(), tracks.end(),
                           [&](const params::StagingTrack& t) { return t.id == trackId; });
    if (it == tracks.end()) {
        print(kStoreTag + std::string("Track not found: ") +
              sessionUtf8(foundation::idText(trackId)));
        return;
    }
    QString why;
    const QString path = stagingPath(it->audioFileName, &why);
    if (path.isEmpty()) {
        print(kStoreTag + std::string("Error deleting track file: ") + sessionUtf8(why));
    } else {
        // The file goes on the worker; its line is told when it has gone.
        runOnWorker([this, path, title = it->title] {
            std::error_code ec;
            const std::filesystem::path native(QFile::encodeName(path).toStdString());
            // symlink_status looks at the link itself, so a link whose target is gone still counts
            // as present and is removed. A missing file ends the job without a line.
            if (std::filesystem::symlink_status(native, ec).type() ==
                    std::filesystem::file_type::not_found ||
                ec)
                return;
            std::string line;
            // remove also returns false without an error when the file vanished after the check
            // above, hence the "not removed" wording further down.
            if (std::filesystem::remove(native, ec) && !ec)
                line = kStoreTag + std::string("Deleted track file: ") + title;
            else
                line = kStoreTag + std::string("Error deleting track file: ") + sessionUtf8(path) +
                       ": " + (ec ? ec.message() : std::string("not removed"));
            QMetaObject::invokeMethod(this, [this, line] { print(line); });
        });
    }
    // The iterator found earlier is invalid from here on.
    std::erase_if(tracks, [&](const params::StagingTrack& t) { return t.id == trackId; });
    publishCurrent();
    saveSession();
}

// Changes memory only: neither the recent list nor the file sees the new parameters until the next
// saveSession.
void SessionStore::updateParameters(const params::MusicParameters& parameters) {
    if (!currentSession_) return;
    currentSession_->parameters = parameters;
    currentSession_->updatedAt = now();
    publishCurrent();
}

void SessionStore::clearCurrentSession() {
    if (!currentSession_) {
        print(kStoreTag + std::string("No current session to clear"));
        return;
    }
    // Has to come before the reset below, which takes away the id that names the folder. The
    // recent list is left as it is.
    removeStagingFolderLater(currentSession_->id);
    setCurrentSession(std::nullopt);
    print(kStoreTag + std::string("Cleared current session"));
}

// ---------------------------------------------------------------- keeping

// What keeping marked tracks does, in three steps: the plan on the GUI thread
// (names checked, records made), the file work anywhere, the outcome on the
// GUI thread again (lines in staging order, the session saved).
struct SessionStore::KeepPlan {
    // One marked track. When failure is set, the other fields are left unfilled; otherwise the
    // record is complete, so the copying needs nothing from the live session.
    struct Step {
        std::string failure;  // a name that failed its check: nothing is made
        // Inside the staging and the audio folder, found there when the file
        // is copied: a library move meanwhile has changed both.
        std::string source;
        // The folder is named after the new library id and the file after the variant id.
        QString folder, fileName;
        library::Track record;
        QUuid stagingId;
    };
    // Lets finishKeep tell whether the session it returns to is still the one that was planned.
    QUuid sessionId;
    std::vector<Step> steps;
};

// kept and keptIds grow together, entry for entry: the first holds records under their new library
// ids, the second the staging ids they came from. lines also holds the failures.
struct SessionStore::KeepOutcome {
    QUuid sessionId;
    std::vector<std::string> lines;
    std::vector<library::Track> kept;
    std::vector<QUuid> keptIds;
};

// Needs a current session, which both callers check first, and changes nothing. Failed checks
// become steps too, so that their lines come out in staging order with the others.
SessionStore::KeepPlan SessionStore::planKeep() const {
    KeepPlan plan;
    const params::StudioSession& session = *currentSession_;
    plan.sessionId = session.id;
    const params::MusicParameters& p = session.parameters;
    for (const params::StagingTrack& s : session.stagingTracks) {
        if (!s.isMarkedForKeep) continue;
        KeepPlan::Step step;
        // Both names are checked before anything is made: a record of a
        // damaged file never reaches outside the staging or the new folder.
        QString why;
        // Only the verdict is used here; carryOutKeep works out the path again when it copies.
        if (stagingPath(s.audioFileName, &why).isEmpty()) {
            step.failure = sessionUtf8(why);
            plan.steps.push_back(std::move(step));
            continue;
        }
        // The variant id becomes part of the new file's name, so a separator in it could lead out
        // of the new folder.
        if (!foundation::isPlainName(s.variantId)) {
            step.failure = "the variant id \"" + s.variantId + "\" is not a plain file name";
            plan.steps.push_back(std::move(step));
            continue;
        }
        // Each kept track gets a folder under its own new id, so two tracks with the same variant
        // id do not collide.
        const QUuid id = QUuid::createUuid();
        step.source = s.audioFileName;
        step.folder = foundation::idText(id);
        const std::string fileName = s.variantId + ".wav";
        step.fileName = qtext(fileName);
        step.stagingId = s.id;
        library::Track& t = step.record;
        t.id = id;
        t.title = s.title;
        t.caption = p.style;
        // Relative to the audio folder, so it outlives a move of the library: for variant id "v1"
        // it is the id's text followed by "/v1.wav".
        t.audioFileName = sessionUtf8(foundation::idText(id)) + "/" + fileName;
        t.createdAt = library::LibraryDate::fromDateTime(s.createdAt);
        t.duration = s.duration;
        t.rating = 0;
        // From here a value on the staging track wins over the session's parameter: with no bpm on
        // the track and 120 in the parameters, the record gets 120. An optional text that is
        // present but empty still wins, as only the parameters pass through nonEmpty.
        t.bpm = s.bpm ? *s.bpm : p.bpm;
        t.key = s.key ? *s.key : p.key;
        t.artist = s.artist ? s.artist : nonEmpty(p.artist);
        t.album = s.album ? s.album : nonEmpty(p.album);
        t.genre = s.genre ? s.genre : extractGenre(p.style);
        // Taken from the session alone. generateLRCForTracks passes over a track without lyrics,
        // so this decides whether it can get timed ones.
        t.lyrics = nonEmpty(p.lyrics);
        t.sessionId = session.id;
        t.conversationId = session.conversationId;
        t.mood = s.mood ? s.mood : nonEmpty(p.mood);
        t.contentType = s.contentType ? s.contentType : nonEmpty(p.contentType);
        t.topic = s.topic ? s.topic : nonEmpty(p.topic);
        if (s.topicTags)
            t.topicTags = s.topicTags;
        else if (!p.topicTags.empty())
            t.topicTags = p.topicTags;
        t.extendedMetadata = s.extendedMetadata;
        t.originalPrompt = p.style;
        t.generationParams =
            library::GenerationParams::from(p, library::LibraryDate::fromDateTime(now()));
        plan.steps.push_back(std::move(step));
    }
    return plan;
}

// Touches only the files of the plan and reads the data folder's locations:
// safe off the GUI thread.
SessionStore::KeepOutcome SessionStore::carryOutKeep(KeepPlan plan) const {
    // Steps stand alone: one that fails adds its line and the next is still tried. Lines are
    // collected rather than printed because this may run on the worker.
    KeepOutcome out;
    out.sessionId = plan.sessionId;
    for (KeepPlan::Step& step : plan.steps) {
        auto fail = [&out](const std::string& why) {
            out.lines.push_back(kStoreTag + std::string("Error keeping track: ") + why);
        };
        if (!step.failure.empty()) {
            fail(step.failure);
            continue;
        }
        // The folders read and the file copied with a library move held off.
        const library::FileStore::CarriedWrite held = fileStore().holdAudioWrite();
        // Both folders are looked up after the hold is taken, and again for each step, because a
        // move may have gone through between two tracks. The reason is not read, as planKeep has
        // already turned away names that fail.
        QString why;
        const QString source = stagingPath(step.source, &why);
        const QString folder = fileStore().audioDirectory() + "/" + step.folder;
        if (!QDir().mkpath(folder)) {
            fail("could not create the folder " + sessionUtf8(folder));
            continue;
        }
        if (!QFileInfo::exists(source)) {
            out.lines.push_back(kStoreTag + std::string("Warning: Source file not found: ") +
                                sessionUtf8(source));
            continue;
        }
        std::error_code ec;
        const std::filesystem::path to(QFile::encodeName(folder + "/" + step.fileName).toStdString());
        // A failed copy may leave part of a file behind, so the target is removed. That uses its
        // own error code, so the reason for the failed copy is still there to report. The staging
        // file stays where it is on success.
        if (!std::filesystem::copy_file(QFile::encodeName(source).toStdString(), to, ec) || ec) {
            std::error_code ignored;
            std::filesystem::remove(to, ignored);
            fail(sessionUtf8(source) + ": " + (ec ? ec.message() : std::string("not copied")));
            continue;
        }
        out.lines.push_back(kStoreTag + std::string("Kept track: ") + step.record.title + " -> " +
                            step.record.audioFileName);
        // Moved only after the line above has read the title and file name.
        out.kept.push_back(std::move(step.record));
        out.keptIds.push_back(step.stagingId);
    }
    return out;
}

std::vector<library::Track> SessionStore::finishKeep(KeepOutcome out) {
    for (const std::string& line : out.lines)
        print(line);
    // A session cleared or replaced meanwhile is not saved over; its kept
    // tracks are still handed back, since their copies now exist.
    if (currentSession_ && currentSession_->id == out.sessionId) {
        // Goes by the ids that were really copied, not by the marks, so a track that failed, or
        // was marked after the plan was made, stays in the session.
        std::erase_if(currentSession_->stagingTracks, [&](const params::StagingTrack& t) {
            return std::find(out.keptIds.begin(), out.keptIds.end(), t.id) != out.keptIds.end();
        });
        publishCurrent();
        saveSession();
    }
    // A member of a parameter is not moved on return by itself; without the explicit move the
    // vector would be copied.
    return std::move(out.kept);
}

// Does the copying on the calling thread and returns when it is done; keepSelectedTracksLater runs
// the same three steps without blocking.
std::vector<library::Track> SessionStore::keepSelectedTracks() {
    if (!hasCurrentSession()) return {};
    return finishKeep(carryOutKeep(planKeep()));
}

QFuture<std::vector<library::Track>> SessionStore::keepSelectedTracksLater() {
    // Shared because a job is a std::function, which must be copyable, while a QPromise can only
    // be moved.
    auto promise = std::make_shared<QPromise<std::vector<library::Track>>>();
    promise->start();
    QFuture<std::vector<library::Track>> future = promise->future();
    if (!hasCurrentSession()) {
        // With no session the future is already finished and holds an empty list, so a caller
        // waiting on it still gets a result.
        promise->addResult(std::vector<library::Track>{});
        promise->finish();
        return future;
    }
    // Raised before the job is queued and lowered on the store's thread, so it needs no lock.
    // While it is above zero, removeStagingFolderLater does not rename folders that this job may
    // be reading.
    ++keeping_;
    // The plan is made in the capture, on the calling thread, so later changes to marks or
    // parameters do not affect it.
    runOnWorker([this, plan = planKeep(), promise]() mutable {
        KeepOutcome out = carryOutKeep(std::move(plan));
        // Finished on the GUI thread; a store gone first leaves it cancelled.
        QMetaObject::invokeMethod(this, [this, out = std::move(out), promise]() mutable {
            // Lowered before finishKeep, whose save may prune sessions and hand their folders to
            // removeStagingFolderLater.
            --keeping_;
            promise->addResult(finishKeep(std::move(out)));
            promise->finish();
        });
    });
    return future;
}

// ---------------------------------------------------------------- the sessions file

void SessionStore::saveSession() {
    if (!currentSession_) {
        print(kStoreTag + std::string("No current session to save"));
        return;
    }
    currentSession_->updatedAt = now();
    publishCurrent();
    // A known session is replaced where it stands; one not in the list goes to the front. Saving
    // therefore does not reorder the list, which is sorted by time only when it is loaded.
    auto it =
        std::find_if(recentSessions_.begin(), recentSessions_.end(),
                     [&](const params::StudioSession& s) { return s.id == currentSession_->id; });
    if (it != recentSessions_.end())
        *it = *currentSession_;
    else
        recentSessions_.insert(recentSessions_.begin(), *currentSession_);
    if (recentSessions_.size() > std::size_t(maxRecentSessions)) {
        // Copied out before the resize drops them. With a limit of 3 and 4 entries, the fourth is
        // pruned.
        std::vector<params::StudioSession> pruned(recentSessions_.begin() + maxRecentSessions,
                                                  recentSessions_.end());
        recentSessions_.resize(maxRecentSessions);
        for (const params::StudioSession& s : pruned) {
            // A pruned session with tracks leaves the list but keeps its folder, since the tracks'
            // audio may exist nowhere else. Only an empty one has its folder removed.
            if (!s.stagingTracks.empty()) {
                print(kStoreTag + std::string("Skipped cleanup for session ") +
                      sessionUtf8(foundation::idText(s.id)) + " \u2014 has " +
                      std::to_string(s.stagingTracks.size()) + " staging track(s)");
            } else {
                removeStagingFolderLater(s.id);
                print(kStoreTag + std::string("Cleaned up staging for pruned session: ") +
                      sessionUtf8(foundation::idText(s.id)));
            }
        }
    }
    emit recentSessionsChanged();
    saveRecentSessions();
    print(kStoreTag + std::string("Saved session: ") +
          sessionUtf8(foundation::idText(currentSession_->id)));
}

void SessionStore::loadRecentSessions() {
    const QString path = fileStore().sessionsURL();
    // All or nothing: one session that cannot be decoded rejects the whole file, so a partly read
    // list never replaces the full one on the next save.
    auto decoded = [&]() -> std::expected<std::vector<params::StudioSession>, std::string> {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return std::unexpected(sessionUtf8(path + ": " + f.errorString()));
        const QByteArray bytes = f.readAll();
        auto j = foundation::read_json(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        if (!j) return std::unexpected(j.error().message);
        if (!j->is_array()) return std::unexpected(std::string("expected an array of sessions"));
        std::vector<params::StudioSession> out;
        for (std::size_t i = 0; i < j->size(); ++i) {
            // The last argument places an error within the file; the third session is "[2]".
            auto s = decodeStudioSession((*j)[i], params::sessionDateCodec(),
                                         "[" + std::to_string(i) + "]");
            if (!s) return std::unexpected(s.error().describe());
            out.push_back(std::move(*s));
        }
        return out;
    }();
    if (!decoded) {
        recentSessions_.clear();
        unreadableSessions_.reset();
        // Remembered only if the file is there, so that saveRecentSessions puts it aside before
        // writing over it. A missing file, as on a first start, needs no such care.
        if (QFileInfo::exists(path)) unreadableSessions_ = path;
        emit recentSessionsChanged();
        print(kStoreTag + std::string("No sessions file found or decode error: ") + decoded.error());
        return;
    }
    // Newest first, which puts the oldest at the end that saveSession prunes; sessions with equal
    // times keep their order in the file.
    std::stable_sort(decoded->begin(), decoded->end(),
                     [](const params::StudioSession& a, const params::StudioSession& b) {
                         return a.updatedAt > b.updatedAt;
                     });
    recentSessions_ = std::move(*decoded);
    unreadableSessions_.reset();
    emit recentSessionsChanged();
    print(kStoreTag + std::string("Loaded ") + std::to_string(recentSessions_.size()) +
          " sessions");
}

// True means the sessions file may be written. False, with the reason filled in, means the
// unreadable file is still in place and must not be overwritten.
bool SessionStore::setAsideIfUnreadable(QString* reason) {
    if (!unreadableSessions_) return true;
    if (!QFileInfo::exists(*unreadableSessions_)) {
        unreadableSessions_.reset();
        return true;
    }
    auto kept = foundation::setAsideUnreadable(*unreadableSessions_, now());
    if (!kept) {
        *reason = "the unreadable sessions file could not be kept aside (" + kept.error() + ")";
        return false;
    }
    print(kStoreTag + std::string("Kept the sessions file that could not be read as ") +
          sessionUtf8(*kept));
    // Without this the next save would put aside the good file just written.
    unreadableSessions_.reset();
    return true;
}

// Rewrites the whole list each time. Text that cannot be turned into JSON ends the save before the
// file on disk is touched.
void SessionStore::saveRecentSessions() {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const params::StudioSession& s : recentSessions_)
        list.push_back(encodeStudioSession(s, params::sessionDateCodec()));
    std::string text;
    try {
        text = sortedText(list);
    } catch (const nlohmann::json::exception& e) {
        print(kStoreTag + std::string("Error saving sessions: ") + e.what());
        return;
    }
    // Waits for a library move between its copy of the file and its switch.
    const auto held = fileStore().holdCarriedWrite();
    // The hold above lasts to the end of the method, so setting the old file aside and writing the
    // new one use the same location.
    QString reason;
    if (!setAsideIfUnreadable(&reason)) {
        print(kStoreTag + std::string("Error saving sessions: ") + sessionUtf8(reason));
        return;
    }
    if (auto e = foundation::writeFileAtomically(fileStore().sessionsURL(),
                                                 QByteArray::fromStdString(text))) {
        print(kStoreTag + std::string("Error saving sessions: ") +
              sessionUtf8(fileStore().sessionsURL() + ": " + *e));
        return;
    }
    print(kStoreTag + std::string("Saved ") + std::to_string(recentSessions_.size()) + " sessions");
}

// ---------------------------------------------------------------- staging clean-up

void SessionStore::cleanupOldStagingFiles() {
    namespace fs = std::filesystem;
    // With a clock at 1000 and an age limit of 600 the cutoff is 400: an entry created at 399 is
    // removed, one created at 400 stays.
    const double cutoff = scheduler().wallSeconds() - stagingMaxAge;
    std::vector<QString> protectedNames;
    for (const params::StudioSession& s : recentSessions_)
        protectedNames.push_back(foundation::idText(s.id));
    // Added separately because the current session need not be in the recent list. A name listed
    // twice does no harm.
    if (currentSession_) protectedNames.push_back(foundation::idText(currentSession_->id));
    // The first failure ends the clean-up; entries not yet reached wait for the next call.
    auto stop = [this](const std::string& why) {
        print(kStoreTag + std::string("Error cleaning up staging files: ") + why);
    };
    const QString staging = fileStore().stagingDirectory();
    std::error_code ec;
    fs::directory_iterator it(QFile::encodeName(staging).toStdString(), ec);
    if (ec) return stop(sessionUtf8(staging) + ": " + ec.message());
    // This form of increment reports errors through ec instead of throwing. On an error the
    // iterator becomes the end, so the loop stops and the check after it prints the reason.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        const std::string nameBytes = it->path().filename().string();
        const QString name = QFile::decodeName(QByteArray::fromStdString(nameBytes));
        // A folder set aside for removal goes whatever its age. It may be left from an earlier run
        // or already be queued by this one, which the search in handedOver_ tells apart. Tested
        // before the dot rule, so it holds whatever the prefix starts with.
        if (name.startsWith(QLatin1String(removingPrefix))) {
            const QString path = staging + "/" + name;
            if (std::find(handedOver_.begin(), handedOver_.end(), path) == handedOver_.end())
                removeOnWorker(path);
            continue;
        }
        if (name.startsWith('.')) continue;
        if (std::find(protectedNames.begin(), protectedNames.end(), name) != protectedNames.end())
            continue;
        const QString path = staging + "/" + name;
        auto created = seams_.creationTime(path);
        if (!created) return stop(sessionUtf8(created.error()));
        // An entry whose creation time is not known is left alone.
        if (!*created || **created >= cutoff) continue;
        // Kept apart from ec, which belongs to the iterator and is read after the loop.
        std::error_code removed;
        fs::remove_all(it->path(), removed);
        if (removed) return stop(sessionUtf8(path) + ": " + removed.message());
        print(kStoreTag + std::string("Cleaned up old staging file: ") + sessionUtf8(name));
    }
    if (ec) stop(sessionUtf8(staging) + ": " + ec.message());
}

// ---------------------------------------------------------------- timed lyrics

void SessionStore::generateLRCForTracks(const std::vector<library::Track>& tracks,
                                        backend::BackendViewModel& backend,
                                        library::LibraryStore& library) {
    // Copied, because the coroutine goes on after this call has returned and the caller's list may
    // be gone by then.
    std::vector<library::Track> withLyrics;
    for (const auto& t : tracks)
        if (t.lyrics && !t.lyrics->empty()) withLyrics.push_back(t);
    if (withLyrics.empty()) return;
    runTimedLyrics(this, &backend, &library, std::move(withLyrics));
}

// Handles the tracks one after another, and each of them must have lyrics. The objects come as
// QPointers because any of them can be destroyed while the coroutine is suspended; the tracks are
// held by value in its frame.
foundation::MainTask SessionStore::runTimedLyrics(QPointer<SessionStore> store,
                                                  QPointer<backend::BackendViewModel> backend,
                                                  QPointer<library::LibraryStore> library,
                                                  std::vector<library::Track> tracks) {
    for (const library::Track& track : tracks) {
        if (!store || !library || !backend) co_return;
        // Remembered across the wait below, so that the finished file can be found even if the
        // audio folder has changed by then.
        const QString audioFolder = store->fileStore().audioDirectory();
        const QString audioPath = audioFolder + "/" + qtext(track.audioFileName);
        const std::string lrcName = lrcNameFor(track.audioFileName);
        const QString lrcPath = audioFolder + "/" + qtext(lrcName);
        if (!QFileInfo::exists(audioPath)) {
            store->print(kStoreTag +
                         std::string("Skipping LRC generation \u2014 audio file not found: ") +
                         sessionUtf8(audioPath));
            continue;
        }
        auto answer = co_await backend->generateLyricsTimestamps(
            sessionUtf8(audioPath), *track.lyrics, sessionUtf8(lrcPath));
        // Checked again since the wait gave other code the chance to destroy them. The backend is
        // not needed until the next round, which checks it at the top.
        if (!store || !library) co_return;
        if (!answer) {
            store->print(kStoreTag + std::string("LRC generation failed for ") + track.title +
                         ": " + answer.error().description());
            continue;
        }
        // The engine writes where it was told: after a library move meanwhile,
        // the file goes to the audio folder in force, where the record's name leads.
        store->fileStore().fileIntoAudioInForce(audioFolder, lrcPath);
        library::Track updated = track;
        // The name is relative, so it stays right whichever audio folder is in force.
        updated.lrcFileName = lrcName;
        library->updateTrack(updated);
        store->print(kStoreTag + std::string("Generated LRC file for: ") + track.title + " -> " +
                     lrcName);
    }
}

// ---------------------------------------------------------------- genre

std::optional<std::string> SessionStore::extractGenre(std::string_view style) {
    // Lower-cased through QString so that letters outside ASCII are handled as well.
    const std::string lower =
        QString::fromUtf8(style.data(), qsizetype(style.size())).toLower().toStdString();
    // The first matching row wins, not the first word in the text: "pop rock" gives "Rock" because
    // that row stands before "Pop", and "trap beat" gives "Trap" because that row stands before
    // "Rap", whose keyword it contains. New rows must keep to this order.
    for (const GenreRow& row : kGenreRows)
        for (const char* keyword : row.keywords)
            if (keyword && lower.find(keyword) != std::string::npos) return std::string(row.name);
    // Without a match the kept track simply has no genre.
    return std::nullopt;
}

}  // namespace velkor::generation
