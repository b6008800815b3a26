#include "velkor/library/file_store.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include "velkor/foundation/file_write.hpp"
#include "velkor/foundation/id_text.hpp"

namespace velkor::library {

namespace {
void print_stdout(const std::string& line) {
    std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

namespace fs = std::filesystem;

fs::path fs_path(const QString& p) {
    return fs::path(p.toStdString());
}

[[noreturn]] void throw_fs(const std::string& what, const std::error_code& ec) {
    throw FileStoreError("POSIX", ec.value(), what + ": " + ec.message());
}

// Whether anything stands at `p`, a dangling link included.
bool entry_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// What a relocation has done so far, undone in reverse when a later step
// fails, so the old folder stays whole and in force.
struct RelocationUndo {
    std::vector<std::pair<fs::path, fs::path>> moved;   // entry renamed from, to
    std::vector<fs::path> copiedTrees;                  // trees copied across file systems
    std::vector<std::pair<fs::path, fs::path>> asides;  // destination file, where it was set aside
    std::vector<fs::path> copied;                       // files written into the destination
    // Sources of the copied trees: removed only once the new folder is in
    // force, so a failure until then leaves every one of them whole.
    std::vector<fs::path> copiedFrom;

    // A rename, or across file systems a copy of the whole tree (a failed
    // copy removes what it made).
    void move(const fs::path& from, const fs::path& to) {
        std::error_code ec;
        fs::rename(from, to, ec);
        if (!ec) {
            moved.emplace_back(from, to);
            return;
        }
        if (ec != std::errc::cross_device_link)
            throw_fs("Could not move " + from.string() + " to " + to.string(), ec);
        ec.clear();
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove_all(to, ignored);
            throw_fs("Could not copy " + from.string() + " to " + to.string(), ec);
        }
        copiedTrees.push_back(to);
        copiedFrom.push_back(from);
    }

    // Best effort: what cannot go back is named in a line and left where it is.
    void rollBack(const std::function<void(const std::string&)>& print) {
        std::error_code ec;
        for (auto it = copied.rbegin(); it != copied.rend(); ++it)
            fs::remove(*it, ec);
        for (auto it = asides.rbegin(); it != asides.rend(); ++it) {
            fs::rename(it->second, it->first, ec);
            if (ec)
                print("[FileStore] Could not put back " + it->first.string() + ": " + ec.message());
        }
        for (auto it = copiedTrees.rbegin(); it != copiedTrees.rend(); ++it) {
            fs::remove_all(*it, ec);
            if (ec) print("[FileStore] Could not remove the copy " + it->string() + ": " + ec.message());
        }
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
            fs::rename(it->second, it->first, ec);
            if (ec)
                print("[FileStore] Could not move back " + it->first.string() + ": " + ec.message());
        }
    }
};

// Every entry under a folder by relative path, a file with its size and
// modification time: what a move has seen of it, so that what appears or
// changes later is known.
struct Stamp {
    bool folder = false;
    std::uintmax_t size = 0;
    fs::file_time_type time{};
    bool operator==(const Stamp&) const = default;
};
using Stamps = std::map<fs::path, Stamp>;

Stamps stamps_under(const fs::path& root) {
    Stamps out;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(root, ec))) return out;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        if (ec) break;
        Stamp stamp;
        stamp.folder = fs::is_directory(st);
        if (fs::is_regular_file(st)) {
            std::error_code sec;
            stamp.size = it->file_size(sec);
            stamp.time = it->last_write_time(sec);
        }
        out[it->path().lexically_relative(root)] = stamp;
    }
    // An unlisted file would be lost with the old folder.
    if (ec) throw_fs("Could not list " + root.string(), ec);
    return out;
}

