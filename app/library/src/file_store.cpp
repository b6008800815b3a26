#include "velkor/library/file_store.hpp"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace velkor::library {

namespace {
void print_stdout(const std::string& line) {
    std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
}  // namespace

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

QString FileStore::uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString FileStore::createStagingSessionDirectory(const QUuid& id) {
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
