// The Library tab's audio import (open panel and drop), the back end's
// description of new tracks, and the export of tracks through the back end.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/whole_number.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library_browser/library_transfer.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"

namespace velkor::library_browser {

using foundation::AppLog::error;
using foundation::AppLog::info;
using library::dialogs::ExportFormat;
using library::LibraryStore;
using library::Track;

namespace {

// A missing text and an empty one both count as not filled in, for the record and for the answer
// alike.
bool emptyOrNone(const std::optional<std::string>& s) {
    return !s || s->empty();
}

}  // namespace

// ---- plain pieces ----

bool copyIntoAudioFolder(const QString& source, const QString& audioFolder) {
    // Only the last part of the path is kept, so "a/take.wav" and "b/take.wav" share one
    // destination in the audio folder.
    const QString name = QFileInfo(source).fileName();
    const QString destination = audioFolder + "/" + name;
    // A taken name: the file there is the one imported.
    if (QFileInfo::exists(destination)) return true;
    // Copying through an object, not the static function, keeps the reason for a failure readable
    // in errorString().
    QFile from(source);
    if (from.copy(destination)) return true;
    error("Failed to copy '" + name.toStdString() +
          "' to the library: " + from.errorString().toStdString());
    return false;
}

bool copyIntoAudioFolder(const QString& source, const library::FileStore& files) {
    // Held until the return, so the whole copy falls inside the store's audio write; the overload
    // called below takes no hold of its own.
    const library::FileStore::CarriedWrite held = files.holdAudioWrite();
    return copyIntoAudioFolder(source, files.audioDirectory());
}

// Fills gaps: a tempo, key, caption or lyrics already on the track win over what was heard. The
// result says whether anything was written, so that the caller can skip the library update.
bool fillFromUnderstanding(Track& t, const backend::BackendViewModel::MusicUnderstanding& heard) {
    bool set = false;
    if (!t.bpm && heard.bpm) {
        t.bpm = heard.bpm;
        set = true;
    }
    if (emptyOrNone(t.key) && !emptyOrNone(heard.key)) {
        t.key = heard.key;
        set = true;
    }
    if (t.caption.empty() && !heard.caption.empty()) {
        t.caption = heard.caption;
        set = true;
    }
    if (emptyOrNone(t.lyrics) && !heard.lyrics.empty()) {
        t.lyrics = heard.lyrics;
        set = true;
    }
    // The language goes into the extended metadata, and only for a track without a genre.
    if (emptyOrNone(t.genre) && !emptyOrNone(heard.language)) {
        if (!t.extendedMetadata) t.extendedMetadata.emplace();
        (*t.extendedMetadata)["language"] = *heard.language;
        set = true;
    }
    // Unlike the fields above, a heard time signature replaces the one already stored.
    if (!emptyOrNone(heard.timeSignature)) {
        // The map is optional too and must exist before it is written through.
        if (!t.extendedMetadata) t.extendedMetadata.emplace();
        (*t.extendedMetadata)["time_signature"] = *heard.timeSignature;
        set = true;
    }
    return set;
}

ExportError ExportError::sourceMissing(const Track& track) {
    return {1, "Audio file not found for '" + QString::fromStdString(track.title) +
                   "'. The source file may have been moved or deleted."};
}

ExportError ExportError::outputMissing(const QString& path) {
    return {2, "Export completed but file not found at '" + path + "'."};
}

// Serves both as the file extension and as the format sent to the back end, so a change here
// alters both.
QString exportFormatValue(ExportFormat format) {
    const std::string_view raw = library::dialogs::exporting::rawValue(format);
    return QString::fromUtf8(raw.data(), qsizetype(raw.size())).toLower();
}

// A slash in a title would be read as a folder separator: "Intro/Outro" with the format value
// "wav" becomes "Intro-Outro.wav".
QString exportFileName(const Track& track, ExportFormat format) {
    return QString::fromStdString(track.title).replace('/', '-') + "." + exportFormatValue(format);
}

// 192 becomes "192k"; without a chosen rate the job carries none.
std::optional<std::string> exportBitrate(const std::optional<int>& kbps) {
    if (!kbps) return std::nullopt;
    return std::to_string(*kbps) + "k";
}

// The title is present even when empty; the other entries appear only when the track has them.
std::map<std::string, std::string> exportMetadata(const Track& t) {
    std::map<std::string, std::string> m{{"title", t.title}};
    if (t.artist) m["artist"] = *t.artist;
    if (t.album) m["album"] = *t.album;
    if (t.genre) m["genre"] = *t.genre;
    // A tempo that is not finite has no whole form: left out.
    if (t.bpm && std::isfinite(*t.bpm)) m["bpm"] = std::to_string(foundation::wholePart(*t.bpm));
    if (t.isrc) m["isrc"] = *t.isrc;
    return m;
}

// ---- the tasks ----

namespace {

using Presenter = LibraryViewPresenter;
using foundation::MainTask;

// One listen: the answer fills the library's record of that id as it is
// when the answer comes (edits made meanwhile stay), unless it is gone.
MainTask describeTrack(QPointer<LibraryStore> library, QPointer<backend::BackendViewModel> backend,
                       Track track) {
    if (!library || !backend) co_return;
    const std::string path =
        (library->fileStore().audioDirectory() + "/" + QString::fromStdString(track.audioFileName)).toStdString();
    auto listening = backend->understandMusic(path);
    const auto heard = co_await listening;
    if (!heard) {
        info("Auto-metadata extraction failed for " + track.title + ": " +
             heard.error().description());
        co_return;
    }
    // The library can go while the answer is awaited; the weak pointer is null then, so it is
    // tested again.
    if (!library) co_return;
    for (const Track& current : library->tracks()) {
        if (current.id != track.id) continue;
        // The fill works on a copy, and the loop ends right after the update, so it does not go on
        // walking a list that has just been changed.
        Track filled = current;
        if (fillFromUnderstanding(filled, *heard)) library->updateTrack(filled);
        co_return;
    }
}

void describeTracks(QPointer<LibraryStore> library, QPointer<backend::BackendViewModel> backend,
                    const std::vector<Track>& tracks) {
    // Without a connected back end the tracks stay as imported; nothing is kept for a later try.
    if (!library || !backend || !backend->isConnected()) return;
    // All at once: each waits on its own answer.
    for (const Track& t : tracks)
        describeTrack(library, backend, t);
}

// The scan after the copies: every untracked audio file of the folder, the
// notice, then the new tracks described.
MainTask folderImport(QPointer<LibraryStore> library, QPointer<backend::BackendViewModel> backend,
                      QPointer<foundation::ToastManager> toasts, std::int64_t counted,
                      QString word) {
    if (!library) co_return;
    auto importing = library->importMissingFiles();
    const std::vector<Track> added = co_await importing;
    // The tab's own manager may have gone during the scan; the shared one then shows the notice.
    foundation::ToastManager& notices = toasts ? *toasts : foundation::ToastManager::shared();
    // The number is that of the files taken in by the caller, not of the tracks added: a file
    // whose name was already in the folder counts but may add no track.
    notices.show("Imported " + QString::number(counted) + word, foundation::ToastStyle::Success,
                 3);
    if (!added.empty()) describeTracks(library, backend, added);
}

// A drop's copies on a worker of the global pool, counted there; the count
// is read here once they have all ended.
MainTask dropImport(QPointer<LibraryStore> library, QPointer<backend::BackendViewModel> backend,
                    QPointer<foundation::ToastManager> toasts, QList<QUrl> urls,
                    const library::FileStore& files) {
    // Shared ownership keeps the counter alive for the worker even if this coroutine's frame ends
    // first.
    auto counter = std::make_shared<SendableCounter>();
    // The store lives as long as the program's library, past this run.
    QFuture<void> copying = QtConcurrent::run([urls, files = &files, counter] {
        for (const QUrl& url : urls) {
            if (!url.isLocalFile()) continue;
            const QFileInfo file(url.toLocalFile());
            // Folders are not searched. The suffix is the text after the last dot, so "take.2.wav"
            // is tested as "wav".
            if (file.isDir() || !Presenter::dropAccepts(file.suffix())) continue;
            if (copyIntoAudioFolder(file.filePath(), *files)) counter->increment();
        }
    });
    co_await copying;
    const std::int64_t counted = counter->value();
    // When no file was taken in there is neither a scan nor a notice.
    if (counted < 1) co_return;
    folderImport(library, backend, toasts, counted, " file(s)");
}

// An unset failure means success. Both members can be filled at once, when some files were written
// before the run stopped.
struct ExportOutcome {
    std::vector<QString> written;
    std::optional<QString> failure;
};

// The tracks one after another; the first failure ends the run, files
// already written stay.
MainTask exportRun(QPointer<ExportSheetsPresenter> sheets, QPointer<LibraryStore> library,
                   QPointer<backend::BackendViewModel> backend, library::dialogs::ExportRequest request) {
    ExportOutcome out;
    const std::optional<std::string> bitrate = exportBitrate(request.bitrateKbps);
    const QString folder = request.destination.value_or(QDir::homePath() + "/Music");
    if (!QFileInfo::exists(folder)) {
        // The error code form does not throw on a failed creation; the message ends the loop below
        // at its first test and still reaches the alert.
        std::error_code ec;
        std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), ec);
        if (ec) out.failure = QString::fromStdString(ec.message());
    }
    for (const Track& t : request.tracks) {
        if (out.failure) break;
        // Looked up anew for each track, since the library can go while the previous conversion is
        // awaited.
        const library::FileStore& files =
            library ? library->fileStore() : library::FileStore::shared();
        if (!t.audioFileExists(files)) {
            out.failure = ExportError::sourceMissing(t).description;
            break;
        }
        backend::ExportTrackRequest job;
        job.filePath = (files.audioDirectory() + "/" + QString::fromStdString(t.audioFileName)).toStdString();
        job.outputPath = (folder + "/" + exportFileName(t, request.format)).toStdString();
        job.format = exportFormatValue(request.format).toStdString();
        job.bitrate = bitrate;
        job.metadata = exportMetadata(t);
        // Tested for each track for the same reason: the back end can go between two conversions.
        if (!backend) {
            out.failure = QString::fromStdString(backend::RPCClientError::notRunning().description());
            break;
        }
        auto converting = backend->exportTrack(job);
        const auto answer = co_await converting;
        if (!answer) {
            out.failure = QString::fromStdString(answer.error().description());
            break;
        }
        const QString path = QString::fromStdString(*answer);
        // A reported path is not enough: without a file there, the track counts as failed and the
        // run stops.
        if (!QFileInfo::exists(path)) {
            out.failure = ExportError::outputMissing(path).description;
            break;
        }
        out.written.push_back(path);
        info("Exported: " + t.title + " -> " + path.toStdString());
    }
    // The files are written whether or not the sheets still exist; only the alert is skipped when
    // they are gone.
    if (sheets) {
        // The text is set before the alert is shown, so it cannot open with the message of an
        // earlier run.
        sheets->setExportAlertMessage(
            out.failure ? "Export failed: " + *out.failure
                        : "Successfully exported " + QString::number(out.written.size()) +
                              " track(s) to " + request.destination.value_or("~/Music"));
        sheets->setShowExportAlert(true);
        sheets->setShowExportSheet(false);
    }
    if (out.failure) error("Export error: " + out.failure->toStdString());
}

}  // namespace

