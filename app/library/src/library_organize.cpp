// The library's file organisation: each track's file in
// Audio/<artist>/<album>/<cleaned title>.<extension>.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "import_worker.hpp"
#include "store_files.hpp"

#include "velkor/library/file_store.hpp"
#include "velkor/library/library_files.hpp"
#include "velkor/library/library_store.hpp"

namespace velkor::library {

namespace {

// Anything standing at the path, a dangling link included: a name is free only
// when nothing is there.
bool nameTaken(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Whether a folder name resolves to somewhere else than the folder it names.
bool holdsDotSegment(const std::optional<std::string>& name) {
    if (!name) return false;
    for (const QString& part : QString::fromStdString(*name).split(u'/'))
        if (part == "." || part == "..") return true;
    return false;
}

// `path` lies below `folder` (both clean and absolute), not at it.
bool liesBelow(const QString& path, const QString& folder) {
    return path.startsWith(folder + u'/') && path.size() > folder.size() + 1;
}

}  // namespace

LibraryStore::FolderCreated LibraryStore::createArtist(const QString& name) {
    return createFolderInsideAudio(name + QStringLiteral("/Singles"));
}

LibraryStore::FolderCreated LibraryStore::createAlbum(const QString& artist, const QString& album) {
    return createFolderInsideAudio(artist + u'/' + album);
}

LibraryStore::FolderCreated LibraryStore::createFolderInsideAudio(const QString& below) const {
    namespace fs = std::filesystem;
    FolderCreated out;
    // Made with a library move held off, in the audio folder in force then.
    const FileStore::CarriedWrite held = files().holdAudioWrite();
    const QString audio = QDir::cleanPath(files().audioDirectory());
    out.folder = QDir::cleanPath(audio + u'/' + below);
    if (!liesBelow(out.folder, audio)) return out;
    // A link on the way may lead elsewhere: the deepest folder there already
    // must resolve inside the audio folder too.
    QString existing = out.folder;
    while (!QFileInfo::exists(existing) && liesBelow(existing, audio))
        existing = QFileInfo(existing).path();
    const QString realAudio = QFileInfo(audio).canonicalFilePath();
    const QString realExisting = QFileInfo(existing).canonicalFilePath();
    if (!realAudio.isEmpty() && !realExisting.isEmpty() && realExisting != realAudio &&
        !liesBelow(realExisting, realAudio))
        return out;
    out.outcome = FolderCreated::made;
    if (QDir().mkpath(out.folder)) return out;
    // QDir says only that it failed; the file system says why.
    std::error_code ec;
    fs::create_directories(fs::path(QFile::encodeName(out.folder).toStdString()), ec);
    if (!ec && QFileInfo(out.folder).isDir()) return out;
    out.outcome = FolderCreated::failed;
    out.reason = ec ? ec.message() : std::string("a file of that name is in the way");
    return out;
}

namespace {

// Where a record's file belongs under `audio`.
QString trackPathIn(const QString& audio, const Track& track) {
    const QString artist =
        track.artist ? QString::fromStdString(*track.artist) : QStringLiteral("Unknown Artist");
    const QString album =
        track.album ? QString::fromStdString(*track.album) : QStringLiteral("Singles");
    const QString extension =
        QFileInfo(audio + "/" + QString::fromStdString(track.audioFileName)).suffix();
    return audio + "/" + artist + "/" + album + "/" +
           QString::fromStdString(cleanTrackTitle(track.title)) + "." + extension;
}

QString uniqueTrackPathIn(const QString& audio, const Track& track) {
    const QString place = QDir::cleanPath(trackPathIn(audio, track));
    const QString current =
        QDir::cleanPath(audio + "/" + QString::fromStdString(track.audioFileName));
    if (place == current || !nameTaken(place)) return place;
    const QString folder = QFileInfo(place).path();
    const QString base = QString::fromStdString(cleanTrackTitle(track.title));
    const QString extension = QFileInfo(current).suffix();
    QString candidate;
    for (int n = 2; n <= 9999; ++n) {
        candidate = folder + "/" + base + "-" + QString::number(n) + "." + extension;
        if (candidate == current || !nameTaken(candidate)) return candidate;
    }
    // Every name is taken: the move to this one fails and says so.
    return candidate;
}

// What became of a record's file sent where it belongs; on any thread.
struct Placement {
    enum Kind {
        moved,
        // Already there, not there at all, or not the library's to move: the
        // record takes its new fields all the same.
        stayed,
        // Still where it was: the record stays as it was.
        failed,
    } kind = stayed;
    std::string name;  // the new name, when moved
    std::string line;  // what to log
};

Placement placeFileIn(const QString& audioDirectory, const Track& track) {
    namespace fs = std::filesystem;
    const QString audio = QDir::cleanPath(audioDirectory);
    // A name that is empty, absolute or climbs out of the audio folder names
    // no file of the library: that file is not the library's to move.
    const QString name = QString::fromStdString(track.audioFileName);
    const QString current = QDir::cleanPath(audio + "/" + name);
    if (name.isEmpty() || QDir::isAbsolutePath(name) || !current.startsWith(audio + "/")) return {};
    // An artist or album made of "." or ".." segments names no folder of its own.
    if (holdsDotSegment(track.artist) || holdsDotSegment(track.album)) return {};
    const QString target = uniqueTrackPathIn(audio, track);
    if (!target.startsWith(audio + "/")) return {};
    // A file already where it belongs: its folder is there too (one look
    // instead of three, for each of a library's files on Auto-Organize).
    if (current == target && QFileInfo::exists(current)) return {};

    const QString folder = QFileInfo(target).path();
    std::error_code ec;
    fs::create_directories(fs::path(QFile::encodeName(folder).toStdString()), ec);
    if (ec)
        return {Placement::failed,
                {},
                "[LibraryStore] Failed to create directory: " + folder.toStdString() + ": " +
                    ec.message()};
    if (current == target) return {};
    if (!QFileInfo::exists(current)) return {};
    if (auto failure = moveFileWithoutReplacing(current, target))
        return {Placement::failed, {}, "[LibraryStore] Failed to move file: " + *failure};
    std::string moved = target.mid(audio.size() + 1).toStdString();
    return {Placement::moved, moved, "[LibraryStore] Organized: " + track.title + " -> " + moved};
}

}  // namespace

QString LibraryStore::getTrackPath(const Track& track) const {
    return trackPathIn(files().audioDirectory(), track);
}

QString LibraryStore::uniqueTrackPath(const Track& track) const {
    return uniqueTrackPathIn(files().audioDirectory(), track);
}

std::vector<std::size_t> LibraryStore::positionsOf(const std::vector<QUuid>& ids) const {
    const std::unordered_set<QUuid, QUuidHasher> wanted(ids.begin(), ids.end());
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < tracks_.size(); ++i)
        if (wanted.count(tracks_[i].id)) out.push_back(i);
    return out;
}

void LibraryStore::finishBatch(const std::vector<std::size_t>& changed, bool writeAtOnce) {
    if (changed.empty()) return;
    const LibraryDate today = LibraryDate::fromDateTime(now());
    for (std::size_t i : changed)
        trackModifiedDates_[tracks_[i].id] = today;
    tracksDidChange(TracksChange::ofUpdated(changed));
    emit trackModifiedDatesChanged();
    saveTrackModifiedDates();
    if (writeAtOnce)
        saveNow();
    else
        save();
}

void LibraryStore::updateTracks(const std::vector<Track>& tracks) {
    std::unordered_map<QUuid, const Track*, QUuidHasher> byId;
    for (const Track& t : tracks)
        byId[t.id] = &t;
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < tracks_.size(); ++i)
        if (auto it = byId.find(tracks_[i].id); it != byId.end()) {
            tracks_.edit()[i] = *it->second;
            changed.push_back(i);
        }
    finishBatch(changed, false);
}

