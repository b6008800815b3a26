/*
 * Turns the library's artist groups into three QML lists: artists with track counts, albums of the
 * chosen artist, and an indented folder preview. A store signal or a new library leads through
 * tracksDidChange() to refresh(), or only sets a stale flag while the sheet is inactive. refresh()
 * keeps the groups it read, and refreshAlbums() filters that copy, so choosing an artist never
 * reads the store again. The create forms pass their typed name to the store, print the outcome
 * and then empty the field.
 */
#include "velkor/library/view/artist_album_manager_presenter.hpp"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "velkor/foundation/print_line.hpp"
#include "velkor/library/file_store.hpp"

namespace velkor::library::view {

namespace {

// U+1F4C1, the folder sign of the preview's lines.
QString folderSign() {
    return QString::fromUtf8("\xF0\x9F\x93\x81");
}

QString countText(std::int64_t n) {
    return QString::number(n) + QStringLiteral(" track(s)");
}

}  // namespace

// ---------------------------------------------------------------- the rows

int OrganizerRowsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is one of its own rows, which has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

// A row outside the list or an unknown role gives an invalid QVariant instead of reading past the
// vector.
QVariant OrganizerRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const Row& r = rows_[size_t(index.row())];
    if (role == NameRole) return r.name;
    if (role == DetailRole) return r.detail;
    return {};
}

// These are the names QML delegates bind to, so a rename here must be made in them too.
QHash<int, QByteArray> OrganizerRowsModel::roleNames() const {
    return {{NameRole, "name"}, {DetailRole, "detail"}};
}

void OrganizerRowsModel::setRows(std::vector<Row> rows) {
    // The four-iterator form of std::equal also compares lengths, so an added or removed row
    // counts as different names. Going from A, B to A, B, C resets the model; a new count for B
    // alone takes the loop below and signals row 1 only, which lets a view keep its delegates.
    const bool sameNames =
        std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end(),
                   [](const Row& a, const Row& b) { return a.name == b.name; });
    if (!sameNames) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows_[i] == rows[i]) continue;
        rows_[i] = std::move(rows[i]);
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

int FolderPreviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(lines_.size());
}

QVariant FolderPreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const Line& l = lines_[size_t(index.row())];
    if (role == TextRole) return l.text;
    if (role == SecondaryRole) return l.secondary;
    if (role == GapRole) return l.gap;
    return {};
}

QHash<int, QByteArray> FolderPreviewModel::roleNames() const {
    return {{TextRole, "line"}, {SecondaryRole, "secondary"}, {GapRole, "gap"}};
}

// Lines have no key to match them by, so one differing line resets the whole model; an identical
// list signals nothing.
void FolderPreviewModel::setLines(std::vector<Line> lines) {
    if (lines == lines_) return;
    beginResetModel();
    lines_ = std::move(lines);
    endResetModel();
}

// ---------------------------------------------------------------- the presenter

ArtistAlbumManagerPresenter::ArtistAlbumManagerPresenter(QObject* parent) : QObject(parent) {
    // With no library yet this leaves the preview holding just its "Audio/" line and the other two
    // lists empty.
    refresh();
}

ArtistAlbumManagerPresenter::~ArtistAlbumManagerPresenter() {
    // Disconnected here because the QObject base would do it only after this class's members are
    // gone.
    disconnect(tracksConnection_);
}

void ArtistAlbumManagerPresenter::print(const std::string& line) const {
    foundation::print_line(print_, line);
}

QString ArtistAlbumManagerPresenter::fixedFontFamily() {
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

void ArtistAlbumManagerPresenter::setLibrary(LibraryStore* library) {
    if (library == library_) return;
    // Must come before the new connection overwrites the handle, or the old store would go on
    // triggering refreshes. A handle that was never connected is harmless here.
    disconnect(tracksConnection_);
    library_ = library;
    if (library_)
        tracksConnection_ = connect(library_.data(), &LibraryStore::tracksChanged, this,
                                    &ArtistAlbumManagerPresenter::tracksDidChange);
    emit libraryChanged();
    tracksDidChange();
}

// However many changes arrived off screen, becoming active reads the store once. activeChanged
// goes out first, so its handlers still see the old lists.
void ArtistAlbumManagerPresenter::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    emit activeChanged();
    if (active_ && stale_) refresh();
}

