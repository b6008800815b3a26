/*
 * Turns a library's tracks into the list of songs a Studio panel shows, searchable and with each
 * row knowing whether its audio file is on disk. A change of library, of its tracks or of the
 * query runs rebuild(), which filters, caps and stores the rows; a change in a watched folder runs
 * refreshFiles(), which only updates the file flags. Both then choose the folders to watch from
 * the current rows. Import and landing start from a row number, check the file afresh and hand the
 * work to the view model.
 */
#include "velkor/studio/browser/view/songs_browser.hpp"

#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/handoff/studio_coordinator.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio::browser {

namespace {

// Query already normalised; empty matches everything.
bool matches_normalized(const library::Track& t, const QString& q) {
    if (q.isEmpty()) return true;
    auto has = [&](const std::string& field) {
        return QString::fromStdString(field).toLower().contains(q);
    };
    if (has(t.title)) return true;
    // These three are optional, so each is tested for presence before its text is read. Fields are
    // searched one at a time: a query can't match the end of one and the start of the next.
    for (const auto* field : {&t.artist, &t.album, &t.genre})
        if (*field && has(**field)) return true;
    return false;
}

const std::vector<library::Track>& no_tracks() {
    static const std::vector<library::Track> none;
    return none;
}

}  // namespace

QString StudioLibrarySearch::normalized(const QString& query) {
    return query.trimmed().toLower();
}

bool StudioLibrarySearch::matches(const library::Track& track, const QString& query) {
    return matches_normalized(track, normalized(query));
}

// Keeps the order of tracks and points into that vector, so the result must not outlive it or be
// used after it changes. The query is normalised once here rather than once per track.
std::vector<const library::Track*> StudioLibrarySearch::filter(
    const std::vector<library::Track>& tracks, const QString& query) {
    const QString q = normalized(query);
    std::vector<const library::Track*> out;
    out.reserve(q.isEmpty() ? tracks.size() : 0);
    for (const auto& t : tracks)
        if (matches_normalized(t, q)) out.push_back(&t);
    return out;
}

StudioSongsBrowser::StudioSongsBrowser(QObject* parent) : QAbstractListModel(parent) {
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this,
            &StudioSongsBrowser::refreshFiles);
}

QVariant StudioSongsBrowser::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& r = rows_[size_t(index.row())];
    switch (role) {
        case IdRole:
            return r.track.id.toString(QUuid::WithoutBraces);
        case TitleRole:
            return QString::fromStdString(r.track.title);
        case AudioExistsRole:
            return r.exists;
        case FileUrlRole:
            return QUrl::fromLocalFile(audioPath(r.track)).toString();
        case ToolTipRole:
            return r.exists ? QStringLiteral(
                                  "Double-click to add this song on a new track (Ctrl-double-click "
                                  "to overdub onto the current track), drag it onto the timeline, "
                                  "or right-click to open in Studio (analyze + split into stems).")
                            : QStringLiteral("No local audio for this song yet — nothing to load.");
        case HintRole:
            return r.exists ? QStringLiteral("Double-click to load this song onto a new track")
                            : QStringLiteral("No local audio; this song can't be loaded");
        default:
            return {};
    }
}

QHash<int, QByteArray> StudioSongsBrowser::roleNames() const {
    return {{IdRole, "trackId"},      {TitleRole, "title"},     {AudioExistsRole, "audioExists"},
            {FileUrlRole, "fileUrl"}, {ToolTipRole, "toolTip"}, {HintRole, "hint"}};
}

QObject* StudioSongsBrowser::viewModelObject() const {
    return vm_.data();
}

// An object of another type casts to null and so clears the view model. The old connection has to
// go first, or the former model would still cause projectChanged here.
void StudioSongsBrowser::setViewModel(QObject* vm) {
    auto* typed = qobject_cast<studio::StudioViewModel*>(vm);
    if (typed == vm_) return;
    QObject::disconnect(snapshotConnection_);
    vm_ = typed;
    if (vm_)
        snapshotConnection_ = connect(vm_, &studio::StudioViewModel::snapshotChanged, this,
                                      &StudioSongsBrowser::projectChanged);
    emit viewModelChanged();
    emit projectChanged();
}

QObject* StudioSongsBrowser::libraryObject() const {
    return library_.data();
}

void StudioSongsBrowser::setLibrary(QObject* library) {
    auto* typed = qobject_cast<library::LibraryStore*>(library);
    if (typed == library_) return;
    QObject::disconnect(tracksConnection_);
    library_ = typed;
    if (library_)
        tracksConnection_ = connect(library_, &library::LibraryStore::tracksChanged, this,
                                    &StudioSongsBrowser::rebuild);
    emit libraryChanged();
    rebuild();
}

// Keeps the text as typed, since note() quotes it; trimming and lower-casing happen only for the
// search. A change of spaces alone therefore still rebuilds.
void StudioSongsBrowser::setQuery(const QString& q) {
    if (q == query_) return;
    query_ = q;
    emit queryChanged();
    rebuild();
}