// ---------------------------------------------------------------- operations on files

namespace {

bool inside(const QString& path, const QString& base) {
    return path.startsWith(base + "/");
}

// Renames `folder` to `target` (both clean, strictly inside the clean
// `audio`) when nothing stands there; on any thread.
bool renameFolderOnDisk(const QString& audio, const QString& folder, const QString& target) {
    if (!inside(folder, audio) || !inside(target, audio) || inside(target, folder) ||
        inside(folder, target))
        return false;
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink() || nameTaken(target)) return false;
    // A linked folder on the way could lead outside: the folder's parent and
    // the deepest folder already there on the target's way must both
    // resolve inside the audio folder.
    const QString realAudio = QFileInfo(audio).canonicalFilePath();
    QString existing = QFileInfo(target).path();
    while (!QFileInfo::exists(existing) && inside(existing, audio))
        existing = QFileInfo(existing).path();
    for (const QString& way : {QFileInfo(folder).path(), existing}) {
        const QString real = QFileInfo(way).canonicalFilePath();
        if (realAudio.isEmpty() || real.isEmpty() ||
            (real != realAudio && !inside(real, realAudio)))
            return false;
    }
    return QDir().mkpath(QFileInfo(target).path()) && QDir().rename(folder, target);
}

// A record's file name once `folder` went to `target` (as above); none when
// its file did not lie in that folder.
std::optional<std::string> nameAfterFolderRename(const QString& audio, const QString& folder,
                                                 const QString& target, const std::string& name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    const QString path = QDir::cleanPath(audio + "/" + QString::fromStdString(name));
    if (!inside(path, folder)) return std::nullopt;
    return (target + path.mid(folder.size())).mid(audio.size() + 1).toStdString();
}

}  // namespace