// After the audio folder has gone over, brings over what was written into the
// old one since it was first seen (`seen`): new files and folders, and files
// changed since their copy. Entries left behind for a same-named destination
// entry stay. Folders it empties go (a write made after the folder was renamed
// away had made it again).
void carry_audio_written_since(const fs::path& from, const fs::path& to, const Stamps& seen,
                               const std::vector<fs::path>& leftBehind, RelocationUndo& undo) {
    std::vector<fs::path> emptied;
    for (const auto& [rel, stamp] : stamps_under(from)) {
        if (auto it = seen.find(rel); it != seen.end() && (stamp.folder || it->second == stamp))
            continue;
        if (std::find(leftBehind.begin(), leftBehind.end(), *rel.begin()) != leftBehind.end())
            continue;
        const fs::path source = from / rel;
        const fs::path target = to / rel;
        std::error_code ec;
        fs::create_directories(stamp.folder ? target : target.parent_path(), ec);
        if (ec) throw_fs("Could not create " + target.parent_path().string(), ec);
        if (stamp.folder) {
            emptied.push_back(source);
            continue;
        }
        // A stale copy of this move's own gives way.
        if (entry_exists(target)) {
            fs::remove(target, ec);
            if (ec) throw_fs("Could not replace " + target.string(), ec);
        }
        fs::rename(source, target, ec);
        if (!ec) {
            undo.moved.emplace_back(source, target);
            emptied.push_back(source.parent_path());
            continue;
        }
        if (ec != std::errc::cross_device_link)
            throw_fs("Could not move " + source.string() + " to " + target.string(), ec);
        ec.clear();
        fs::copy(source, target, fs::copy_options::copy_symlinks, ec);
        if (ec) throw_fs("Could not copy " + source.string() + " to " + target.string(), ec);
        undo.copied.push_back(target);
        undo.copiedFrom.push_back(source);
    }
    // Deepest first; a folder with anything left in it stays.
    std::sort(emptied.begin(), emptied.end());
    emptied.erase(std::unique(emptied.begin(), emptied.end()), emptied.end());
    for (auto it = emptied.rbegin(); it != emptied.rend(); ++it)
        for (fs::path dir = *it; dir != from.parent_path(); dir = dir.parent_path()) {
            std::error_code ignored;
            if (!fs::remove(dir, ignored)) break;
        }
}

}  // namespace

// A move's hold on one gate: new writes wait from here, and the hold begins
// once those under way have ended; let go when it goes.
class FileStore::Carrying {
  public:
    explicit Carrying(WriteGate& gate) : gate_(gate) {
        std::unique_lock g(gate_.lock);
        gate_.carrying = true;
        gate_.changed.wait(g, [this] { return gate_.writes == 0; });
    }
    ~Carrying() {
        {
            std::lock_guard g(gate_.lock);
            gate_.carrying = false;
        }
        gate_.changed.notify_all();
    }
    Carrying(const Carrying&) = delete;
    Carrying& operator=(const Carrying&) = delete;

  private:
    WriteGate& gate_;
};

FileStore::CarriedWrite FileStore::WriteGate::enter() {
    std::unique_lock g(lock);
    if (carrying) {
        ++waiting;
        changed.wait(g, [this] { return !carrying; });
        --waiting;
    }
    ++writes;
    return CarriedWrite(this);
}

int FileStore::WriteGate::waitingNow() {
    std::lock_guard g(lock);
    return waiting;
}

FileStore::CarriedWrite::~CarriedWrite() {
    if (!gate_) return;
    {
        std::lock_guard g(gate_->lock);
        --gate_->writes;
    }
    gate_->changed.notify_all();
}

FileStore::CarriedWrite FileStore::holdCarriedWrite() const {
    return filesGate_.enter();
}

FileStore::CarriedWrite FileStore::holdCarriedFolderWrite() const {
    return foldersGate_.enter();
}

FileStore::CarriedWrite FileStore::holdAudioWrite() const {
    return audioGate_.enter();
}

QString FileStore::fileIntoFolderInForce(const QString& toldFolder, const QString& folderInForce,
                                         const QString& written, int aboveTold) const {
    const QString told = QDir::cleanPath(toldFolder);
    const QString folder = QDir::cleanPath(folderInForce);
    const QString path = QDir::cleanPath(written);
    if (folder == told || !path.startsWith(told + u'/')) return written;
    const QString target = folder + path.mid(told.size());
    const QFileInfo at(path);
    if (!at.exists() && !at.isSymLink()) return QFileInfo::exists(target) ? target : written;
    // What is at the told place was written last: a copy the move took may be partial.
    QDir().mkpath(QFileInfo(target).path());
    QFile::remove(target);
    if (!QFile::rename(path, target)) {
        print("[FileStore] Could not move " + path.toStdString() + " to " + target.toStdString());
        return written;
    }
    // The folders the writer made again in the old library go once empty.
    QDir dir = at.dir();
    const QString below = QDir(told).relativeFilePath(at.path());
    const int depth = below == u"." ? 0 : int(below.count(u'/')) + 1;
    for (int up = depth + 1 + aboveTold; up > 0; --up) {
        const QString name = dir.dirName();
        if (!dir.cdUp() || !dir.rmdir(name)) break;
    }
    return target;
}

