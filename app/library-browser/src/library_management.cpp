// The Library tab's placement and removal of tracks, the file helpers the
// artist and album sheets share, and the callbacks of the move sheets.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>

#include <algorithm>
#include <set>

#include "velkor/foundation/app_log.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library_browser/library_folders.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"

namespace velkor::library_browser {

using library::Track;
using FilesDone = library::LibraryStore::FilesDone;
namespace applog = foundation::AppLog;

void removeFolderExcept(const QString& folder, const std::function<bool(const QString&)>& keep) {
    if (!QFileInfo(folder).isDir()) return;
    std::vector<QString> dirs;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir::cleanPath(it.next());
        const QFileInfo info = it.fileInfo();
        if (info.isDir() && !info.isSymLink())
            dirs.push_back(path);
        else if (!keep(path))
            QFile::remove(path);
    }
    // Deepest first; a folder still holding a kept file stays.
    std::sort(dirs.begin(), dirs.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& d : dirs) QDir().rmdir(d);
    QDir().rmdir(folder);
}

std::vector<Track> LibraryViewPresenter::tracksOf(const QString& artist,
                                                  const std::optional<QString>& album) const {
    std::vector<Track> out;
    if (!library_) return out;
    const std::string artistName = artist.toStdString();
    const std::optional<std::string> albumName =
        album ? std::optional(album->toStdString()) : std::nullopt;
    for (const Track& t : library_->tracks()) {
        if (!t.artist || !library::sameStoredName(*t.artist, artistName)) continue;
        if (albumName && (!t.album || !library::sameStoredName(*t.album, *albumName))) continue;
        out.push_back(t);
    }
    return out;
}

std::vector<QUuid> LibraryViewPresenter::idsOf(const std::vector<Track>& tracks) {
    std::vector<QUuid> ids;
    ids.reserve(tracks.size());
    for (const Track& t : tracks) ids.push_back(t.id);
    return ids;
}

void LibraryViewPresenter::removeFolderSparingTracks(const library::LibraryStore& store,
                                                     const QString& folder) {
    // A file the organise step could not move out, or one a refresh imported
    // from inside this folder, is still a track's audio: it stays.
    std::set<QString> audio;
    const QString base = store.fileStore().audioDirectory();
    // A name that does not hold the folder's own name cannot lie in it.
    const std::string last = QFileInfo(folder).fileName().toStdString();
    for (const Track& t : store.tracks())
        if (t.audioFileName.find(last) != std::string::npos)
            audio.insert(QDir::cleanPath(base + "/" + QString::fromStdString(t.audioFileName)));
    removeFolderExcept(folder, [&](const QString& path) { return audio.count(path) > 0; });
}

bool LibraryViewPresenter::reportFileWork(const FilesDone& done, const char* verb) {
    const std::string count = std::to_string(done.files) + " of " + std::to_string(done.asked) +
                              " file(s) " + verb;
    if (done.cancelled) applog::info("Cancelled: " + count);
    if (done.failed > 0)
        applog::error(std::to_string(done.failed) + " file(s) could not be " + verb + "; " + count);
    return !done.cancelled;
}

// ---- the presentations' callbacks ----

}  // namespace velkor::library_browser