// One operation on files: planned here when its turn comes, its files
// handled on the worker, its outcomes landed back here.
struct LibraryStore::FileJob {
    bool removing = false;
    // The entries are the records as they are: a file that moved changes
    // its record's file name, nothing else changes.
    bool organizing = false;
    // Logged once it has landed, unless cancelled.
    std::string endLine;
    // Fills the plan from the records as they are then.
    std::function<void(LibraryStore&, FileJob&)> plan;

    // The plan: each record to handle as it is to become, and a folder to
    // rename whole first.
    std::vector<Track> entries;
    // Or, instead, the records as they were when planned, shared with the
    // list they came from (an edit meanwhile copies the list, not this).
    std::shared_ptr<const std::vector<Track>> records;
    std::size_t size() const { return records ? records->size() : entries.size(); }
    const Track& entry(std::size_t k) const { return records ? (*records)[k] : entries[k]; }
    std::optional<QString> folder, target;
    QString audio;
    const FileStore* files = nullptr;

    enum Kind {
        handled,  // moved, or removed
        passed,   // no file to move or remove: the record changes all the same
        failed,   // the file is where it was: so is the record
    };
    struct Outcome {
        std::size_t entry = 0;
        QUuid id;  // the record's
        Kind kind = passed;
        std::string name;  // of a move that did not fail: where the file is
    };

    // Shared with the worker.
    std::atomic<bool> cancel{false};
    std::atomic<std::size_t> done{0};
    std::mutex lock;
    std::condition_variable ended;
    bool finished = false;       // under `lock`
    bool folderRenamed = false;  // under `lock`
    std::vector<Outcome> outcomes;
    std::vector<std::string> lines;

    // This thread's.
    bool started = false;
    double startedAt = 0;
    std::vector<Outcome> landed;
    QPromise<FilesDone> promise;

    // On the worker: the files in order until the end or a cancel. `post`
    // hands what is done so far over: after the first file, then at most
    // every 50 ms, and at the end.
    void run(const std::function<void()>& post);
    // Inside the audio hold, before each step: the audio folder in force,
    // the folder and target following a library move made meanwhile (what
    // went before went over with it).
    void followLibraryMove();
};

void LibraryStore::FileJob::followLibraryMove() {
    const QString now = QDir::cleanPath(files->audioDirectory());
    if (now == audio) return;
    for (std::optional<QString>* place : {&folder, &target})
        if (*place) **place = now + (*place)->mid(audio.size());
    audio = now;
}

void LibraryStore::FileJob::run(const std::function<void()>& post) {
    using Clock = std::chrono::steady_clock;
    auto lastPost = Clock::now();
    bool renamed = false;
    // One rename of the folder moves every file it holds, before any move
    // would make the new folder (the rename onto it then always failed).
    if (folder && target && !cancel.load()) {
        const FileStore::CarriedWrite held = files->holdAudioWrite();
        followLibraryMove();
        renamed = renameFolderOnDisk(audio, *folder, *target);
        std::lock_guard hold(lock);
        folderRenamed = renamed;
    }
    for (std::size_t k = 0; k < size() && !cancel.load(); ++k) {
        Outcome out{k, {}, passed, {}};
        std::string line;
        std::optional<FileStore::CarriedWrite> held(files->holdAudioWrite());
        followLibraryMove();
        if (removing) {
            const auto removal = store_files::removeAudioFile(audio, entry(k).audioFileName);
            out.kind = removal.kind == store_files::Removal::removed  ? handled
                       : removal.kind == store_files::Removal::failed ? failed
                                                                      : passed;
            if (removal.kind != store_files::Removal::removed)
                line = "[LibraryStore] Error removing audio file: " + removal.why;
        } else {
            const Track* t = &entry(k);
            std::optional<Track> shifted;
            if (renamed)
                if (auto name = nameAfterFolderRename(audio, *folder, *target, t->audioFileName)) {
                    shifted = *t;
                    shifted->audioFileName = std::move(*name);
                    t = &*shifted;
                }
            Placement placed = placeFileIn(audio, *t);
            out.kind = placed.kind == Placement::moved    ? handled
                       : placed.kind == Placement::failed ? failed
                                                          : passed;
            out.id = t->id;
            if (placed.kind == Placement::moved) out.name = std::move(placed.name);
            else if (!organizing) out.name = t->audioFileName;
            line = std::move(placed.line);
        }
        held.reset();
        {
            std::lock_guard hold(lock);
            outcomes.push_back(std::move(out));
            if (!line.empty()) lines.push_back(std::move(line));
        }
        done.fetch_add(1);
        // The first file at once: the display learns that the work began.
        if (k == 0 || Clock::now() - lastPost >= std::chrono::milliseconds(50)) {
            lastPost = Clock::now();
            post();
        }
    }
    {
        std::lock_guard hold(lock);
        finished = true;
    }
    ended.notify_all();
    post();
}

