/*
 * Keeps the artist and album input fields in step with a MusicParametersModel and offers
 * suggestions from the library. Edits flow from the text bindings into the parameters, and
 * parameter changes flow back into the texts. The album suggestions follow the current artist, so
 * an artist change rebuilds the lists, as does a change of the library's tracks.
 */
#include "velkor/create/organization_fields.hpp"

#include "velkor/library/library_store.hpp"

namespace velkor::create {

namespace {

// Compares whole names exactly, case included, and keeps order and duplicates.
QStringList without(const std::vector<std::string>& names, const char* reserved) {
    QStringList out;
    for (const auto& n : names)
        if (n != reserved) out << QString::fromStdString(n);
    return out;
}

}  // namespace

QStringList artistSuggestions(const std::vector<std::string>& artists) {
    return without(artists, "Working Files");
}

QStringList albumSuggestions(const std::vector<std::string>& albums) {
    return without(albums, "Unsorted");
}

// An empty artist field means no filter, not an artist with an empty name.
std::optional<std::string> albumFilter(const QString& artist) {
    if (artist.isEmpty()) return std::nullopt;
    return artist.toStdString();
}

OrganizationFieldsPresenter::OrganizationFieldsPresenter(QObject* parent) : QObject(parent) {
    // An edit in a field (typed or picked) is stored exactly as it stands.
    connect(&artist_, &foundation::TextBinding::textChanged, this, [this] {
        if (parameters_) parameters_->setArtist(artist_.text());
    });
    connect(&album_, &foundation::TextBinding::textChanged, this, [this] {
        if (parameters_) parameters_->setAlbum(album_.text());
    });
}

void OrganizationFieldsPresenter::setParameters(MusicParametersModel* p) {
    if (p == parameters_.data()) return;
    for (const auto& c : parameterWatch_)
        disconnect(c);
    parameterWatch_.clear();
    parameters_ = p;
    if (p) {
        // The artist needs a rebuild because it filters the album suggestions; the album affects
        // only its own text.
        parameterWatch_.push_back(connect(p, &MusicParametersModel::artistChanged, this, [this] {
            pullTexts();
            rebuild();
        }));
        parameterWatch_.push_back(
            connect(p, &MusicParametersModel::albumChanged, this, [this] { pullTexts(); }));
    }
    // Without parameters the texts stay as they were, while the rebuild drops the artist filter.
    pullTexts();
    rebuild();
    emit parametersChanged();
}

QObject* OrganizationFieldsPresenter::library() const {
    return library_.data();
}

// An object of another type casts to null and so removes the current library.
void OrganizationFieldsPresenter::setLibrary(QObject* o) {
    auto* store = qobject_cast<library::LibraryStore*>(o);
    if (store == library_.data()) return;
    disconnect(libraryWatch_);
    library_ = store;
    if (store)
        libraryWatch_ = connect(store, &library::LibraryStore::tracksChanged, this,
                                &OrganizationFieldsPresenter::rebuild);
    rebuild();
    emit libraryChanged();
}

void OrganizationFieldsPresenter::pullTexts() {
    if (!parameters_) return;
    // If this triggers textChanged, the text goes back to setArtist, which ignores the equal
    // value, so the loop ends.
    artist_.setText(parameters_->artist());
    album_.setText(parameters_->album());
}

void OrganizationFieldsPresenter::rebuild() {
    QStringList artists;
    QStringList albums;
    if (library_) {
        artists = create::artistSuggestions(library_->getAllArtists());
        const QString artist = parameters_ ? parameters_->artist() : QString();
        albums = create::albumSuggestions(library_->getAllAlbums(albumFilter(artist)));
    }
    // Signals only on a real difference, so open suggestion lists are not reset needlessly.
    if (artists != artists_) {
        artists_ = std::move(artists);
        emit artistSuggestionsChanged();
    }
    if (albums != albums_) {
        albums_ = std::move(albums);
        emit albumSuggestionsChanged();
    }
}

}  // namespace velkor::create
