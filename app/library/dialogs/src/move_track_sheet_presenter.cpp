/*
 * Backs a sheet that picks a new artist and album for a track, offering the names a library has
 * and letting the user type new ones. The choices live in two TextBindings owned elsewhere; this
 * class listens to them and rebuilds the album list whenever the artist changes. While the sheet
 * is inactive, the lists are not read from the library but marked stale_, and setActive(true)
 * catches up with one refresh(). The class changes only the bindings: it moves no track and adds
 * no name to the library.
 */
#include "velkor/library/dialogs/move_track_sheet_presenter.hpp"

#include "velkor/library/dialogs/name_sheet_rules.hpp"

namespace velkor::library::dialogs {

namespace {

// Makes sure that first is in the list exactly where it belongs: names A, B with first X give X,
// A, B, while A, X stay as they are.
QStringList namesWith(const std::vector<std::string>& names, const QString& first) {
    QStringList out;
    out.reserve(qsizetype(names.size()) + 1);
    for (const auto& n : names)
        out.push_back(QString::fromStdString(n));
    // The fallback name stays in its sorted place when the store lists it.
    if (!out.contains(first)) out.prepend(first);
    return out;
}

// A missing or null entry gives nullopt, but an empty string remains a value;
// currentLocationText() treats the two differently.
std::optional<QString> optionalField(const QVariantMap& fields, const char* key) {
    const QVariant v = fields.value(QLatin1String(key));
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toString();
}

}  // namespace

MoveTrackSheetPresenter::MoveTrackSheetPresenter(QObject* parent) : QObject(parent) {
    // Gives both pickers their fallback entry before any library is set.
    artists_ = namesWith({}, unknownArtist);
    albums_ = namesWith({}, singles);
    // Typing a new name is passed on as rowsChanged, since canCreateArtist() and canCreateAlbum()
    // depend on the typed text.
    connect(&newArtist_, &foundation::TextBinding::textChanged, this,
            &MoveTrackSheetPresenter::rowsChanged);
    connect(&newAlbum_, &foundation::TextBinding::textChanged, this,
            &MoveTrackSheetPresenter::rowsChanged);
}

void MoveTrackSheetPresenter::setLibrary(LibraryStore* library) {
    if (library == library_) return;
    // Must come before library_ is replaced in use, or changes in the former library would still
    // refresh these lists.
    disconnect(libraryConn_);
    library_ = library;
    if (library_)
        libraryConn_ = connect(library_, &LibraryStore::tracksChanged, this,
                               &MoveTrackSheetPresenter::refresh);
    emit libraryChanged();
    refresh();
}

void MoveTrackSheetPresenter::setSelectedArtist(foundation::TextBinding* binding) {
    if (binding == artist_) return;
    disconnect(artistConn_);
    artist_ = binding;
    if (artist_)
        artistConn_ = connect(artist_, &foundation::TextBinding::textChanged, this, [this] {
            // The albums are renewed before choiceChanged, so whoever looks up the chosen album
            // then searches the new artist's list. refreshAlbums() leaves choiceChanged to its
            // callers.
            refreshAlbums();
            emit choiceChanged();
        });
    emit selectedArtistChanged();
    refreshAlbums();
    emit choiceChanged();
}

void MoveTrackSheetPresenter::setSelectedAlbum(foundation::TextBinding* binding) {
    if (binding == album_) return;
    disconnect(albumConn_);
    album_ = binding;
    if (album_)
        albumConn_ = connect(album_, &foundation::TextBinding::textChanged, this,
                             &MoveTrackSheetPresenter::choiceChanged);
    emit selectedAlbumChanged();
    emit choiceChanged();
}

QString MoveTrackSheetPresenter::artistText() const {
    return artist_ ? artist_->text() : QString();
}

QString MoveTrackSheetPresenter::albumText() const {
    return album_ ? album_->text() : QString();
}

// An empty choice shows as the fallback name, for artist and album separately.
QString MoveTrackSheetPresenter::newLocationText() const {
    const QString artist = artistText();
    const QString album = albumText();
    return (artist.isEmpty() ? QString(unknownArtist) : artist) + " / " +
           (album.isEmpty() ? QString(singles) : album);
}

void MoveTrackSheetPresenter::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    emit activeChanged();
    if (active_ && stale_) refresh();
}