QFuture<LibraryStore::FilesDone> LibraryStore::queueFileJob(std::shared_ptr<FileJob> job) {
    job->promise.start();
    QFuture<FilesDone> future = job->promise.future();
    fileJobs_.push_back(std::move(job));
    if (fileJobs_.size() == 1) startNextFileJob();
    return future;
}

void LibraryStore::startNextFileJob() {
    while (!fileJobs_.empty() && !fileJobs_.front()->started) {
        std::shared_ptr<FileJob> job = fileJobs_.front();
        job->started = true;
        job->audio = QDir::cleanPath(files().audioDirectory());
        job->files = &files();
        job->plan(*this, *job);
        if (job->size() == 0 && !(job->folder && job->target)) {
            // Nothing on disk to do.
            fileJobs_.pop_front();
            applyFileJob(std::move(job));
            continue;
        }
        job->startedAt = scheduler().uptime();
        // The display's two thresholds pass without any file done too.
        QPointer<LibraryStore> self = this;
        fileWorkTick_ = scheduler().after(0.5, [self] {
            if (!self) return;
            emit self->fileWorkChanged();
            self->fileWorkTick_ = self->scheduler().after(1.5, [self] {
                if (!self) return;
                self->fileWorkTick_.reset();
                emit self->fileWorkChanged();
            });
        });
        // The destructor cancels the job and joins the worker before the
        // store goes, so `this` is alive for every post.
        importWorker().run([this, job] {
            job->run([this] {
                QMetaObject::invokeMethod(
                    this, [this] { landFileJob(); }, Qt::QueuedConnection);
            });
            return true;
        });
        emit fileWorkChanged();
        return;
    }
}

void LibraryStore::landFileJob() {
    if (fileJobs_.empty() || !fileJobs_.front()->started) return;
    std::shared_ptr<FileJob> job = fileJobs_.front();
    std::vector<std::string> lines;
    bool finished = false;
    {
        std::lock_guard hold(job->lock);
        std::move(job->outcomes.begin(), job->outcomes.end(), std::back_inserter(job->landed));
        job->outcomes.clear();
        lines.swap(job->lines);
        finished = job->finished;
    }
    for (const std::string& line : lines)
        print(line);
    if (finished) {
        if (fileWorkTick_) scheduler().cancel(*fileWorkTick_);
        fileWorkTick_.reset();
        fileJobs_.pop_front();
        applyFileJob(job);
    }
    emit fileWorkChanged();
    if (!finished) return;
    if (fileJobs_.empty() && std::exchange(cleanupAfterFileWork_, false)) cleanupMissingFiles();
    startNextFileJob();
}

