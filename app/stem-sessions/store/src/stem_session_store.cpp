/*
 * Holds the stem sessions in memory and keeps them on disk as one JSON index plus a folder of
 * copied audio for each session that has stems. An edit finds its target, returns if nothing would
 * change, registers its inverse where it can be undone, changes the memory, and ends in one shared
 * step that stamps the session, signals and writes the whole index. Paths come from the library's
 * file store or are fixed at construction, and with a file store the writes hold off a library
 * move. An index that could not be read in full is set aside before the first save replaces it.
 */
#include "velkor/stem_sessions/store/stem_session_store.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

#include "velkor/foundation/file_write.hpp"
#include "velkor/foundation/print_line.hpp"
#include "velkor/foundation/quoted.hpp"
#include "velkor/foundation/set_aside.hpp"
#include "velkor/foundation/undo_manager.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/waveform_data.hpp"

namespace velkor::stem_sessions::store {

namespace {

constexpr const char* kTag = "[StemSessionStore] ";

std::string utf8(const QString& s) {
    return s.toStdString();
}

// The value the store keeps: within [low, high]; the bound itself and below go to `low`.
double clamped(double v, double low, double high) {
    // NaN fails both tests and would come back unchanged, so the setters turn it away before they
    // call this.
    if (v <= low) return low;
    if (v > high) return high;
    return v;
}

QString lastComponent(const QUrl& url) {
    return url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.fileName();
}

}  // namespace

QString StemSessionStoreError::localizedDescription() const {
    switch (code) {
        case Code::sessionNotFound:
            return QStringLiteral("Stem session not found.");
        case Code::noReadableStems:
            return QStringLiteral("None of the selected files could be added as stems.");
    }
    return {};
}

StemSessionStore::StemSessionStore(QObject* parent)
    : StemSessionStore(library::FileStore::shared(), {}, {}, parent) {}

// Only a pointer to the file store is kept, so it must outlive this object. Loading happens in the
// constructor, before anyone can have connected to the signals.
StemSessionStore::StemSessionStore(library::FileStore& files, Print print, Now now,
                                   QObject* parent)
    : QObject(parent), files_(&files), print_(std::move(print)), now_(std::move(now)) {
    load();
}

// The fixed paths count where files_ is null; no library hold is taken then.
StemSessionStore::StemSessionStore(QString directory, QString indexPath, Print print, Now now,
                                   QObject* parent)
    : QObject(parent),
      directory_(std::move(directory)),
      indexPath_(std::move(indexPath)),
      print_(std::move(print)),
      now_(std::move(now)) {
    load();
}

void StemSessionStore::print(const std::string& line) const {
    foundation::print_line(print_, kTag + line);
}

QDateTime StemSessionStore::now() const {
    // 12:00:05.730 is kept as 12:00:05.000, so two changes within one second carry the same time.
    const QDateTime t = now_ ? now_().toUTC() : QDateTime::currentDateTimeUtc();
    // The index keeps whole seconds; so does memory, so a reload reads what is held.
    return t.addMSecs(-t.time().msec());
}

// Asked anew on each call and not cached, because a library move can change the answer while the
// store lives.
QString StemSessionStore::directory() const {
    return files_ ? files_->stemSessionsDirectory() : directory_;
}

QString StemSessionStore::indexPath() const {
    return files_ ? files_->stemSessionsURL() : indexPath_;
}

// The stem's file name already contains its session's folder, as copyStemFile() returns it, so it
// is joined to the top directory and not to sessionFolder().
QString StemSessionStore::stemFilePath(const SessionStem& stem) const {
    return directory() + QLatin1Char('/') + stem.fileName;
}

QString StemSessionStore::sessionFolder(const QUuid& sessionID) const {
    return directory() + QLatin1Char('/') + uuidText(sessionID);
}

// ---------------------------------------------------------------- the index

void StemSessionStore::load() {
    // A missing index leaves this false, and the first save has nothing to set aside. Entries that
    // were skipped also set it: a save writes only the documents held, so the others would be lost
    // with the old file.
    unreadableIndex_ = false;
    auto decoded = [&]() -> std::expected<StemSessionIndex, QString> {
        QFile f(indexPath());
        if (!f.open(QIODevice::ReadOnly)) return std::unexpected(f.errorString());
        const QByteArray bytes = f.readAll();
        auto index =
            decodeStemSessionIndex(std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                   [this] { return now(); });
        // Read, but not as a list: this file is kept before it is replaced.
        unreadableIndex_ = !index || index->skipped > 0;
        if (!index) return std::unexpected(QString::fromStdString(index.error()));
        return std::move(*index);
    }();
    // Having no index is normal on a first start, so this leaves an empty list and a printed line
    // but does not set lastError_.
    if (!decoded) {
        sessions_.clear();
        emit sessionsChanged();
        print("No stem sessions file found or decode error: " + utf8(decoded.error()));
        return;
    }
    // Newest first, with equal times left in file order. Later edits do not sort again, so a
    // session edited now moves to the front only at the next load.
    std::stable_sort(decoded->documents.begin(), decoded->documents.end(),
                     [](const StemSessionDocument& a, const StemSessionDocument& b) {
                         return a.updatedAt > b.updatedAt;
                     });
    sessions_ = std::move(decoded->documents);
    emit sessionsChanged();
    print("Loaded " + std::to_string(sessions_.size()) + " stem sessions");
}

// True means the index may be written. `reason` is filled only when the answer is false.
bool StemSessionStore::setAsideUnreadable(QString* reason) {
    if (!unreadableIndex_) return true;
    const QString index = indexPath();
    // The file is gone, so there is nothing left to keep.
    if (!QFileInfo::exists(index)) {
        unreadableIndex_ = false;
        return true;
    }
    auto kept = foundation::setAsideUnreadable(index, now());
    if (!kept) {
        *reason = QStringLiteral("the unreadable stem sessions file could not be kept aside (") +
                  kept.error() + QLatin1Char(')');
        return false;
    }
    print("Kept the unreadable stem sessions file as " + utf8(QFileInfo(*kept).fileName()));
    // Cleared only after the file was kept, so a failed attempt is tried again at the next save.
    unreadableIndex_ = false;
    return true;
}

// An error stays until this is called; a later save that succeeds does not remove it. The signal
// is sent only when there was one.
void StemSessionStore::clearLastError() {
    if (!lastError_) return;
    lastError_.reset();
    emit lastErrorChanged();
}

// Writes the whole list every time. A failure goes to lastError_ and its signal, while the change
// stays in memory and goes out with the next save that works.
void StemSessionStore::save() {
    const std::string text = encodeStemSessionIndex(sessions_);
    // A library move copying the index meanwhile: written once it has switched, into the new
    // folder. Held only for the write: what the error's signal runs may save again.
    std::optional<library::FileStore::CarriedWrite> held;
    if (files_) held.emplace(files_->holdCarriedWrite());
    QString reason;
    std::optional<QString> failure;
    // When the old file cannot be kept, the new one is not written either, so the unread entries
    // stay on disk. Both steps ask for the path under the hold, so they work on the same folder.
    if (!setAsideUnreadable(&reason))
        failure = reason;
    else
        failure = foundation::writeFileAtomically(indexPath(), QByteArray::fromStdString(text));
    held.reset();
    if (!failure) return;
    lastError_ = QStringLiteral("Could not save stem sessions: ") + *failure;
    emit lastErrorChanged();
    print("Error saving stem sessions: " + utf8(*failure));
}

// ---------------------------------------------------------------- shared steps

std::optional<std::size_t> StemSessionStore::sessionIndex(const QUuid& id) const {
    // The index is good only until the list next changes: new sessions go in at the front and move
    // the others along.
    for (std::size_t i = 0; i < sessions_.size(); ++i)
        if (sessions_[i].id == id) return i;
    return std::nullopt;
}

// Gives the session's index first, then the stem's place within it.
std::optional<std::pair<std::size_t, std::size_t>> StemSessionStore::stemIndex(
    const QUuid& stemID, const QUuid& sessionID) const {
    const auto s = sessionIndex(sessionID);
    if (!s) return std::nullopt;
    const auto& stems = sessions_[*s].stems;
    for (std::size_t i = 0; i < stems.size(); ++i)
        if (stems[i].id == stemID) return std::pair{*s, i};
    return std::nullopt;
}

std::optional<StemSessionDocument> StemSessionStore::session(const QUuid& id) const {
    if (const auto i = sessionIndex(id)) return sessions_[*i];
    return std::nullopt;
}

// Changes memory only; the caller has to follow with touchAndSave() for the entry to reach the
// disk.
void StemSessionStore::appendOp(std::size_t index, const QString& action, const QString& detail) {
    sessions_[index].originOps.push_back({QUuid::createUuid(), now(), action, detail});
}

// Must be the last use of an index or of a reference into the list, since a listener to the signal
// may change the sessions. The save after it writes whatever the list holds by then.
void StemSessionStore::touchAndSave(std::size_t index) {
    sessions_[index].updatedAt = now();
    emit sessionsChanged();
    save();
}

void StemSessionStore::registerUndo(UndoManager* undoManager, const QString& actionName,
                                    std::function<void(StemSessionStore&)> body) {
    if (!undoManager) return;
    // The undo manager may outlive the store; the weak pointer turns such an undo into nothing.
    // The body calls the ordinary editing method with the same manager, which registers the
    // opposite step in turn.
    undoManager->registerUndo([store = QPointer<StemSessionStore>(this), body = std::move(body)] {
        if (store) body(*store);
    });
    undoManager->setActionName(actionName);
}

// Makes a file name part from free text: " Lead: Vox/2 " maps to "_Lead__Vox_2_" and is trimmed to
// "Lead__Vox_2". Dots and path separators become underscores too, so the result stays a single
// component without a suffix.
QString StemSessionStore::sanitizedBaseName(const QString& text) {
    QString mapped;
    mapped.reserve(text.size());
    // Goes by code points, because a letter outside the basic plane is two QChars and neither half
    // would pass as a letter.
    for (const char32_t c : QStringView(text).toUcs4()) {
        if (c == U' ' || c == U'_')
            mapped += QLatin1Char('_');
        else if (c == U'-' || QChar::isLetterOrNumber(c) || QChar::isMark(c))
            mapped += QStringView(QChar::fromUcs4(c));
        else
            mapped += QLatin1Char('_');
    }
    qsizetype from = 0, to = mapped.size();
    while (from < to && mapped[from] == QLatin1Char('_'))
        ++from;
    while (to > from && mapped[to - 1] == QLatin1Char('_'))
        --to;
    mapped = mapped.mid(from, to - from);
    if (mapped.isEmpty()) return QStringLiteral("stem");
    // The limit is 40 visible characters, not 40 QChars, so the cut does not part a letter from
    // its combining marks.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, mapped);
    int clusters = 0;
    while (graphemes.toNextBoundary() != -1)
        if (++clusters == 40) return mapped.left(graphemes.position());
    return mapped;
}

// Returns the path relative to directory(), which is what a stem stores, or a text saying why the
// file was refused. The source file is left where it is.
std::expected<QString, QString> StemSessionStore::copyStemFile(const QUrl& source,
                                                               const QUuid& sessionID,
                                                               const QUuid& stemID) {
    if (!source.isLocalFile()) return std::unexpected(QStringLiteral("not a local file"));
    const QFileInfo from(source.toLocalFile());
    if (!from.exists()) return std::unexpected(QStringLiteral("the file does not exist"));
    if (!from.isFile()) return std::unexpected(QStringLiteral("not a file"));
    // Into the folder a library move has carried, once it has.
    std::optional<library::FileStore::CarriedWrite> held;
    // Taken before the folder is asked for and kept until the return, so the folder cannot switch
    // between building the path and copying.
    if (files_) held.emplace(files_->holdCarriedFolderWrite());
    const QString folder = sessionFolder(sessionID);
    if (!QDir().mkpath(folder))
        return std::unexpected(QStringLiteral("could not make the folder ") + folder);
    // "Kick.final.wav" keeps its suffix and gives "Kick_final.wav" after the prefix. A file
    // without a suffix, such as "Kick", uses its whole name and gets "wav".
    const QString suffix = from.suffix();
    const QString extension = suffix.isEmpty() ? QStringLiteral("wav") : suffix;
    const QString base =
        sanitizedBaseName(suffix.isEmpty() ? from.fileName() : from.completeBaseName());
    const QString name = stemFilePrefix(stemID) + base + QLatin1Char('.') + extension;
    const QString destination = folder + QLatin1Char('/') + name;
    // An existing file is refused and not replaced, as another stem may be using it.
    if (QFileInfo::exists(destination))
        return std::unexpected(QStringLiteral("a file named ") + name + QStringLiteral(" exists"));
    QFile file(from.filePath());
    if (!file.copy(destination)) return std::unexpected(file.errorString());
    return uuidText(sessionID) + QLatin1Char('/') + name;
}

// ---------------------------------------------------------------- sessions

StemSessionDocument StemSessionStore::createSession(const QString& name) {
    // No folder is made here; the first stem copied in creates it.
    StemSessionDocument d;
    d.id = QUuid::createUuid();
    d.name = name;
    d.createdAt = now();
    d.updatedAt = now();
    d.originOps.push_back({QUuid::createUuid(), now(), QStringLiteral("created"),
                           "Created " + foundation::quoted(name)});
    // At the front, in keeping with the newest-first order of load().
    sessions_.insert(sessions_.begin(), d);
    emit sessionsChanged();
    save();
    print("Created stem session: " + utf8(uuidText(d.id)));
    return d;
}

std::expected<StemSessionDocument, StemSessionStoreError> StemSessionStore::createSession(
    const QString& name, const std::vector<StemSessionStem>& stems,
    std::optional<QUuid> sourceTrackId, std::optional<library::GenerationParams> generationParams,
    const QString& originAction, const QString& originDetail) {
    StemSessionDocument d;
    d.id = QUuid::createUuid();
    d.name = name;
    d.createdAt = now();
    d.updatedAt = now();
    d.originOps.push_back({QUuid::createUuid(), now(), originAction, originDetail});
    // Files are copied before the session joins the list, so no listener sees it half filled. A
    // file that cannot be copied is printed and passed over, and gets no entry in the history.
    for (const auto& [displayName, url] : stems) {
        const QUuid stemID = QUuid::createUuid();
        auto fileName = copyStemFile(url, d.id, stemID);
        if (!fileName) {
            print("Skipped stem " + utf8(lastComponent(url)) + ": " + utf8(fileName.error()));
            continue;
        }
        SessionStem s;
        s.id = stemID;
        s.fileName = *fileName;
        s.displayName = displayName;
        s.sourceTrackId = sourceTrackId;
        s.generationParams = generationParams;
        d.stems.push_back(std::move(s));
        d.originOps.push_back(
            {QUuid::createUuid(), now(), QStringLiteral("added-extracted-stem"),
             "Added " + foundation::quoted(displayName) + " from " + lastComponent(url)});
    }
    // copyStemFile() may have made the folder before its copy failed, so it is removed here. The
    // session was not listed yet, so there is nothing to signal or save.
    if (d.stems.empty()) {
        QDir(sessionFolder(d.id)).removeRecursively();
        return std::unexpected(StemSessionStoreError{StemSessionStoreError::Code::noReadableStems});
    }
    sessions_.insert(sessions_.begin(), d);
    emit sessionsChanged();
    save();
    print("Created stem session from " + std::to_string(d.stems.size()) +
          " stems: " + utf8(uuidText(d.id)));
    return d;
}

void StemSessionStore::renameSession(const QUuid& id, const QString& name,
                                     UndoManager* undoManager) {
    const auto i = sessionIndex(id);
    if (!i) return;
    // A name of only spaces, or the one already held, does nothing: no undo step, no history
    // entry, no save.
    const QString trimmed = name.trimmed();
    const QString old = sessions_[*i].name;
    if (trimmed.isEmpty() || trimmed == old) return;
    // Renaming "A" to "B" registers a rename to "A", and running that registers one back to "B".
    // Each of these also adds to the history, so an undo is recorded and not erased.
    registerUndo(
        undoManager, QStringLiteral("Rename Session"),
        [id, old, undoManager](StemSessionStore& s) { s.renameSession(id, old, undoManager); });
    sessions_[*i].name = trimmed;
    appendOp(*i, QStringLiteral("renamed-session"),
             "Renamed " + foundation::quoted(old) + " to " + foundation::quoted(trimmed));
    touchAndSave(*i);
}

// Takes no undo manager: the audio goes with the session, so there would be nothing to bring back.
void StemSessionStore::deleteSession(const QUuid& id) {
    const auto i = sessionIndex(id);
    if (!i) return;
    // The entry leaves the index before the files are deleted. An interruption in between leaves
    // an unused folder, not a listed session without its audio.
    sessions_.erase(sessions_.begin() + std::ptrdiff_t(*i));
    emit sessionsChanged();
    save();
    // Taken only now, as save() takes and releases a hold of its own. The folder is asked for
    // under it, so the deletion happens where the files are.
    std::optional<library::FileStore::CarriedWrite> held;
    if (files_) held.emplace(files_->holdCarriedFolderWrite());
    const QString folder = sessionFolder(id);
    library::WaveformData::evictCache(QUrl::fromLocalFile(folder));
    QDir(folder).removeRecursively();
    held.reset();
    print("Deleted stem session: " + utf8(uuidText(id)));
}

// ---------------------------------------------------------------- stems

std::expected<std::vector<SessionStem>, StemSessionStoreError> StemSessionStore::addStems(
    const std::vector<QUrl>& fileURLs, const QUuid& sessionID, std::optional<QUuid> sourceTrackId,
    std::optional<library::GenerationParams> generationParams, UndoManager* undoManager) {
    const auto i = sessionIndex(sessionID);
    if (!i)
        return std::unexpected(StemSessionStoreError{StemSessionStoreError::Code::sessionNotFound});
    std::vector<SessionStem> added;
    // Nothing in the session changes until all the copies are done, so `i` still points at it
    // afterwards. A file that fails is passed over and the others are still added.
    for (const QUrl& url : fileURLs) {
        const QUuid stemID = QUuid::createUuid();
        auto fileName = copyStemFile(url, sessionID, stemID);
        if (!fileName) {
            print("Skipped stem " + utf8(lastComponent(url)) + ": " + utf8(fileName.error()));
            continue;
        }
        SessionStem s;
        s.id = stemID;
        s.fileName = *fileName;
        const QString file = lastComponent(url);
        const QString suffix = QFileInfo(file).suffix();
        // Takes off the suffix and its dot: "Kick.wav" has 8 characters, less 3 and 1 leaves
        // "Kick".
        s.displayName = suffix.isEmpty() ? file : file.left(file.size() - suffix.size() - 1);
        s.sourceTrackId = sourceTrackId;
        s.generationParams = generationParams;
        added.push_back(std::move(s));
    }
    // Nothing was added, so the session keeps its old time and no undo step appears.
    if (added.empty())
        return std::unexpected(StemSessionStoreError{StemSessionStoreError::Code::noReadableStems});
    // Ids are enough for the inverse, and they still fit if the stems have moved by then.
    std::vector<QUuid> ids;
    for (const auto& s : added)
        ids.push_back(s.id);
    registerUndo(undoManager, QStringLiteral("Add Stems"),
                 [ids, sessionID, undoManager](StemSessionStore& s) {
                     s.removeStems(ids, sessionID, undoManager);
                 });
    auto& session = sessions_[*i];
    session.stems.insert(session.stems.end(), added.begin(), added.end());
    for (const auto& s : added)
        appendOp(*i, QStringLiteral("added-file"), "Added " + foundation::quoted(s.displayName));
    touchAndSave(*i);
    return added;
}

// Takes the stems out of the session but leaves their audio files in its folder, since undo puts
// back only the records and relies on the files being there. Ids not in the session are ignored.
void StemSessionStore::removeStems(const std::vector<QUuid>& ids, const QUuid& sessionID,
                                   UndoManager* undoManager) {
    const auto i = sessionIndex(sessionID);
    if (!i) return;
    auto& stems = sessions_[*i].stems;
    // Keeps a full copy of each stem with its position before anything is removed; both are needed
    // to restore the list as it was.
    std::vector<Removed> removed;
    for (std::size_t k = 0; k < stems.size(); ++k)
        if (std::find(ids.begin(), ids.end(), stems[k].id) != ids.end())
            removed.push_back({int(k), stems[k]});
    if (removed.empty()) return;
    registerUndo(
        undoManager,
        removed.size() == 1 ? QStringLiteral("Remove Stem") : QStringLiteral("Remove Stems"),
        [removed, sessionID, undoManager](StemSessionStore& s) {
            s.reinsertStems(removed, sessionID, undoManager);
        });
    // Goes by the copies in `removed`, which stay valid while the erase shifts the originals.
    std::erase_if(stems, [&](const SessionStem& s) {
        return std::any_of(removed.begin(), removed.end(),
                           [&](const Removed& r) { return r.stem.id == s.id; });
    });
    for (const auto& r : removed)
        appendOp(*i, QStringLiteral("removed-stem"),
                 "Removed " + foundation::quoted(r.stem.displayName));
    touchAndSave(*i);
}

// The inverse of removeStems(), used by its undo. It registers a removal under the same action
// name, so the step reads alike in both directions.
void StemSessionStore::reinsertStems(std::vector<Removed> removed, const QUuid& sessionID,
                                     UndoManager* undoManager) {
    const auto i = sessionIndex(sessionID);
    if (!i || removed.empty()) return;
    std::vector<QUuid> ids;
    for (const auto& r : removed)
        ids.push_back(r.stem.id);
    registerUndo(
        undoManager,
        removed.size() == 1 ? QStringLiteral("Remove Stem") : QStringLiteral("Remove Stems"),
        [ids, sessionID, undoManager](StemSessionStore& s) {
            s.removeStems(ids, sessionID, undoManager);
        });
    // Lowest position first, so each stem finds those before it already in place. With B and C
    // taken from A B C D, inserting B at 1 and C at 2 restores the order; C first would land
    // behind D.
    std::stable_sort(removed.begin(), removed.end(),
                     [](const Removed& a, const Removed& b) { return a.offset < b.offset; });
    auto& stems = sessions_[*i].stems;
    for (const auto& r : removed) {
        // The list may have become shorter since the removal; a position past its end then means
        // the end.
        const std::size_t at = std::min(std::size_t(std::max(r.offset, 0)), stems.size());
        stems.insert(stems.begin() + std::ptrdiff_t(at), r.stem);
        appendOp(*i, QStringLiteral("restored-stem"),
                 "Restored " + foundation::quoted(r.stem.displayName) + " (undo)");
    }
    touchAndSave(*i);
}

// Changes only the name shown. The file keeps the name made from the original at the time of the
// copy.
void StemSessionStore::renameStem(const QUuid& id, const QUuid& sessionID, const QString& name,
                                  UndoManager* undoManager) {
    const auto at = stemIndex(id, sessionID);
    if (!at) return;
    const QString trimmed = name.trimmed();
    const QString old = sessions_[at->first].stems[at->second].displayName;
    if (trimmed.isEmpty() || trimmed == old) return;
    registerUndo(undoManager, QStringLiteral("Rename Stem"),
                 [id, sessionID, old, undoManager](StemSessionStore& s) {
                     s.renameStem(id, sessionID, old, undoManager);
                 });
    sessions_[at->first].stems[at->second].displayName = trimmed;
    appendOp(at->first, QStringLiteral("renamed-stem"),
             "Renamed " + foundation::quoted(old) + " to " + foundation::quoted(trimmed));
    touchAndSave(at->first);
}

// ---------------------------------------------------------------- mix values

// A value that is not a number changes nothing: no clamp gives it a meaning.
void StemSessionStore::setStemGain(const QUuid& id, const QUuid& sessionID, double gainDB,
                                   UndoManager* undoManager) {
    const auto at = stemIndex(id, sessionID);
    if (!at || std::isnan(gainDB)) return;
    // A reference into the list, so it has to be written before touchAndSave() signals.
    double& field = sessions_[at->first].stems[at->second].gainDB;
    // 20 is kept as 12 and -75 as -60, which formatDB() shows as minus infinity. The comparison
    // uses the limited value, so pushing past a limit already reached adds no undo step and no
    // save.
    const double value = clamped(gainDB, -60, 12);
    if (value == field) return;
    const double old = field;
    registerUndo(undoManager, QStringLiteral("Stem Gain"),
                 [id, sessionID, old, undoManager](StemSessionStore& s) {
                     s.setStemGain(id, sessionID, old, undoManager);
                 });
    // Mix values get no entry in the history, unlike renames and added or removed stems; only the
    // session's time changes.
    field = value;
    touchAndSave(at->first);
}

void StemSessionStore::setStemPan(const QUuid& id, const QUuid& sessionID, double pan,
                                  UndoManager* undoManager) {
    const auto at = stemIndex(id, sessionID);
    if (!at || std::isnan(pan)) return;
    double& field = sessions_[at->first].stems[at->second].pan;
    // Compared after limiting, as with the gain: a pan of 1.5 on a stem already at 1 changes
    // nothing.
    const double value = clamped(pan, -1, 1);
    if (value == field) return;
    const double old = field;
    registerUndo(undoManager, QStringLiteral("Stem Pan"),
                 [id, sessionID, old, undoManager](StemSessionStore& s) {
                     s.setStemPan(id, sessionID, old, undoManager);
                 });
    field = value;
    touchAndSave(at->first);
}

void StemSessionStore::setStemMuted(const QUuid& id, const QUuid& sessionID, bool muted,
                                    UndoManager* undoManager) {
    const auto at = stemIndex(id, sessionID);
    if (!at) return;
    bool& field = sessions_[at->first].stems[at->second].muted;
    // Setting the value already held adds no undo step and no save.
    if (field == muted) return;
    const bool old = field;
    // Named after the value this call sets, also when it is itself an undo.
    registerUndo(undoManager, muted ? QStringLiteral("Mute Stem") : QStringLiteral("Unmute Stem"),
                 [id, sessionID, old, undoManager](StemSessionStore& s) {
                     s.setStemMuted(id, sessionID, old, undoManager);
                 });
    field = muted;
    touchAndSave(at->first);
}

// Works as the stem gain does, with the same limits, on the one value that belongs to the session
// itself.
void StemSessionStore::setMasterGain(const QUuid& sessionID, double gainDB,
                                     UndoManager* undoManager) {
    const auto i = sessionIndex(sessionID);
    if (!i || std::isnan(gainDB)) return;
    double& field = sessions_[*i].masterGainDB;
    const double value = clamped(gainDB, -60, 12);
    if (value == field) return;
    const double old = field;
    registerUndo(undoManager, QStringLiteral("Master Gain"),
                 [sessionID, old, undoManager](StemSessionStore& s) {
                     s.setMasterGain(sessionID, old, undoManager);
                 });
    field = value;
    touchAndSave(*i);
}

// Applies several solo changes as one step, with a single undo, signal and save, so no listener
// sees some stems switched and others not.
void StemSessionStore::applySoloPlan(const std::vector<StemSoloPlan::Change>& changes,
                                     const QUuid& sessionID, const QString& actionName,
                                     UndoManager* undoManager) {
    const auto i = sessionIndex(sessionID);
    if (!i || changes.empty()) return;
    auto& stems = sessions_[*i].stems;
    std::vector<std::pair<std::size_t, bool>> noted;
    std::vector<StemSoloPlan::Change> inverse;
    // Only real changes are collected, and nothing is written yet. With A off, B on and C off, a
    // plan of A on, B off, C off notes A and B, and its inverse is A off, B on. Stems no longer in
    // the session are passed over.
    for (const auto& change : changes) {
        const auto it = std::find_if(stems.begin(), stems.end(),
                                     [&](const SessionStem& s) { return s.id == change.id; });
        if (it == stems.end() || it->solo == change.solo) continue;
        noted.emplace_back(std::size_t(it - stems.begin()), change.solo);
        inverse.push_back({change.id, it->solo});
    }
    if (noted.empty()) return;
    registerUndo(undoManager, actionName,
                 [inverse, sessionID, actionName, undoManager](StemSessionStore& s) {
                     s.applySoloPlan(inverse, sessionID, actionName, undoManager);
                 });
    // The positions noted above still hold, as no stem was added or removed in between.
    for (const auto& [k, solo] : noted)
        stems[k].solo = solo;
    touchAndSave(*i);
}

// ---------------------------------------------------------------- provenance

void StemSessionStore::recordBounce(const QUuid& sessionID, const QUrl& destination) {
    // A session deleted in the meantime is passed over without an error.
    const auto i = sessionIndex(sessionID);
    if (!i) return;
    // Only the file's name goes into the history, not its folder.
    appendOp(*i, QStringLiteral("bounced"), "Bounced to " + lastComponent(destination));
    touchAndSave(*i);
}

// Like recordBounce(), takes no undo manager: it notes something already done outside the session.
void StemSessionStore::recordAddedToLibrary(const QUuid& sessionID, const QString& trackTitle) {
    const auto i = sessionIndex(sessionID);
    if (!i) return;
    appendOp(*i, QStringLiteral("added-to-library"),
             "Added " + foundation::quoted(trackTitle) + " to Library");
    touchAndSave(*i);
}

}  // namespace velkor::stem_sessions::store