QString FileStore::fileIntoAudioInForce(const QString& toldAudio, const QString& written) const {
    const CarriedWrite held = holdAudioWrite();
    return fileIntoFolderInForce(toldAudio, audioDirectory(), written, 0);
}

int FileStore::waitingCarriedWrites() const {
    return filesGate_.waitingNow() + foldersGate_.waitingNow() + audioGate_.waitingNow();
}

QString FileStore::resolvedPath(const QString& path) {
    // The nearest existing ancestor with its links resolved, the rest as written.
    QString rest;
    QString probe = QDir::cleanPath(QDir(path).absolutePath());
    while (true) {
        const QString canonical = QFileInfo(probe).canonicalFilePath();
        if (!canonical.isEmpty()) return QDir::cleanPath(canonical + rest);
        const int slash = probe.lastIndexOf('/');
        if (slash <= 0) return QDir::cleanPath(probe + rest);
        rest = probe.mid(slash) + rest;
        probe = probe.left(slash);
    }
}

QString FileStore::platformDefaultDirectory() {
    QString root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (root.isEmpty()) root = QDir::homePath() + "/.local/share";
    return root + "/VelkorMusicStudio";
}

FileStore& FileStore::shared() {
    // Thread-safe first use; lives for the process.
    static FileStore* store = new FileStore(foundation::app_defaults(), platformDefaultDirectory());
    return *store;
}

FileStore::FileStore(foundation::UserDefaults& defaults, QString defaultDirectory, Print print)
    : defaults_(defaults),
      defaultDirectory_(std::move(defaultDirectory)),
      print_(std::move(print)) {
    loc_.base = defaultDirectory_;
    if (auto custom = defaults_.stringValue(customPathKey); custom && !custom->isEmpty()) {
        if (QFileInfo::exists(*custom)) {
            loc_.base = QDir::cleanPath(*custom);
            this->print("[FileStore] Using custom library location: " + custom->toStdString());
        } else {
            loc_.customPathMissing = true;
            loc_.missingCustomPath = *custom;
            this->print("[FileStore] WARNING: Custom library path not found: " +
                        custom->toStdString() + " — falling back to default");
        }
    }
    for (const QString& dir :
         {audioDirectory(), stagingDirectory(), artworkDirectory(), stemSessionsDirectory()}) {
        if (!QDir().mkpath(dir)) {
            this->print("[FileStore] Error creating directories: could not create " +
                        dir.toStdString());
            break;
        }
    }
}

FileStore::Locations FileStore::snapshot() const {
    std::lock_guard g(lock_);
    return loc_;
}

QString FileStore::baseDirectory() const {
    return snapshot().base;
}
QString FileStore::audioDirectory() const {
    return baseDirectory() + "/Audio";
}
QString FileStore::libraryURL() const {
    return baseDirectory() + "/library.json";
}
QString FileStore::stagingDirectory() const {
    return audioDirectory() + "/staging";
}
QString FileStore::sessionsURL() const {
    return baseDirectory() + "/sessions.json";
}
QString FileStore::artworkDirectory() const {
    return baseDirectory() + "/Artwork";
}
QString FileStore::stemSessionsURL() const {
    return baseDirectory() + "/stem_sessions.json";
}
QString FileStore::stemSessionsDirectory() const {
    return baseDirectory() + "/StemSessions";
}
bool FileStore::customPathMissing() const {
    return snapshot().customPathMissing;
}
std::optional<QString> FileStore::missingCustomPath() const {
    return snapshot().missingCustomPath;
}

void FileStore::resetToDefaultLocation() {
    {
        std::lock_guard g(lock_);
        defaults_.remove(customPathKey);
        loc_.base = defaultDirectory_;
        loc_.customPathMissing = false;
        loc_.missingCustomPath.reset();
    }
    print("[FileStore] Library location reset to default");
}

