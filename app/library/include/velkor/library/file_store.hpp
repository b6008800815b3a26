#pragma once
// The one source of the data folder's locations. Made on first use from any
// thread; every store asks it for a location each time it needs one, so a
// return to the default folder takes effect at each store's next read.

#include <QString>
#include <QUuid>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "velkor/foundation/user_defaults.hpp"

namespace velkor::library {

// A failed file operation of the data folder: the domain "FileStore" for the
// store's own refusals, "POSIX" with the errno value for the file system's.
class FileStoreError : public std::runtime_error {
  public:
    FileStoreError(std::string domain, int code, const std::string& description)
        : std::runtime_error(description), domain_(std::move(domain)), code_(code) {}
    const std::string& domain() const { return domain_; }
    int code() const { return code_; }

  private:
    std::string domain_;
    int code_;
};

class FileStore {
  public:
    static constexpr const char* customPathKey = "velkor_custom_library_path";
    using Print = std::function<void(const std::string&)>;

    // The process's instance over the process-wide user defaults and the
    // platform's application-data folder.
    static FileStore& shared();
    // The default folder's parent folder, where the platform keeps application data.
    static QString platformDefaultDirectory();

    // `path` absolute and clean, its nearest existing ancestor with links
    // resolved and the rest appended: two spellings of one folder compare equal.
    static QString resolvedPath(const QString& path);

  private:
    struct WriteGate;

  public:
    // A write a move must not lose, held from reading its location to its end:
    // one of the files a move carries ("library.json", "sessions.json",
    // "stem_sessions.json", the artist and album metadata), a file put into
    // or taken out of the artwork or stem sessions folder, or the last step of
    // a file into the audio folder. A move copies the
    // files, and moves those folders, with no such write under way, and lets
    // the next one through only once it has switched (or failed): an edit made
    // meanwhile waits, then lands in the folder in force, never in a copy
    // already taken. Never two at once on one thread.
    class CarriedWrite {
      public:
        CarriedWrite(CarriedWrite&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
        CarriedWrite& operator=(CarriedWrite&&) = delete;
        ~CarriedWrite();

      private:
        friend class FileStore;
        explicit CarriedWrite(WriteGate* gate) : gate_(gate) {}
        WriteGate* gate_;
    };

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

    // Makes `destination` the data folder, carrying over the audio folder
    // (merged into one that is there already: same-named entries stay behind),
    // the artwork and stem-session folders when the destination has none, and
    // the library's files, which replace the destination's after those are set
    // aside under its "Backups". All or nothing: a failure before the switch
    // moves everything back and leaves the old folder in force (across file
    // systems the old folders are removed only after the switch); after the
    // switch nothing throws. Runs on a worker; the lock is held only to read
    // and to replace the locations. Throws FileStoreError.
    // The artwork and stem sessions folders are moved, the files copied and the
    // locations replaced with their writes held (CarriedWrite); the audio
    // folder moves with writes going on, then its writes are held while what
    // was written into the old one since (by this process or another) is
    // brought over, up to the switch.
    void relocateLibrary(const QString& destination);
    // For one of the carried files: blocks while a move is between their copy and its switch.
    [[nodiscard]] CarriedWrite holdCarriedWrite() const;
    // For the artwork or stem sessions folder: blocks from a move's start on
    // those folders to its switch.
    [[nodiscard]] CarriedWrite holdCarriedFolderWrite() const;
    // For a file put into or moved within the audio folder (its staging
    // folder included), around that last step only, the folder read inside
    // the hold: blocks from the end of a move's audio copy to its switch.
    [[nodiscard]] CarriedWrite holdAudioWrite() const;
    // Where `written`, put by a writer told the folder `toldFolder` before a
    // library move, is now; `folderInForce` is the same folder of the library
    // in force, read inside holdAudioWrite, which the caller holds. What still
    // stands at the told place was written last (a copy the move took may be
    // partial): it is moved into `folderInForce`; a file the move brought is
    // found there; else, or when the folder did not change, `written`. The
    // folders it leaves empty in the old library go, `aboveTold` of them above
    // the told folder included (up to the old audio folder).
    QString fileIntoFolderInForce(const QString& toldFolder, const QString& folderInForce,
                                  const QString& written, int aboveTold) const;
    // The same for a file an outside writer was told to put inside the audio
    // folder `toldAudio`: the hold taken and the audio folder read inside it.
    QString fileIntoAudioInForce(const QString& toldAudio, const QString& written) const;
    // How many writes wait for a move's switch now.
    int waitingCarriedWrites() const;
    // Tests: runs in a move after its files are copied, before the switch
    // and the audio folder's second pass, with every carried write held.
    void setBeforeSwitch(std::function<void()> hook) { beforeSwitch_ = std::move(hook); }
    // Copies audio/`fileName` to "<name>_copy_<8 characters>.<extension>" at
    // the top of the audio folder and returns that name. Throws FileStoreError
    // and leaves nothing behind when the copy fails.
    QString copyAudioFile(const QString& fileName);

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
    class Carrying;

    foundation::UserDefaults& defaults_;
    QString defaultDirectory_;
    Print print_;
    mutable std::mutex lock_;
    Locations loc_;
    // Carried writes against a move (never taken with `lock_` held): one gate
    // for the files, one for the two folders, one for the audio folder; a move
    // closes the audio folder's first, then the folders', then the files'.
    struct WriteGate {
        std::mutex lock;
        std::condition_variable changed;
        bool carrying = false;
        int writes = 0;
        int waiting = 0;
        CarriedWrite enter();
        int waitingNow();
    };
    mutable WriteGate filesGate_;
    mutable WriteGate foldersGate_;
    mutable WriteGate audioGate_;
    std::function<void()> beforeSwitch_;
};

}  // namespace velkor::library