void ArtistAlbumManagerPresenter::tracksDidChange() {
    if (active_)
        refresh();
    else
        stale_ = true;
}

// Gives -1 both when nothing is chosen and when the chosen name is no longer among the artists.
int ArtistAlbumManagerPresenter::selectedArtistRow() const {
    if (!hasSelectedArtist_) return -1;
    const auto& rows = artists_.rows();
    const auto it = std::find_if(rows.begin(), rows.end(),
                                 [&](const auto& r) { return r.name == selectedArtist_; });
    return it == rows.end() ? -1 : int(it - rows.begin());
}

void ArtistAlbumManagerPresenter::selectArtist(const QString& name) {
    // The flag is tested as well as the name: with nothing chosen the stored name is empty, and
    // choosing the artist with the empty name must still go through.
    if (hasSelectedArtist_ && name == selectedArtist_) return;
    hasSelectedArtist_ = true;
    selectedArtist_ = name;
    emit selectionChanged();
    refreshAlbums();
    // lastSelectedRow_ holds the row last announced, so the signal fires only when the number
    // really moves.
    if (selectedArtistRow() != lastSelectedRow_) {
        lastSelectedRow_ = selectedArtistRow();
        emit selectedRowChanged();
    }
}

void ArtistAlbumManagerPresenter::clearSelection() {
    if (!hasSelectedArtist_) return;
    hasSelectedArtist_ = false;
    selectedArtist_.clear();
    emit selectionChanged();
    refreshAlbums();
    if (lastSelectedRow_ != -1) {
        lastSelectedRow_ = -1;
        emit selectedRowChanged();
    }
}

QString ArtistAlbumManagerPresenter::albumsTitle() const {
    return hasSelectedArtist_ ? QStringLiteral("Albums by ") + selectedArtist_ : QString();
}

void ArtistAlbumManagerPresenter::setShowNewArtistSheet(bool show) {
    if (show == showNewArtistSheet_) return;
    showNewArtistSheet_ = show;
    emit showNewArtistSheetChanged();
}

void ArtistAlbumManagerPresenter::setShowNewAlbumSheet(bool show) {
    if (show == showNewAlbumSheet_) return;
    showNewAlbumSheet_ = show;
    // The form keeps the artist it was opened for, whatever is chosen meanwhile.
    if (show) albumSheetArtist_ = hasSelectedArtist_ ? selectedArtist_ : QString();
    // Set before the signal, which also announces albumSheetArtist. Closing the form clears this
    // flag but leaves the name.
    albumSheetHasArtist_ = show && hasSelectedArtist_;
    emit showNewAlbumSheetChanged();
}

void ArtistAlbumManagerPresenter::refresh() {
    stale_ = false;
    std::vector<OrganizerRowsModel::Row> rows;
    std::vector<FolderPreviewModel::Line> lines;
    // An artist with two albums gives four lines with gaps 0, 4, 2, 2, indented by 0, 2, 4 and 4
    // spaces.
    lines.push_back({folderSign() + QStringLiteral(" Audio/"), false, 0});
    groups_ = library_ ? library_->getArtistGroups() : std::vector<LibraryArtistGroup>{};
    for (const LibraryArtistGroup& g : groups_) {
        const QString artist = QString::fromStdString(g.name);
        rows.push_back({artist, countText(g.trackCount)});
        lines.push_back({QStringLiteral("  ") + folderSign() + u' ' + artist + u'/', false, 4});
        for (const auto& [album, count] : g.albums)
            lines.push_back({QStringLiteral("    ") + folderSign() + u' ' +
                                 QString::fromStdString(album) + u'/',
                             true, 2});
    }
    artists_.setRows(std::move(rows));
    preview_.setLines(std::move(lines));
    // Needs groups_ already replaced above. The row check after it needs the new artist rows: an
    // artist added ahead of the chosen one moves it from row 2 to 3, which is signalled though the
    // selection is the same.
    refreshAlbums();
    if (selectedArtistRow() != lastSelectedRow_) {
        lastSelectedRow_ = selectedArtistRow();
        emit selectedRowChanged();
    }
}

