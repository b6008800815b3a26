#pragma once
// The one owner of the stem sessions: reads "stem_sessions.json" once when
// made, copies stem audio into a folder per session (named by the session's
// upper-case id), applies every change, records it in the session's history,
// registers undo for the user's edits and rewrites the whole index after
// every change. Nothing else writes the index or the session folders.
//
// An index that does not read, or one with an element left out, is kept
// aside once ("stem_sessions.json.unreadable-<UTC stamp>") before the first
// save replaces it. GUI thread only, undo handlers included.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velkor/library/track.hpp"
#include "velkor/stem_sessions/store/stem_breakout.hpp"
#include "velkor/stem_sessions/store/stem_session_models.hpp"

namespace velkor::foundation {
class UndoManager;
}

namespace velkor::library {
class FileStore;
}

namespace velkor::stem_sessions::store {

struct StemSessionStoreError {
    enum class Code { sessionNotFound, noReadableStems };
    Code code = Code::noReadableStems;
    // The sentence the user reads.
    QString localizedDescription() const;
    bool operator==(const StemSessionStoreError&) const = default;
};

// One stem to copy into a new session: its display name and its file.
using StemSessionStem = std::pair<QString, QUrl>;

class StemSessionStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the application's one stem session store")
    Q_PROPERTY(std::vector<velkor::stem_sessions::store::StemSessionDocument> sessions READ sessions
                   NOTIFY sessionsChanged FINAL)
    Q_PROPERTY(std::optional<QString> lastError READ lastError NOTIFY lastErrorChanged FINAL)
  public:
    using Print = std::function<void(const std::string&)>;
    using UndoManager = foundation::UndoManager;

    // The data folder's two locations of `FileStore::shared()`: the application's one store.
    explicit StemSessionStore(QObject* parent = nullptr);
    // The two locations of `files`, asked for at each use: once the library has moved, the
    // store reads and writes in the new folder. `print` replaces the standard output, `now`
    // the clock (taken to whole seconds).
    StemSessionStore(library::FileStore& files, Print print = {}, Now now = {},
                     QObject* parent = nullptr);
    // Given locations, fixed (tests).
    StemSessionStore(QString directory, QString indexPath, Print print = {}, Now now = {},
                     QObject* parent = nullptr);

    const std::vector<StemSessionDocument>& sessions() const { return sessions_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    // The screen that showed the error clears it, so the next one shows too.
    void clearLastError();
    // The stem sessions folder: a stem's audio is this joined with its `fileName`.
    QString directory() const;
    QString indexPath() const;
    // The stem's audio file.
    QString stemFilePath(const SessionStem& stem) const;

    // Replaces `sessions` with the index file's documents, newest `updatedAt` first.
    void load();
    std::optional<StemSessionDocument> session(const QUuid& id) const;

    StemSessionDocument createSession(const QString& name);
    // Copies each stem file in order, skipping those that do not copy; fails
    // with `noReadableStems` (storing nothing) when none does.
    std::expected<StemSessionDocument, StemSessionStoreError> createSession(
        const QString& name, const std::vector<StemSessionStem>& stems,
        std::optional<QUuid> sourceTrackId,
        std::optional<library::GenerationParams> generationParams, const QString& originAction,
        const QString& originDetail);
    void renameSession(const QUuid& id, const QString& name, UndoManager* undoManager);
    void deleteSession(const QUuid& id);
    std::expected<std::vector<SessionStem>, StemSessionStoreError> addStems(
        const std::vector<QUrl>& fileURLs, const QUuid& sessionID,
        std::optional<QUuid> sourceTrackId,
        std::optional<library::GenerationParams> generationParams, UndoManager* undoManager);
    void removeStems(const std::vector<QUuid>& ids, const QUuid& sessionID,
                     UndoManager* undoManager);
    void renameStem(const QUuid& id, const QUuid& sessionID, const QString& name,
                    UndoManager* undoManager);
    void setStemGain(const QUuid& id, const QUuid& sessionID, double gainDB,
                     UndoManager* undoManager);
    void setStemPan(const QUuid& id, const QUuid& sessionID, double pan, UndoManager* undoManager);
    void setStemMuted(const QUuid& id, const QUuid& sessionID, bool muted,
                      UndoManager* undoManager);
    void setMasterGain(const QUuid& sessionID, double gainDB, UndoManager* undoManager);
    void applySoloPlan(const std::vector<StemSoloPlan::Change>& changes, const QUuid& sessionID,
                       const QString& actionName, UndoManager* undoManager);
    void recordBounce(const QUuid& sessionID, const QUrl& destination);
    void recordAddedToLibrary(const QUuid& sessionID, const QString& trackTitle);

    // A file name's base made safe: letters, marks, numbers, "-" and "_" of
    // any script kept, spaces and everything else "_", no "_" at either end,
    // "stem" when nothing is left, at most 40 user-perceived characters.
    static QString sanitizedBaseName(const QString& text);

  signals:
    void sessionsChanged();
    void lastErrorChanged();

  private:
    // A removed stem and where it stood, for its undo.
    struct Removed {
        int offset = 0;
        SessionStem stem;
    };

    void print(const std::string& line) const;
    QDateTime now() const;
    std::optional<std::size_t> sessionIndex(const QUuid& id) const;
    std::optional<std::pair<std::size_t, std::size_t>> stemIndex(const QUuid& stemID,
                                                                 const QUuid& sessionID) const;
    void appendOp(std::size_t index, const QString& action, const QString& detail);
    void touchAndSave(std::size_t index);
    void save();
    // The stem's `fileName`, or why the copy failed.
    std::expected<QString, QString> copyStemFile(const QUrl& source, const QUuid& sessionID,
                                                 const QUuid& stemID);
    QString sessionFolder(const QUuid& sessionID) const;
    void reinsertStems(std::vector<Removed> removed, const QUuid& sessionID,
                       UndoManager* undoManager);
    void registerUndo(UndoManager* undoManager, const QString& actionName,
                      std::function<void(StemSessionStore&)> body);
    // Keeps the index that did not read whole before it is first replaced;
    // false (with the reason) when that copy could not be made.
    bool setAsideUnreadable(QString* reason);

    // Where the locations come from when they follow the data folder; null when fixed.
    library::FileStore* files_ = nullptr;
    QString directory_;
    QString indexPath_;
    Print print_;
    Now now_;
    std::vector<StemSessionDocument> sessions_;
    std::optional<QString> lastError_;
    bool unreadableIndex_ = false;
};

}  // namespace velkor::stem_sessions::store
