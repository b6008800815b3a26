// The library's file organisation: each track's file in
// Audio/<artist>/<album>/<cleaned title>.<extension>.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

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

}  // namespace

QString LibraryStore::getTrackPath(const Track& track) const {
    const QString audio = files().audioDirectory();
    const QString artist =
        track.artist ? QString::fromStdString(*track.artist) : QStringLiteral("Unknown Artist");
    const QString album =
        track.album ? QString::fromStdString(*track.album) : QStringLiteral("Singles");
    const QString extension =
        QFileInfo(audio + "/" + QString::fromStdString(track.audioFileName)).suffix();
    return audio + "/" + artist + "/" + album + "/" +
           QString::fromStdString(cleanTrackTitle(track.title)) + "." + extension;
}

QString LibraryStore::uniqueTrackPath(const Track& track) const {
    const QString place = QDir::cleanPath(getTrackPath(track));
    const QString current =
        QDir::cleanPath(files().audioDirectory() + "/" + QString::fromStdString(track.audioFileName));
    if (!nameTaken(place) || place == current) return place;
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

void LibraryStore::organizeTrack(const Track& track) {
    namespace fs = std::filesystem;
    const QString audio = QDir::cleanPath(files().audioDirectory());
    // A name that is empty, absolute or climbs out of the audio folder names
    // no file of the library: that file is not the library's to move.
    const QString name = QString::fromStdString(track.audioFileName);
    const QString current = QDir::cleanPath(audio + "/" + name);
    if (name.isEmpty() || QDir::isAbsolutePath(name) || !current.startsWith(audio + "/")) return;
    // An artist or album made of "." or ".." segments names no folder of its own.
    if (holdsDotSegment(track.artist) || holdsDotSegment(track.album)) return;
    const QString target = uniqueTrackPath(track);
    if (!target.startsWith(audio + "/")) return;

    const QString folder = QFileInfo(target).path();
    std::error_code ec;
    fs::create_directories(fs::path(QFile::encodeName(folder).toStdString()), ec);
    if (ec) {
        print("[LibraryStore] Failed to create directory: " + folder.toStdString() + ": " +
              ec.message());
        return;
    }
    if (current == target) return;
    if (!QFileInfo::exists(current)) return;
    if (auto failure = moveFileWithoutReplacing(current, target)) {
        print("[LibraryStore] Failed to move file: " + *failure);
        return;
    }
    Track moved = track;
    moved.audioFileName = target.mid(audio.size() + 1).toStdString();
    updateTrack(moved);
    print("[LibraryStore] Organized: " + track.title + " -> " + moved.audioFileName);
}

void LibraryStore::organizeAllTracks() {
    print("[LibraryStore] Organizing all tracks into folder structure...");
    const std::vector<Track> snapshot = tracks_;
    // Each moved file's record is saved as it moves, but the change is
    // announced and the modified dates written once, at the end: per file
    // that was every view reading the whole library again and the dates file
    // rewritten whole (5,000 moves held the interface for about two minutes).
    batchingUpdates_ = true;
    for (const Track& t : snapshot)
        organizeTrack(t);
    batchingUpdates_ = false;
    if (batchedUpdates_) {
        batchedUpdates_ = false;
        emit tracksChanged();
        emit trackModifiedDatesChanged();
        saveTrackModifiedDates();
    }
    print("[LibraryStore] Organization complete!");
}

}  // namespace velkor::library