void FileStore::relocateLibrary(const QString& destinationPath) {
    // 1. The current locations, read once under the lock.
    const QString current = snapshot().base;
    const QString audio = current + "/Audio";
    const QString artwork = current + "/Artwork";
    const QString stems = current + "/StemSessions";
    const QString destination = QDir::cleanPath(QDir(destinationPath).absolutePath());
    const std::string destText = destination.toStdString();

    // 2.
    if (resolvedPath(destination) == resolvedPath(current)) {
        print("[FileStore] Relocation skipped: destination is same as current location");
        return;
    }
    // 3.
    std::error_code ec;
    fs::create_directories(fs_path(destination), ec);
    if (ec) throw_fs("Could not create " + destText, ec);
    // 4. Nothing has moved yet if this fails.
    {
        const QString probe = destination + "/.velkor_write_test";
        QFile f(probe);
        const bool written = f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.close();
        if (!written || !QFile::remove(probe))
            throw FileStoreError("FileStore", 1, "Destination is not writable: " + destText);
    }
    const fs::path dest = fs_path(destination);
    // Steps 5 to 8 are all or nothing: a failure moves back what went.
    RelocationUndo undo;
    std::vector<fs::path> carried;
    // Taken before the two folders' move and the files' copy, let go after
    // the switch or the undo.
    std::optional<Carrying> carryingAudio, carryingFolders, carryingFiles;
    // What the audio folder held before it went, and its entries that stay.
    Stamps audioSeen;
    std::vector<fs::path> audioLeftBehind;
    try {
        // 5. Audio: merged entry by entry; a same-named entry at the destination wins.
        if (QFileInfo(audio).isDir()) {
            audioSeen = stamps_under(fs_path(audio));
            const fs::path destAudio = dest / "Audio";
            if (entry_exists(destAudio)) {
                std::vector<fs::path> entries;
                std::error_code lec;
                for (fs::directory_iterator it(fs_path(audio), lec), end; !lec && it != end;
                     it.increment(lec))
                    entries.push_back(it->path());
                // Songs left behind unlisted would be lost to the new folder.
                if (lec) throw_fs("Could not list " + audio.toStdString(), lec);
                for (const fs::path& entry : entries) {
                    const fs::path target = destAudio / entry.filename();
                    if (!entry_exists(target))
                        undo.move(entry, target);
                    else
                        audioLeftBehind.push_back(entry.filename());
                }
            } else {
                undo.move(fs_path(audio), destAudio);
            }
        }
        // Audio writes wait from here (each holds only its last step into
        // the folder, so the wait is short); those made during the copy are
        // brought over below.
        carryingAudio.emplace(audioGate_);
        // 6, 7. Whole folders, only where the destination has none.
        carryingFolders.emplace(foldersGate_);
        for (const auto& [from, name] :
             {std::pair{artwork, "Artwork"}, std::pair{stems, "StemSessions"}})
            if (QFileInfo(from).isDir() && !entry_exists(dest / name))
                undo.move(fs_path(from), dest / name);

        // 8. The current files win, but a destination file of the same name is
        // set aside under its "Backups" first: a folder chosen because it holds a
        // library must not lose that library for good.
        const QString stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd_HHmmss");
        carryingFiles.emplace(filesGate_);
        for (const char* name : {"library.json", "sessions.json", "stem_sessions.json",
                                 "artist_metadata.json", "album_metadata.json"}) {
            const fs::path from = fs_path(current) / name;
            if (!entry_exists(from)) continue;
            const fs::path to = dest / name;
            if (entry_exists(to)) {
                const fs::path backups = dest / "Backups";
                fs::create_directories(backups, ec);
                if (ec) throw_fs("Could not create " + backups.string(), ec);
                const std::string stem =
                    fs::path(name).stem().string() + ".replaced-" + stamp.toStdString();
                fs::path aside = backups / (stem + ".json");
                // Two relocations within one second must not overwrite the first one's copy.
                for (int n = 2; entry_exists(aside); ++n)
                    aside = backups / (stem + "-" + std::to_string(n) + ".json");
                fs::rename(to, aside, ec);
                if (ec) throw_fs("Could not set aside " + to.string(), ec);
                undo.asides.emplace_back(to, aside);
                print("[FileStore] Set aside " + to.string() + " as " + aside.string());
            }
            // The target is either the old file or the whole new one.
            if (auto copied = foundation::copyFileReplacing(QString::fromStdString(from.string()),
                                                            QString::fromStdString(to.string()));
                !copied)
                throw FileStoreError("POSIX", copied.error().code,
                                     "Could not copy " + from.string() + " to " + to.string() +
                                         ": " + copied.error().text.toStdString());
            undo.copied.push_back(to);
            carried.push_back(from);
        }
        if (beforeSwitch_) beforeSwitch_();
        // What was written into the old audio folder while it went over (by
        // this process before the hold, or by another process, such as the
        // local generation engine, at any time): short, only the new files.
        if (QFileInfo(audio).isDir())
            carry_audio_written_since(fs_path(audio), dest / "Audio", audioSeen, audioLeftBehind,
                                      undo);
    } catch (...) {
        undo.rollBack([this](const std::string& l) { print(l); });
        throw;
    }

    // 9. The defaults entry and the locations change together.
    {
        std::lock_guard g(lock_);
        if (destination == QDir::cleanPath(defaultDirectory_))
            defaults_.remove(customPathKey);
        else
            defaults_.setValue(customPathKey, destination);
        loc_.base = destination;
        loc_.customPathMissing = false;
        loc_.missingCustomPath.reset();
    }
    carryingFiles.reset();
    carryingFolders.reset();
    carryingAudio.reset();
    // 10. The new folder is in force from here on: what fails now is named
    // and left, never thrown, as the switch stands. A file that stays behind
    // is a copy of what arrived.
    for (const fs::path& from : carried) {
        std::error_code ignored;
        fs::remove(from, ignored);
    }
    for (const fs::path& from : undo.copiedFrom) {
        fs::remove_all(from, ec);
        if (ec)
            print("[FileStore] Could not remove " + from.string() + " after copying it: " +
                  ec.message());
    }
    // 11.
    for (const fs::path& dir : {dest / "Audio" / "staging", dest / "StemSessions"}) {
        fs::create_directories(dir, ec);
        if (ec) print("[FileStore] Could not create " + dir.string() + ": " + ec.message());
    }
    // 12.
    print("[FileStore] Library relocated to: " + destText);
}

