#pragma once
// The one source of the data folder's locations. Made on first use from any
// thread; every store asks it for a location each time it needs one, so a
// return to the default folder takes effect at each store's next read.

#include <QString>
#include <QUuid>

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "velkor/foundation/user_defaults.hpp"

namespace velkor::library {

class FileStore {
  public:
    static constexpr const char* customPathKey = "velkor_custom_library_path";
    using Print = std::function<void(const std::string&)>;

    // The process's instance over the process-wide user defaults and the
    // platform's application-data folder.
    static FileStore& shared();
    // The default folder's parent folder, where the platform keeps application data.
    static QString platformDefaultDirectory();

    // An instance of its own (tests): `defaultDirectory` is the default data folder.
    FileStore(foundation::UserDefaults& defaults, QString defaultDirectory, Print print = {});

    // Folder and file paths, absolute, without a trailing slash.
    QString baseDirectory() const;
    QString appSupportDirectory() const { return baseDirectory(); }
    QString audioDirectory() const;
    QString libraryURL() const;
    QString stagingDirectory() const;
    QString sessionsURL() const;
    QString artworkDirectory() const;
    QString stemSessionsURL() const;
    QString stemSessionsDirectory() const;
    bool customPathMissing() const;
    std::optional<QString> missingCustomPath() const;
    QString defaultDirectory() const { return defaultDirectory_; }

    // Forgets the custom location and points every location at the default
    // folder again; no file moves, no folder is made.
    void resetToDefaultLocation();
    // Makes staging/<UUID in upper case> and returns it, made or not.
    QString createStagingSessionDirectory(const QUuid& id);
    // Deletes that folder with its content; a failure is logged.
    void cleanupStagingDirectory(const QUuid& id);

  private:
    struct Locations {
        QString base;
        bool customPathMissing = false;
        std::optional<QString> missingCustomPath;
    };
    Locations snapshot() const;
    void print(const std::string& line) const;
    static QString uuidText(const QUuid& id);

    foundation::UserDefaults& defaults_;
    QString defaultDirectory_;
    Print print_;
    mutable std::mutex lock_;
    Locations loc_;
};

}  // namespace velkor::library