bool StudioSongsBrowser::hasProject() const {
    return vm_ && vm_->snapshot().has_value();
}

QString StudioSongsBrowser::projectName() const {
    return hasProject() ? QString::fromStdString(vm_->snapshot()->name) : QString();
}

bool StudioSongsBrowser::searchShown() const {
    return !tracks().empty();
}

// The empty library is asked about first, so a query left in the box isn't blamed for it.
// anyMatch_ covers all matches, not the capped rows.
QString StudioSongsBrowser::note() const {
    if (tracks().empty()) return QStringLiteral("No library songs yet. Generate one in Create.");
    if (!anyMatch_) return QStringLiteral("No songs match “") + query_ + QStringLiteral("”.");
    return {};
}

const std::vector<library::Track>& StudioSongsBrowser::tracks() const {
    return library_ ? library_->tracks() : no_tracks();
}

QString StudioSongsBrowser::audioPath(const library::Track& track) const {
    const QString folder = library_ ? library_->fileStore().audioDirectory()
                                    : library::FileStore::shared().audioDirectory();
    return folder + "/" + QString::fromStdString(track.audioFileName);
}

bool StudioSongsBrowser::audioExists(const library::Track& track) const {
    return library_ && track.audioFileExists(library_->fileStore());
}

// The pointer leads into rows_, so it is good only until the next rebuild().
const library::Track* StudioSongsBrowser::track(int row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    return &rows_[size_t(row)].track;
}

std::optional<engine_client::StudioLandingRequest> StudioSongsBrowser::landingRequest(
    int row) const {
    const library::Track* t = track(row);
    if (!t) return std::nullopt;
    return handoff::StudioCoordinator::landingRequest(
        *t, library_ ? library_->fileStore().audioDirectory()
                     : library::FileStore::shared().audioDirectory());
}

bool StudioSongsBrowser::doubleClick(int row, bool commandHeld) {
    const library::Track* t = track(row);
    // Asked again now: the folder may have changed since the row was drawn.
    if (!t || !audioExists(*t) || !vm_) return false;
    // The third argument asks for a new track: a plain double-click passes true, one with Ctrl
    // false.
    vm_->importAudio(audioPath(*t).toStdString(), std::nullopt, !commandHeld, std::nullopt);
    return true;
}

// True means only that the request was handed over. The request can be dereferenced because
// track(row) has just shown that the row exists, the one condition landingRequest() has for
// returning a value.
bool StudioSongsBrowser::openInStudio(int row) {
    const library::Track* t = track(row);
    if (!t || !audioExists(*t) || !vm_) return false;
    // Landing reports its own failure through the view model.
    vm_->land(*landingRequest(row));
    return true;
}

// Announces just the rows whose flag flipped, and only the roles built from it, so the view keeps
// its place where a model reset would lose it.
void StudioSongsBrowser::refreshFiles() {
    for (size_t i = 0; i < rows_.size(); ++i) {
        const bool now = audioExists(rows_[i].track);
        if (now == rows_[i].exists) continue;
        rows_[i].exists = now;
        const QModelIndex at = index(int(i));
        emit dataChanged(at, at, {AudioExistsRole, ToolTipRole, HintRole});
    }
    // A folder made or removed since is watched (or dropped) from now on.
    watchFolders();
}

void StudioSongsBrowser::rebuild() {
    const auto found = StudioLibrarySearch::filter(tracks(), query_);
    beginResetModel();
    rows_.clear();
    for (const library::Track* t : found) {
        // The cap stops the rows, not the search: with 75 matches and maxRows at 60, found holds
        // 75 and rows_ 60.
        if (rows_.size() == size_t(maxRows)) break;
        rows_.push_back({*t, audioExists(*t)});
    }
    anyMatch_ = !found.empty();
    endResetModel();
    watchFolders();
    emit songsChanged();
}

// Brings the watcher in line with the rows by taking the difference both ways, so folders still
// wanted are not removed and added again. With no rows every watch is dropped.
void StudioSongsBrowser::watchFolders() {
    QSet<QString> wanted;
    for (const Row& r : rows_) {
        // The nearest folder that is there: a song's sub-folder may come later.
        QFileInfo dir(QFileInfo(audioPath(r.track)).absolutePath());
        // Climbs to the parent until a folder exists: for /a/b/c/x.wav with only /a there, it goes
        // from /a/b/c to /a/b to /a. At the root both paths are equal, which ends the loop.
        while (!dir.isDir() && dir.absoluteFilePath() != dir.absolutePath())
            dir = QFileInfo(dir.absolutePath());
        if (dir.isDir()) wanted.insert(dir.absoluteFilePath());
    }
    const QStringList watched = watcher_.directories();
    for (const QString& d : watched)
        if (!wanted.contains(d)) watcher_.removePath(d);
    for (const QString& d : wanted)
        if (!watched.contains(d)) watcher_.addPath(d);
}

}  // namespace velkor::studio::browser