// A chosen artist missing from the groups gives an empty list but stays chosen, so its albums show
// again if a later refresh brings it back.
void ArtistAlbumManagerPresenter::refreshAlbums() {
    std::vector<OrganizerRowsModel::Row> rows;
    if (hasSelectedArtist_) {
        const std::string artist = selectedArtist_.toStdString();
        const auto g = std::find_if(groups_.begin(), groups_.end(),
                                    [&](const LibraryArtistGroup& a) { return a.name == artist; });
        if (g != groups_.end())
            for (const auto& [album, count] : g->albums)
                rows.push_back({QString::fromStdString(album), countText(count)});
    }
    albums_.setRows(std::move(rows));
}

void ArtistAlbumManagerPresenter::createNewArtist() {
    const QString name = newArtistName_.text();
    // Blanks are a name: nothing is trimmed.
    if (name.isEmpty() || !library_) return;
    const std::string n = name.toStdString();
    const auto created = library_->createArtist(name);
    switch (created.outcome) {
        case LibraryStore::FolderCreated::made:
            print("[LibraryManager] Created artist: " + n);
            break;
        case LibraryStore::FolderCreated::outside:
            print("[LibraryManager] Not created: " + n);
            break;
        case LibraryStore::FolderCreated::failed:
            print("[LibraryManager] Failed to create artist: " + n + ": " + created.reason);
            break;
    }
    // Reached after all three outcomes, so a refused or failed name is not kept for another try.
    newArtistName_.setText(QString());
}

void ArtistAlbumManagerPresenter::createNewAlbum(const QString& artist) {
    const QString name = newAlbumName_.text();
    if (name.isEmpty() || !library_) return;
    const std::string what = name.toStdString() + " for " + artist.toStdString();
    const auto created = library_->createAlbum(artist, name);
    switch (created.outcome) {
        case LibraryStore::FolderCreated::made:
            print("[LibraryManager] Created album: " + what);
            break;
        case LibraryStore::FolderCreated::outside:
            print("[LibraryManager] Not created: " + what);
            break;
        case LibraryStore::FolderCreated::failed:
            print("[LibraryManager] Failed to create album: " + what + ": " + created.reason);
            break;
    }
    newAlbumName_.setText(QString());
}

void ArtistAlbumManagerPresenter::saveNewArtist() {
    createNewArtist();
    setShowNewArtistSheet(false);
}

void ArtistAlbumManagerPresenter::cancelNewArtist() {
    newArtistName_.setText(QString());
    setShowNewArtistSheet(false);
}

void ArtistAlbumManagerPresenter::saveNewAlbum() {
    // Must run before the form is closed, since closing resets albumSheetHasArtist_. The flag, not
    // an empty name, tells "no artist", as an empty artist name is valid.
    if (albumSheetHasArtist_) createNewAlbum(albumSheetArtist_);
    setShowNewAlbumSheet(false);
}

void ArtistAlbumManagerPresenter::cancelNewAlbum() {
    // Emptied so that the next opening does not start with the abandoned text.
    newAlbumName_.setText(QString());
    setShowNewAlbumSheet(false);
}

void ArtistAlbumManagerPresenter::organizeAllFiles() {
    if (library_) library_->organizeAllTracks();
}

void ArtistAlbumManagerPresenter::showInFiles() {
    if (!library_) return;
    const QUrl folder = QUrl::fromLocalFile(library_->fileStore().audioDirectory());
    if (openURL_)
        openURL_(folder);
    else
        QDesktopServices::openUrl(folder);
}

}  // namespace velkor::library::view
