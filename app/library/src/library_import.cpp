// The library's import of audio files found in its folder and the removal of
// records whose files are gone.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "file_times.hpp"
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

// One thread that measures one file at a time: the GUI thread never waits on
// a decoder, and a large import never floods the machine.
class DurationWorker {
  public:
    DurationWorker() {
        thread_.setObjectName("velkor-durations");
        context_->moveToThread(&thread_);
        thread_.start();
    }
    ~DurationWorker() {
        thread_.quit();
        thread_.wait();
        // Requests still queued go with it; their futures end cancelled.
        delete context_;
    }
    DurationWorker(const DurationWorker&) = delete;
    DurationWorker& operator=(const DurationWorker&) = delete;

    QFuture<DurationResult> load(const QString& path) {
        auto promise = std::make_shared<QPromise<DurationResult>>();
        promise->start();
        QFuture<DurationResult> future = promise->future();
        QMetaObject::invokeMethod(
            context_,
            [promise, path] {
                promise->addResult(probedDuration(path));
                promise->finish();
            },
            Qt::QueuedConnection);
        return future;
    }

  private:
    QThread thread_;
    QObject* context_ = new QObject;
};

void LibraryStore::cleanupMissingFiles() {
    // Over the whole library, once it has landed.
    if (loading_) {
        deferredSaves_.cleanup = true;
        return;
    }
    dropRecordsOfMissingFiles(nullptr, nullptr);
}

void LibraryStore::dropRecordsOfMissingFiles(const std::unordered_set<QUuid, QUuidHasher>* held,
                                             const std::unordered_set<std::string>* missing) {
    const QString audio = files().audioDirectory();
    const size_t before = tracks_.size();
    auto& probe = FileExistenceProbe::shared();
    std::erase_if(tracks_.edit(), [&](const Track& t) {
        if (missing && !held->contains(t.id)) return missing->contains(t.audioFileName);
        return !probe.exists(audio + "/" + QString::fromStdString(t.audioFileName));
    });
    if (tracks_.size() == before) return;
    tracksDidChange();
    saveNow();
    print("[LibraryStore] Removed " + std::to_string(before - tracks_.size()) +
          " track(s) with missing audio files");
}

QStringList LibraryStore::collectAudioURLs() const {
    return collectAudioFiles(files().audioDirectory(), files().stagingDirectory());
}

QFuture<std::vector<Track>> LibraryStore::importMissingFiles() {
    return performImport(collectAudioURLs());
}

QFuture<std::vector<Track>> LibraryStore::performImport(const QStringList& urls) {
    auto done = std::make_shared<QPromise<std::vector<Track>>>();
    done->start();
    QFuture<std::vector<Track>> future = done->future();
    runImport(urls, std::move(done));
    return future;
}

QFuture<DurationResult> LibraryStore::loadDuration(const QString& path) {
    if (durationLoader_) return durationLoader_(path);
    if (!durationWorker_) durationWorker_ = std::make_shared<DurationWorker>();
    return durationWorker_->load(path);
}

foundation::MainTask LibraryStore::runImport(QStringList urls,
                                             std::shared_ptr<QPromise<std::vector<Track>>> done) {
    // Files the loading library already names are no new tracks.
    if (loading_) {
        QFuture<void> loaded = loadDone_->future();
        co_await loaded;
    }
    const QString audio = QDir::cleanPath(files().audioDirectory());
    // The names the records hold, taken again whenever the list changed while
    // this run waited: two runs (start-up and Refresh) never make two records
    // for one file.
    std::unordered_set<std::string> known;
    std::optional<std::int64_t> knownRevision;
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
    for (const QString& url : urls) {
        const std::string rel = relativeAudioPath(audio, url);
        auto fail = [&](const std::string& why) {
            print("[LibraryStore] Failed to import " + rel + ": " + why);
        };
        if (isKnown(rel)) continue;
        auto created = fileCreationSeconds(url);
        if (!created) {
            fail(created.error());
            continue;
        }
        const LibraryDate createdAt = *created ? LibraryDate{**created + unixToReference}
                                               : LibraryDate::fromDateTime(now());
        QFuture<DurationResult> measuring = loadDuration(url);
        const DurationResult duration = co_await measuring;
        if (!duration) {
            fail(duration.error());
            continue;
        }
        if (isKnown(rel)) continue;

        Track t;
        t.id = QUuid::createUuid();
        t.title = QFileInfo(url).completeBaseName().toStdString();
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
        auto& all = tracks_.edit();
        all.insert(all.begin(), made.rbegin(), made.rend());
        std::stable_sort(all.begin(), all.end(), [](const Track& a, const Track& b) {
            return a.createdAt.secondsSinceReferenceDate > b.createdAt.secondsSinceReferenceDate;
        });
        tracksDidChange();
        saveNow();
        for (const Track& t : made)
            print("[LibraryStore] Imported: " + t.audioFileName);
        print("[LibraryStore] Imported " + std::to_string(made.size()) + " missing track(s)");
    }
    done->addResult(std::move(made));
    done->finish();
}

}  // namespace velkor::library