void LibraryStore::applyFileJob(std::shared_ptr<FileJob> held) {
    FileJob& job = *held;
    FilesDone out;
    out.asked = job.size();
    out.cancelled = job.cancel.load() && job.landed.size() < job.size();
    // The records shared with the list go first: held, the edits below
    // would copy the whole list.
    job.records.reset();
    {
        std::lock_guard hold(job.lock);
        out.folderRenamed = job.folderRenamed;
    }
    if (job.removing) {
        std::unordered_set<QUuid, QUuidHasher> doomed;
        for (const FileJob::Outcome& o : job.landed) {
            if (o.kind == FileJob::failed) {
                ++out.failed;
                continue;
            }
            if (o.kind == FileJob::handled) ++out.files;
            doomed.insert(job.entry(o.entry).id);
        }
        const std::size_t before = tracks_.size();
        TracksChange change;
        if (!doomed.empty())
            change = eraseTracks([&](const Track& t) { return doomed.contains(t.id); });
        out.tracks = before - tracks_.size();
        if (out.tracks > 0) {
            tracksDidChange(std::move(change));
            saveNow();
        }
    } else {
        // Where each record is now, once a record is to change (an
        // Auto-Organize that moved nothing looks up none).
        std::unordered_map<QUuid, std::size_t, QUuidHasher> at;
        auto positionOf = [&](const QUuid& id) -> std::optional<std::size_t> {
            if (at.empty())
                for (std::size_t i = 0; i < tracks_.size(); ++i)
                    at.emplace(tracks_[i].id, i);
            const auto found = at.find(id);
            if (found == at.end()) return std::nullopt;
            return found->second;
        };
        std::vector<char> touched(tracks_.size(), 0);
        if (out.folderRenamed) {
            // Every record whose file lay in the folder, the operation's or not.
            const std::string last = QFileInfo(*job.folder).fileName().toStdString();
            for (std::size_t i = 0; i < tracks_.size(); ++i) {
                const std::string& name = tracks_[i].audioFileName;
                // A name that does not hold the folder's own name cannot lie in it.
                if (name.find(last) == std::string::npos) continue;
                if (auto moved = nameAfterFolderRename(job.audio, *job.folder, *job.target, name)) {
                    tracks_.edit()[i].audioFileName = std::move(*moved);
                    touched[i] = 1;
                    ++out.files;
                }
            }
        }
        for (const FileJob::Outcome& o : job.landed) {
            if (o.kind == FileJob::failed) {
                ++out.failed;
                continue;
            }
            if (job.organizing && o.kind != FileJob::handled) continue;
            const auto found = positionOf(o.id);
            if (!found) continue;
            Track& t = tracks_.edit()[*found];
            if (job.organizing) {
                t.audioFileName = o.name;
                ++out.files;
                touched[*found] = 1;
                ++out.tracks;
                continue;
            }
            const Track& to = job.entry(o.entry);
            t.artist = to.artist;
            t.album = to.album;
            t.audioFileName = o.name;
            if (o.kind == FileJob::handled) ++out.files;
            touched[*found] = 1;
            ++out.tracks;
        }
        std::vector<std::size_t> changed;
        for (std::size_t i = 0; i < touched.size(); ++i)
            if (touched[i]) changed.push_back(i);
        finishBatch(changed, true);
    }
    if (!job.endLine.empty() && !out.cancelled) print(job.endLine);
    job.promise.addResult(out);
    // What waits for the outcome (a folder to clear, a line to log) runs in
    // a turn of its own, not in the one that took the change.
    QMetaObject::invokeMethod(
        this, [job = std::move(held)] { job->promise.finish(); }, Qt::QueuedConnection);
}

LibraryStore::FileWork LibraryStore::fileWork() const {
    FileWork out;
    if (fileJobs_.empty() || !fileJobs_.front()->started) return out;
    const FileJob& job = *fileJobs_.front();
    out.running = true;
    out.removing = job.removing;
    out.done = job.done.load();
    out.total = job.size();
    out.seconds = scheduler().uptime() - job.startedAt;
    return out;
}

void LibraryStore::cancelFileWork() {
    if (fileJobs_.empty()) return;
    std::deque<std::shared_ptr<FileJob>> dropped;
    bool changed = false;
    for (auto it = fileJobs_.begin(); it != fileJobs_.end();) {
        if ((*it)->started) {
            changed |= !(*it)->cancel.exchange(true);
            ++it;
        } else {
            dropped.push_back(*it);
            it = fileJobs_.erase(it);
        }
    }
    for (const auto& job : dropped) {
        FilesDone none;
        none.cancelled = true;
        job->promise.addResult(none);
        job->promise.finish();
    }
    if (changed || !dropped.empty()) emit fileWorkChanged();
}

void LibraryStore::abandonFileWork() {
    // Files moved meanwhile have no records left to follow them; the worker
    // stops after the file in hand and is joined before the store goes.
    for (const auto& job : fileJobs_)
        job->cancel = true;
    importWorker_.reset();
}