// ---- the presenter's operations ----

QStringList LibraryViewPresenter::importNameFilters() {
    // Gathers the patterns of the audio types known to the system's MIME database. Several types
    // can share a pattern, so duplicates are removed, and sorting gives the combined first filter
    // a steady order.
    QStringList globs;
    for (const QMimeType& type : QMimeDatabase().allMimeTypes())
        if (type.name().startsWith(QLatin1String("audio/"))) globs << type.globPatterns();
    globs.sort();
    globs.removeDuplicates();
    return {"Audio (" + globs.join(' ') + ")", "WAV (*.wav)", "MP3 (*.mp3)", "FLAC (*.flac)"};
}

// Takes the extension without its dot and in either case, so "WAV" passes. It is also called from
// the worker of a drop, and the static list is only read after its thread-safe first use.
bool LibraryViewPresenter::dropAccepts(const QString& extension) {
    static const QStringList accepted{"wav", "mp3", "flac", "m4a", "aac", "aif", "aiff"};
    return accepted.contains(extension.toLower());
}

void LibraryViewPresenter::importAudioFiles() {
    if (!library_) return;
    dialogs_.importChooser()->askFiles(
        "Choose audio files to import to your library", importNameFilters(), "Import",
        [tab = QPointer(this)](const QStringList& chosen) {
            // The chooser can outlast the tab or the library, so both are tested when the answer
            // comes; an empty choice does nothing.
            if (!tab || chosen.isEmpty() || !tab->library_) return;
            // The copies run here, before anything else; a failed one is not counted.
            std::int64_t counted = 0;
            for (const QString& file : chosen)
                if (copyIntoAudioFolder(file, tab->library_->fileStore())) ++counted;
            if (counted < 1) return;
            folderImport(tab->library_, tab->backend_, tab->toasts_, counted, " track(s)");
        });
}

void LibraryViewPresenter::handleFileDrop(const QList<QUrl>& urls) {
    if (!library_) return;
    dropImport(library_, backend_, toasts_, urls, library_->fileStore());
}

void LibraryViewPresenter::extractMetadataForTracks(const std::vector<Track>& tracks) {
    describeTracks(library_, backend_, tracks);
}

void ExportSheetsPresenter::runExport(const library::dialogs::ExportRequest& request) {
    // The request is copied into the coroutine, so the caller's reference need only last for this
    // call. The sheets are held weakly there and may go during the run.
    exportRun(this, tab_.library_, tab_.backend_, request);
}

}  // namespace velkor::library_browser