void MoveTrackSheetPresenter::refresh() {
    if (!active_) {
        stale_ = true;
        return;
    }
    stale_ = false;
    const QStringList artists =
        namesWith(library_ ? library_->getAllArtists() : std::vector<std::string>{}, unknownArtist);
    // Remembered so that the last condition can call refreshAlbums() first. With the operands
    // swapped, a moved artist list would short-circuit it and leave the albums old.
    const bool artistsMoved = artists != artists_;
    if (artistsMoved) {
        artists_ = artists;
        emit availableArtistsChanged();
    }
    // The pickers' entries for the chosen names may have moved with the lists.
    if (refreshAlbums() || artistsMoved) emit choiceChanged();
}

// Returns whether the list changed. When inactive it only sets stale_, and the later refresh()
// renews artists and albums together.
bool MoveTrackSheetPresenter::refreshAlbums() {
    if (!active_) {
        stale_ = true;
        return false;
    }
    std::vector<std::string> names;
    if (library_) {
        const QString artist = artistText();
        // An empty artist text is passed as nullopt, not as an artist with an empty name.
        names = library_->getAllAlbums(artist.isEmpty() ? std::nullopt
                                                        : std::optional(artist.toStdString()));
    }
    const QStringList albums = namesWith(names, singles);
    if (albums == albums_) return false;
    albums_ = albums;
    emit availableAlbumsChanged();
    return true;
}

void MoveTrackSheetPresenter::setTrack(const Track& track) {
    auto opt = [](const std::optional<std::string>& v) {
        return v ? std::optional(QString::fromStdString(*v)) : std::nullopt;
    };
    title_ = QString::fromStdString(track.title);
    trackArtist_ = opt(track.artist);
    trackAlbum_ = opt(track.album);
    emit trackChanged();
}

void MoveTrackSheetPresenter::setTrackFields(const QVariantMap& fields) {
    title_ = fields.value("title").toString();
    trackArtist_ = optionalField(fields, "artist");
    trackAlbum_ = optionalField(fields, "album");
    emit trackChanged();
}

QString MoveTrackSheetPresenter::currentLocationText() const {
    const QString head = "Current Location: ";
    // Without an artist the album is not consulted: a track with only the album "Demo" still shows
    // both fallback names.
    if (!trackArtist_) return head + unknownArtist + " / " + singles;
    return head + *trackArtist_ + " / " + (trackAlbum_ ? *trackAlbum_ : QString(singles));
}

bool MoveTrackSheetPresenter::canCreateArtist() const {
    return nameSheetCanCreate(newArtist_.text());
}

bool MoveTrackSheetPresenter::canCreateAlbum() const {
    return nameSheetCanCreate(newAlbum_.text());
}

void MoveTrackSheetPresenter::chooseArtist(const QString& name) {
    // The binding's textChanged then brings the album list up to date through the connection made
    // in setSelectedArtist().
    if (artist_) artist_->setText(name);
}

void MoveTrackSheetPresenter::chooseAlbum(const QString& name) {
    if (album_) album_->setText(name);
}

// Takes both flags at once so that reset() closes the two rows with a single signal; the other
// callers pass the flag they don't touch unchanged.
void MoveTrackSheetPresenter::setRows(bool artist, bool album) {
    if (artist == showNewArtist_ && album == showNewAlbum_) return;
    showNewArtist_ = artist;
    showNewAlbum_ = album;
    emit rowsChanged();
}

void MoveTrackSheetPresenter::openNewArtist() {
    setRows(true, showNewAlbum_);
}

void MoveTrackSheetPresenter::cancelNewArtist() {
    setRows(false, showNewAlbum_);
    newArtist_.setText({});
}

void MoveTrackSheetPresenter::createNewArtist() {
    if (!canCreateArtist()) return;
    // As typed: no trimming, no check against the names there are.
    chooseArtist(newArtist_.text());
    setRows(false, showNewAlbum_);
    newArtist_.setText({});
}

void MoveTrackSheetPresenter::openNewAlbum() {
    setRows(showNewArtist_, true);
}

void MoveTrackSheetPresenter::cancelNewAlbum() {
    setRows(showNewArtist_, false);
    newAlbum_.setText({});
}

void MoveTrackSheetPresenter::createNewAlbum() {
    if (!canCreateAlbum()) return;
    // The name must be handed over before newAlbum_ is cleared below, as it is read from there.
    chooseAlbum(newAlbum_.text());
    setRows(showNewArtist_, false);
    newAlbum_.setText({});
}

// Clears the typed names and open rows but leaves the chosen artist and album in their bindings.
// On an inactive sheet the refresh() only marks the lists stale.
void MoveTrackSheetPresenter::reset() {
    setRows(false, false);
    newArtist_.setText({});
    newAlbum_.setText({});
    refresh();
}

}  // namespace velkor::library::dialogs
