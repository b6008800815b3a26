// The library's import of audio files found in its folder and the removal of
// records whose files are gone.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <unordered_set>

#include "file_times.hpp"
#include "import_worker.hpp"
#include "velkor/library/file_existence_probe.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_files.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/media/decode.hpp"

namespace velkor::library {

namespace {

using DurationResult = std::expected<double, std::string>;

DurationResult probedDuration(const QString& path) {
    auto probed = media::probe(std::filesystem::path(QFile::encodeName(path).toStdString()));
    if (!probed) return std::unexpected(probed.error().message());
    if (!(probed->duration > 0))
        return std::unexpected(path.toStdString() + ": the file states no length");
    return probed->duration;
}

// The path below the audio folder, as `Track::audioFileName` holds it.
std::string relativeAudioPath(const QString& audio, const QString& path) {
    return (path.startsWith(audio + "/") ? path.mid(audio.size() + 1) : path).toStdString();
}

}  // namespace

namespace {

// A file of the walk that no record named when it began, with its date.
struct FoundFile {
    QString url;
    std::string rel;
    std::expected<std::optional<double>, std::string> created;
};

// What the worker's walk hands back: the new files in the walk's order, and
// the record names it compared them with, as a set (so the GUI thread never
// builds one for the whole library).
struct Walked {
    std::vector<FoundFile> found;
    std::unordered_set<std::string> known;
};

std::shared_ptr<Walked> walkForNewFiles(const QString& audioDirectory,
                                        const QString& stagingDirectory,
                                        const std::vector<std::string>& names) {
    auto out = std::make_shared<Walked>();
    out->known.reserve(names.size());
    for (const std::string& n : names)
        out->known.insert(n);
    const QString audio = QDir::cleanPath(audioDirectory);
    for (const QString& url : collectAudioFiles(audioDirectory, stagingDirectory)) {
        std::string rel = relativeAudioPath(audio, url);
        if (out->known.contains(rel)) continue;
        out->found.push_back({url, std::move(rel), fileCreationSeconds(url)});
    }
    return out;
}

}  // namespace

void LibraryStore::cleanupMissingFiles() {
    // Over the whole library, once it has landed.
    if (loading_) {
        deferredSaves_.cleanup = true;
        return;
    }
    // Records whose files are on their way elsewhere are not missing.
    if (!fileJobs_.empty()) {
        cleanupAfterFileWork_ = true;
        return;
    }
    dropRecordsOfMissingFiles(nullptr, nullptr);
}

void LibraryStore::dropRecordsOfMissingFiles(const std::unordered_set<QUuid, QUuidHasher>* held,
                                             const std::unordered_set<std::string>* missing) {
    const QString audio = files().audioDirectory();
    const size_t before = tracks_.size();
    auto& probe = FileExistenceProbe::shared();
    TracksChange change = eraseTracks([&](const Track& t) {
        if (missing && !held->contains(t.id)) return missing->contains(t.audioFileName);
        return !probe.exists(audio + "/" + QString::fromStdString(t.audioFileName));
    });
    if (tracks_.size() == before) return;
    tracksDidChange(std::move(change));
    saveNow();
    print("[LibraryStore] Removed " + std::to_string(before - tracks_.size()) +
          " track(s) with missing audio files");
}

ImportWorker& LibraryStore::importWorker() {
    if (!importWorker_) importWorker_ = std::make_shared<ImportWorker>();
    return *importWorker_;
}

QFuture<std::vector<Track>> LibraryStore::importMissingFiles() {
    auto done = std::make_shared<QPromise<std::vector<Track>>>();
    done->start();
    QFuture<std::vector<Track>> future = done->future();
    runImport(std::move(done));
    return future;
}

QFuture<DurationResult> LibraryStore::loadDuration(const QString& path) {
    if (durationLoader_) return durationLoader_(path);
    return importWorker().run([path] { return probedDuration(path); });
}

foundation::MainTask LibraryStore::runImport(std::shared_ptr<QPromise<std::vector<Track>>> done) {
    // Files the loading library already names are no new tracks.
    if (loading_) {
        QFuture<void> loaded = loadDone_->future();
        co_await loaded;
    }
    // The walk and its file checks on the worker, against the names the
    // records hold now (copied: the records stay the GUI thread's).
    std::vector<std::string> names;
    names.reserve(tracks_.size());
    for (const Track& t : tracks_)
        names.push_back(t.audioFileName);
    const std::int64_t walkedRevision = tracksRevision_;
    QFuture<std::shared_ptr<Walked>> walking = importWorker().run(
        [audio = files().audioDirectory(), staging = files().stagingDirectory(),
         names = std::move(names)] { return walkForNewFiles(audio, staging, names); });
    const std::shared_ptr<Walked> walked = co_await walking;

    // The names the records hold, taken again whenever the list changed while
    // this run waited: two runs (start-up and Refresh) never make two records
    // for one file.
    std::unordered_set<std::string> known = std::move(walked->known);
    std::optional<std::int64_t> knownRevision = walkedRevision;
    auto refreshKnown = [&] {
        if (knownRevision == tracksRevision_) return;
        known.clear();
        for (const Track& t : tracks_)
            known.insert(t.audioFileName);
        knownRevision = tracksRevision_;
    };
    const double unixToReference =
        LibraryDate::fromDateTime(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
            .secondsSinceReferenceDate;

    // The records made are held back and land together at the end: one
    // change and one write for the run, however many files it found (a view
    // re-read the library once per record). The names they take count as
    // known meanwhile.
    std::vector<Track> made;
    std::unordered_set<std::string> taken;
    auto isKnown = [&](const std::string& rel) {
        refreshKnown();
        return known.contains(rel) || taken.contains(rel);
    };
    for (const FoundFile& file : walked->found) {
        const std::string& rel = file.rel;
        auto fail = [&](const std::string& why) {
            print("[LibraryStore] Failed to import " + rel + ": " + why);
        };
        if (isKnown(rel)) continue;
        if (!file.created) {
            fail(file.created.error());
            continue;
        }
        const LibraryDate createdAt = *file.created ? LibraryDate{**file.created + unixToReference}
                                                    : LibraryDate::fromDateTime(now());
        QFuture<DurationResult> measuring = loadDuration(file.url);
        const DurationResult duration = co_await measuring;
        if (!duration) {
            fail(duration.error());
            continue;
        }
        if (isKnown(rel)) continue;

        Track t;
        t.id = QUuid::createUuid();
        t.title = QFileInfo(file.url).completeBaseName().toStdString();
        t.audioFileName = rel;
        t.createdAt = createdAt;
        t.duration = *duration;
        t.rating = 0;
        taken.insert(rel);
        made.push_back(std::move(t));
    }
    // Another run or an edit may have filed one of these meanwhile.
    refreshKnown();
    std::erase_if(made, [&](const Track& t) { return known.contains(t.audioFileName); });
    if (!made.empty()) {
        auto newer = [](const Track& a, const Track& b) {
            return a.createdAt.secondsSinceReferenceDate > b.createdAt.secondsSinceReferenceDate;
        };
        // The whole list sorted stably with the new records in front; a
        // list already in order takes them by one merge from its end, in its
        // own room where it has it (inserting in front moved, or copied,
        // every record into a new list). The records are copied first only
        // if a write still holds them.
        auto& all = tracks_.edit();
        TracksChange change;
        if (std::is_sorted(all.begin(), all.end(), newer)) {
            std::vector<Track> incoming(made.rbegin(), made.rend());
            std::stable_sort(incoming.begin(), incoming.end(), newer);
            // Taken from the end, the later of the two goes last; on a tie
            // the new record goes first.
            std::size_t from = all.size(), next = incoming.size();
            all.resize(all.size() + incoming.size());
            for (std::size_t at = all.size(); next > 0;) {
                if (from > 0 && !newer(all[from - 1], incoming[next - 1])) {
                    all[--at] = std::move(all[--from]);
                } else {
                    all[--at] = std::move(incoming[--next]);
                    change.added.push_back(at);
                }
            }
            // The old records kept their order: the new ones are only put in.
            std::reverse(change.added.begin(), change.added.end());
            change.whole = false;
        } else {
            all.insert(all.begin(), made.rbegin(), made.rend());
            std::stable_sort(all.begin(), all.end(), newer);
        }
        tracksDidChange(std::move(change));
        saveNow();
        for (const Track& t : made)
            print("[LibraryStore] Imported: " + t.audioFileName);
        print("[LibraryStore] Imported " + std::to_string(made.size()) + " missing track(s)");
    }
    done->addResult(std::move(made));
    done->finish();
}

}  // namespace velkor::library
