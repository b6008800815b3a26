// The library's file organisation: each track's file in
// Audio/<artist>/<album>/<cleaned title>.<extension>.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <unordered_set>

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
    return createFolderInsideAudio(files().audioDirectory() + u'/' + name +
                                   QStringLiteral("/Singles"));
}

LibraryStore::FolderCreated LibraryStore::createAlbum(const QString& artist, const QString& album) {
    return createFolderInsideAudio(files().audioDirectory() + u'/' + artist + u'/' + album);
}

LibraryStore::FolderCreated LibraryStore::createFolderInsideAudio(const QString& folder) const {
    namespace fs = std::filesystem;
    FolderCreated out;
    const QString audio = QDir::cleanPath(files().audioDirectory());
    out.folder = QDir::cleanPath(folder);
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

std::optional<std::string> LibraryStore::placeFile(const Track& track) {
    namespace fs = std::filesystem;
    const QString audio = QDir::cleanPath(files().audioDirectory());
    // A name that is empty, absolute or climbs out of the audio folder names
    // no file of the library: that file is not the library's to move.
    const QString name = QString::fromStdString(track.audioFileName);
    const QString current = QDir::cleanPath(audio + "/" + name);
    if (name.isEmpty() || QDir::isAbsolutePath(name) || !current.startsWith(audio + "/"))
        return std::nullopt;
    // An artist or album made of "." or ".." segments names no folder of its own.
    if (holdsDotSegment(track.artist) || holdsDotSegment(track.album)) return std::nullopt;
    const QString target = uniqueTrackPath(track);
    if (!target.startsWith(audio + "/")) return std::nullopt;

    const QString folder = QFileInfo(target).path();
    std::error_code ec;
    fs::create_directories(fs::path(QFile::encodeName(folder).toStdString()), ec);
    if (ec) {
        print("[LibraryStore] Failed to create directory: " + folder.toStdString() + ": " +
              ec.message());
        return std::nullopt;
    }
    if (current == target) return std::nullopt;
    if (!QFileInfo::exists(current)) return std::nullopt;
    if (auto failure = moveFileWithoutReplacing(current, target)) {
        print("[LibraryStore] Failed to move file: " + *failure);
        return std::nullopt;
    }
    std::string moved = target.mid(audio.size() + 1).toStdString();
    print("[LibraryStore] Organized: " + track.title + " -> " + moved);
    return moved;
}

void LibraryStore::organizeTrack(const Track& track) {
    if (auto name = placeFile(track)) {
        Track moved = track;
        moved.audioFileName = std::move(*name);
        updateTrack(moved);
    }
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

LibraryStore::Moved LibraryStore::moveTracks(const std::vector<QUuid>& ids,
                                             const std::optional<std::string>& artist,
                                             const std::optional<std::string>& album) {
    Moved result;
    const std::vector<std::size_t> positions = positionsOf(ids);
    for (std::size_t i : positions) {
        Track& t = tracks_.edit()[i];
        t.artist = artist;
        t.album = album;
        if (auto name = placeFile(t)) {
            t.audioFileName = std::move(*name);
            ++result.files;
        }
    }
    result.tracks = positions.size();
    finishBatch(positions, true);
    return result;
}

std::optional<std::vector<std::size_t>> LibraryStore::renameFolderWithRecords(
    const QString& folder, const QString& target) {
    const QString audio = QDir::cleanPath(files().audioDirectory());
    const auto inside = [](const QString& path, const QString& base) {
        return path.startsWith(base + "/");
    };
    if (!inside(folder, audio) || !inside(target, audio) || inside(target, folder) ||
        inside(folder, target))
        return std::nullopt;
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink() || nameTaken(target)) return std::nullopt;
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
            return std::nullopt;
    }
    if (!QDir().mkpath(QFileInfo(target).path()) || !QDir().rename(folder, target))
        return std::nullopt;
    std::vector<std::size_t> moved;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        const QString name = QString::fromStdString(tracks_[i].audioFileName);
        if (name.isEmpty() || QDir::isAbsolutePath(name)) continue;
        const QString path = QDir::cleanPath(audio + "/" + name);
        if (!inside(path, folder)) continue;
        tracks_.edit()[i].audioFileName =
            (target + path.mid(folder.size())).mid(audio.size() + 1).toStdString();
        moved.push_back(i);
    }
    return moved;
}

LibraryStore::Moved LibraryStore::renameWhere(const std::function<bool(const Track&)>& isOf,
                                              const std::function<void(Track&)>& rename,
                                              const std::optional<QString>& folder,
                                              const std::optional<QString>& target) {
    Moved result;
    std::vector<char> touched(tracks_.size(), 0);
    std::vector<std::size_t> of;
    for (std::size_t i = 0; i < tracks_.size(); ++i)
        if (isOf(tracks_[i])) of.push_back(i);
    // One rename of the folder moves every file it holds; the new folder is
    // never made by the moves first (renaming onto it then always failed).
    if (folder && target)
        if (auto repointed = renameFolderWithRecords(*folder, *target)) {
            result.folderRenamed = true;
            result.files += repointed->size();
            for (std::size_t i : *repointed)
                touched[i] = 1;
        }
    for (std::size_t i : of) {
        Track& t = tracks_.edit()[i];
        rename(t);
        touched[i] = 1;
        if (auto name = placeFile(t)) {
            t.audioFileName = std::move(*name);
            ++result.files;
        }
    }
    result.tracks = of.size();
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < touched.size(); ++i)
        if (touched[i]) changed.push_back(i);
    finishBatch(changed, true);
    return result;
}

LibraryStore::Moved LibraryStore::renameArtist(const std::string& from, const std::string& to) {
    const QString oldName = QString::fromStdString(from);
    const QString audio = files().audioDirectory();
    return renameWhere(
        [&](const Track& t) {
            return t.artist && sameName(QString::fromStdString(*t.artist), oldName);
        },
        [&](Track& t) { t.artist = to; }, childFolder(audio, oldName),
        childFolder(audio, QString::fromStdString(to)));
}

LibraryStore::Moved LibraryStore::renameAlbum(const std::string& artist, const std::string& from,
                                              const std::string& to) {
    const QString artistName = QString::fromStdString(artist);
    const QString oldName = QString::fromStdString(from);
    const auto artistFolder = childFolder(files().audioDirectory(), artistName);
    return renameWhere(
        [&](const Track& t) {
            return t.artist && t.album && sameName(QString::fromStdString(*t.artist), artistName) &&
                   sameName(QString::fromStdString(*t.album), oldName);
        },
        [&](Track& t) { t.album = to; },
        artistFolder ? childFolder(*artistFolder, oldName) : std::nullopt,
        artistFolder ? childFolder(*artistFolder, QString::fromStdString(to)) : std::nullopt);
}

void LibraryStore::organizeAllTracks() {
    print("[LibraryStore] Organizing all tracks into folder structure...");
    const std::vector<Track> snapshot = *tracks_;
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