void LibraryStore::stopFileWorkNow() {
    if (fileJobs_.empty()) return;
    cancelFileWork();
    if (fileJobs_.empty()) return;
    FileJob& job = *fileJobs_.front();
    {
        std::unique_lock hold(job.lock);
        job.ended.wait(hold, [&] { return job.finished; });
    }
    landFileJob();
}

QFuture<LibraryStore::FilesDone> LibraryStore::removeTracks(const std::vector<QUuid>& ids) {
    auto job = std::make_shared<FileJob>();
    job->removing = true;
    job->plan = [ids](LibraryStore& store, FileJob& j) {
        for (std::size_t i : store.positionsOf(ids))
            j.entries.push_back(store.tracks_[i]);
    };
    return queueFileJob(std::move(job));
}

QFuture<LibraryStore::FilesDone> LibraryStore::moveTracks(const std::vector<QUuid>& ids,
                                                          const std::optional<std::string>& artist,
                                                          const std::optional<std::string>& album) {
    auto job = std::make_shared<FileJob>();
    job->plan = [ids, artist, album](LibraryStore& store, FileJob& j) {
        for (std::size_t i : store.positionsOf(ids)) {
            Track t = store.tracks_[i];
            t.artist = artist;
            t.album = album;
            j.entries.push_back(std::move(t));
        }
    };
    return queueFileJob(std::move(job));
}

QFuture<LibraryStore::FilesDone> LibraryStore::renameArtist(const std::string& from,
                                                            const std::string& to) {
    auto job = std::make_shared<FileJob>();
    job->plan = [from, to](LibraryStore& store, FileJob& j) {
        for (const Track& t : store.tracks_)
            if (t.artist && sameStoredName(*t.artist, from)) {
                Track renamed = t;
                renamed.artist = to;
                j.entries.push_back(std::move(renamed));
            }
        j.folder = childFolder(j.audio, QString::fromStdString(from));
        j.target = childFolder(j.audio, QString::fromStdString(to));
    };
    return queueFileJob(std::move(job));
}

QFuture<LibraryStore::FilesDone> LibraryStore::renameAlbum(const std::string& artist,
                                                           const std::string& from,
                                                           const std::string& to) {
    auto job = std::make_shared<FileJob>();
    job->plan = [artist, from, to](LibraryStore& store, FileJob& j) {
        for (const Track& t : store.tracks_)
            if (t.artist && t.album && sameStoredName(*t.artist, artist) &&
                sameStoredName(*t.album, from)) {
                Track renamed = t;
                renamed.album = to;
                j.entries.push_back(std::move(renamed));
            }
        if (auto artistFolder = childFolder(j.audio, QString::fromStdString(artist))) {
            j.folder = childFolder(*artistFolder, QString::fromStdString(from));
            j.target = childFolder(*artistFolder, QString::fromStdString(to));
        }
    };
    return queueFileJob(std::move(job));
}

namespace {

// What placing a record's file reads of it.
Track placementFields(const Track& t) {
    Track out;
    out.id = t.id;
    out.title = t.title;
    out.artist = t.artist;
    out.album = t.album;
    out.audioFileName = t.audioFileName;
    return out;
}

}  // namespace

QFuture<LibraryStore::FilesDone> LibraryStore::removeTrack(const Track& track) {
    auto job = std::make_shared<FileJob>();
    job->removing = true;
    job->plan = [track](LibraryStore& store, FileJob& j) {
        const auto at = store.positionsOf({track.id});
        j.entries.push_back(at.empty() ? track : store.tracks_[at.front()]);
    };
    return queueFileJob(std::move(job));
}

QFuture<LibraryStore::FilesDone> LibraryStore::organizeTrack(const Track& track) {
    auto job = std::make_shared<FileJob>();
    job->organizing = true;
    job->plan = [id = track.id](LibraryStore& store, FileJob& j) {
        for (std::size_t i : store.positionsOf({id}))
            j.entries.push_back(placementFields(store.tracks_[i]));
    };
    return queueFileJob(std::move(job));
}

QFuture<LibraryStore::FilesDone> LibraryStore::organizeAllTracks() {
    print("[LibraryStore] Organizing all tracks into folder structure...");
    auto job = std::make_shared<FileJob>();
    job->organizing = true;
    job->endLine = "[LibraryStore] Organization complete!";
    // The records shared, not copied: a copy of 50,000 held the call's turn for 0.1 s.
    job->plan = [](LibraryStore& store, FileJob& j) { j.records = store.tracks_.share(); };
    return queueFileJob(std::move(job));
}

}  // namespace velkor::library