QString FileStore::copyAudioFile(const QString& fileName) {
    const CarriedWrite held = holdAudioWrite();
    const QString audio = audioDirectory();
    const QFileInfo source(audio + "/" + fileName);
    const QString name = source.completeBaseName() + "_copy_" +
                         uuidText(QUuid::createUuid()).left(8) + "." + source.suffix();
    const fs::path to = fs_path(audio + "/" + name);
    const bool existed = entry_exists(to);
    std::error_code ec;
    fs::copy_file(fs_path(source.filePath()), to, fs::copy_options::none, ec);
    if (ec) {
        std::error_code ignored;
        if (!existed) fs::remove(to, ignored);
        throw_fs("Could not copy " + source.filePath().toStdString(), ec);
    }
    return name;
}

QString FileStore::uuidText(const QUuid& id) {
    return foundation::idText(id);
}

QString FileStore::createStagingSessionDirectory(const QUuid& id) {
    const CarriedWrite held = holdAudioWrite();
    QString dir = stagingDirectory() + "/" + uuidText(id);
    if (QDir().mkpath(dir))
        print("[FileStore] Created staging directory: " + uuidText(id).toStdString());
    else
        print("[FileStore] ERROR creating staging directory: could not create " +
              dir.toStdString());
    return dir;
}

void FileStore::cleanupStagingDirectory(const QUuid& id) {
    QString dir = stagingDirectory() + "/" + uuidText(id);
    QDir d(dir);
    if (!d.exists()) {
        print("[FileStore] Error cleaning up staging directory: no folder at " + dir.toStdString());
        return;
    }
    if (!d.removeRecursively())
        print("[FileStore] Error cleaning up staging directory: could not remove " +
              dir.toStdString());
}

void FileStore::print(const std::string& line) const {
    if (print_)
        print_(line);
    else
        print_stdout(line);
}

}  // namespace velkor::library
