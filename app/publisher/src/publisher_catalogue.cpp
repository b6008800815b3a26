// The user's published tracks: one page fetched through the local back end and
// matched to the library tracks they came from, the field-by-field comparison,
// edits of a published track's metadata and taking one down.

#include <QString>

#include <algorithm>
#include <cmath>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/ids.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/studio/kit/number_reader.hpp"

#include "store_task.hpp"

namespace velkor::publisher {

namespace {

namespace AppLog = foundation::AppLog;
using foundation::Toasts::Style;

constexpr std::int64_t kCataloguePage = 50;  // the one page the store holds

// A side of a comparison: trimmed of white space and line breaks; empty is absent.
std::optional<QString> normalised(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    QString t = QString::fromStdString(*value).trimmed();
    // A text of nothing but spaces ends up the same as a missing one, so the two do not show as a
    // difference.
    if (t.isEmpty()) return std::nullopt;
    return t;
}

// A catalogue text as a library field: none when empty.
std::optional<std::string> unlessEmpty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// A library field as pushed: trimmed of white space and line breaks, empty when absent.
std::string trimmedText(const std::optional<std::string>& value) {
    return value ? QString::fromStdString(*value).trimmed().toStdString() : std::string();
}

// Gives a missing back end an error text, so callers can send it down the same path as a call that
// failed.
std::string notRunning() {
    return backend::BackendError(backend::RPCClientError::notRunning()).description();
}

}  // namespace

// Turns the site's text id into the type that library tracks use, so the two can be compared
// directly. The fetch and the import both match through it, and a text that does not parse simply
// matches nothing.
std::optional<QUuid> studioTrackUuid(const std::string& text) {
    const auto id = foundation::Uuid::parse(text);
    if (!id) return std::nullopt;
    return QUuid::fromRfc4122(QByteArrayView(id->bytes.data(), qsizetype(id->bytes.size())));
}

// Searches only the page now held and fetches nothing. The result is a copy, so it stays valid
// when the catalogue is replaced, but it does not follow later changes.
std::optional<CatalogueTrack> PublisherStore::catalogueTrackForLibraryTrack(
    const QUuid& trackId) const {
    const std::string text = studioTrackIdText(trackId);
    for (const CatalogueTrack& t : catalogueTracks_)
        if (t.studioTrackId == text) return t;
    return std::nullopt;
}

// Both sides go through normalised before they are compared. A local genre of " Rock " equals
// "Rock", and an absent one equals "", while "Rock" against "" yields an entry with "Rock" and an
// empty text. The fetch and the import use only whether the result is empty.
std::vector<MetadataDiff> PublisherStore::computeDiffs(const library::Track& local,
                                                       const CatalogueTrack& site) {
    std::optional<std::string> localBpm;
    // The site holds the bpm as text, so the local number is turned into text and compared in that
    // form.
    if (local.bpm) localBpm = bpmText(*local.bpm);  // none without a whole 64-bit form
    const std::pair<const char*, std::pair<std::optional<std::string>, std::string>> fields[] = {
        {"title", {local.title, site.title}},
        {"artist", {local.artist, site.artist}},
        {"album", {local.album, site.album}},
        {"genre", {local.genre, site.genre}},
        {"lyrics", {local.lyrics, site.lyrics}},
        {"bpm", {localBpm, site.bpm}},
        {"key", {local.key, site.musicalKey}},
        {"mood", {local.mood, site.mood}},
    };
    std::vector<MetadataDiff> out;
    for (const auto& [name, sides] : fields) {
        const std::optional<QString> mine = normalised(sides.first);
        const std::optional<QString> theirs = normalised(sides.second);
        if (mine == theirs) continue;
        // The id is made afresh on each call, so it cannot be used to recognise the same
        // difference in a later result.
        out.push_back({QUuid::createUuid(), name, mine.value_or(QString()).toStdString(),
                       theirs.value_or(QString()).toStdString()});
    }
    return out;
}

// The future carries no value: the outcome is read from the catalogue state and, when a library is
// given, from the import states.
QFuture<void> PublisherStore::fetchCatalogue(backend::BackendViewModel* backend,
                                             library::LibraryStore* library) {
    auto done = startedPromise();
    QFuture<void> f = done->future();
    runFetch(backend, library, library != nullptr, done);
    return f;
}

// The back end and library are held as QPointers because either may be destroyed while the
// coroutine is suspended. Each is tested after a wait, before it is used.
foundation::MainTask PublisherStore::runFetch(QPointer<backend::BackendViewModel> backend,
                                              QPointer<library::LibraryStore> library,
                                              bool matchLibrary,
                                              std::shared_ptr<QPromise<void>> done) {
    Finish finish{std::move(done)};
    const std::optional<AuthContext> auth = co_await validAuthContext();
    if (!auth) co_return;
    // Set only once there is a valid sign-in; without one the function has already returned and
    // does not touch the state.
    setCatalogueState({CatalogueLoadState::Kind::loading, 0, {}});
    if (!backend) {
        setCatalogueState({CatalogueLoadState::Kind::failed, 0, notRunning()});
        co_return;
    }
    const auto page =
        co_await backend->fetchCatalogue(auth->keycloakId, 0, kCataloguePage, auth->accessToken);
    if (!page) {
        setCatalogueState({CatalogueLoadState::Kind::failed, 0, page.error().description()});
        co_return;
    }
    std::vector<CatalogueTrack> tracks;
    tracks.reserve(page->tracks.size());
    for (const JSONObject& o : page->tracks)
        tracks.push_back(CatalogueTrack::from(o));
    // The tracks go in before the state becomes loaded, so whoever reacts to that state finds the
    // new page in place. The total is the site's own count and can exceed the tracks held: with
    // 120 published, one page of 50 still reports 120.
    setCatalogue(std::move(tracks));
    setCatalogueState({CatalogueLoadState::Kind::loaded, page->total, {}});
    if (!matchLibrary || !library) co_return;

    // The matches are gathered in a copy and assigned once after the loop, not once per track.
    // Starting from the current states keeps the entries of tracks that match nothing, such as a
    // failed import.
    ImportStates states = importStates_;
    const std::vector<library::Track>& local = library->tracks();
    for (const CatalogueTrack& t : catalogueTracks_) {
        const std::optional<QUuid> id = studioTrackUuid(t.studioTrackId);
        if (!id) continue;
        const auto it = std::find_if(local.begin(), local.end(),
                                     [&](const library::Track& l) { return l.id == *id; });
        if (it == local.end()) continue;
        // The flag says whether the two sides differ, so a library track with the same id but an
        // edited title is marked as existing and different.
        states[t.trackId] = {CatalogueImportState::AlreadyExists{
            *id, !computeDiffs(*it, t).empty()}};
    }
    assign(importStates_, std::move(states), &PublisherStore::importStatesChanged);
}

// Fills the update from the whole track, not from what changed. Callers must therefore pass a
// complete CatalogueTrack, since a field left blank goes into the update blank. A newly editable
// field has to be copied here too, or edits to it will not be sent.
backend::PublishedTrackUpdate PublisherStore::catalogueUpdate(const CatalogueTrack& t,
                                                              const AuthContext& auth) {
    backend::PublishedTrackUpdate u;
    u.trackId = t.trackId;
    u.keycloakId = auth.keycloakId;
    u.title = t.title;
    u.genre = t.genre;
    u.artist = t.artist;
    u.album = t.album;
    u.bpm = t.bpm;
    u.musicalKey = t.musicalKey;
    u.lyrics = t.lyrics;
    u.artistProfileId = t.artistProfileId;
    u.description = t.description;
    u.backstory = t.backstory;
    u.backstoryVisibility = t.backstoryVisibility;
    u.subgenre = t.subgenre;
    u.mood = t.mood;
    u.energy = t.energy;
    u.language = t.language;
    u.isExplicit = t.isExplicit;
    u.tags = t.tags;
    u.credits = encodeCredits(t.credits);
    u.isrc = t.isrc;  // the bridge leaves an empty one out
    u.accessToken = auth.accessToken;  // likewise
    return u;
}

QFuture<void> PublisherStore::updateCatalogueTrack(const CatalogueTrack& track,
                                                   backend::BackendViewModel* backend) {
    auto done = startedPromise();
    QFuture<void> f = done->future();
    runUpdate(track, backend, done);
    return f;
}

// The track is taken by value because the caller's reference may be gone by the time the coroutine
// resumes.
foundation::MainTask PublisherStore::runUpdate(CatalogueTrack track,
                                               QPointer<backend::BackendViewModel> backend,
                                               std::shared_ptr<QPromise<void>> done) {
    Finish finish{std::move(done)};
    const std::optional<AuthContext> auth = co_await validAuthContext();
    if (!auth) co_return;
    // Collects the reason from either cause, a missing back end or a refused call, so that both
    // are reported once below.
    std::optional<std::string> failure;
    if (!backend) {
        failure = notRunning();
    } else {
        const auto sent = co_await backend->updatePublishedTrack(catalogueUpdate(track, *auth));
        if (!sent) failure = sent.error().description();
    }
    if (failure) {
        // The failure text is also handed on here, a step runUnpublish does not take.
        handleBridgeError(*failure);
        AppLog::error("Failed to update catalogue track: " + *failure);
        foundation::ToastManager::shared().show(QStringLiteral("Failed to update track metadata"),
                                                Style::Error, 3);
        co_return;
    }
    // Looked up only after the reply, because the catalogue may have been replaced during the
    // wait. If the track is no longer held, the site keeps the edit and the page stays as it is.
    const auto it = std::find_if(catalogueTracks_.begin(), catalogueTracks_.end(),
                                 [&](const CatalogueTrack& t) { return t.trackId == track.trackId; });
    if (it == catalogueTracks_.end()) co_return;
    std::vector<CatalogueTrack> tracks = catalogueTracks_;
    // The iterator belongs to the old vector, so its position is turned into an index for the
    // copy. The copy then goes through setCatalogue like any other change to the page.
    tracks[std::size_t(it - catalogueTracks_.begin())] = std::move(track);
    setCatalogue(std::move(tracks));
}

QFuture<void> PublisherStore::unpublishCatalogueTrack(const CatalogueTrack& track,
                                                      backend::BackendViewModel* backend) {
    auto done = startedPromise();
    QFuture<void> f = done->future();
    runUnpublish(track, backend, done);
    return f;
}

foundation::MainTask PublisherStore::runUnpublish(CatalogueTrack track,
                                                  QPointer<backend::BackendViewModel> backend,
                                                  std::shared_ptr<QPromise<void>> done) {
    Finish finish{std::move(done)};
    const std::optional<AuthContext> auth = co_await validAuthContext();
    if (!auth) co_return;
    std::optional<std::string> failure;
    if (!backend) {
        failure = notRunning();
    } else {
        const auto sent =
            co_await backend->unpublishTrack(track.trackId, auth->keycloakId, auth->accessToken);
        if (!sent) failure = sent.error().description();
    }
    if (failure) {
        // A dead session is not read from this failure: the user stays signed in.
        AppLog::error("Failed to unpublish track: " + *failure);
        foundation::ToastManager::shared().show(
            QString::fromStdString("Unpublish failed: " + track.title), Style::Error, 3);
        co_return;
    }
    // Built from the catalogue as it stands after the reply, so a page fetched meanwhile is kept.
    // If the track is not in it, nothing is dropped.
    std::vector<CatalogueTrack> kept;
    for (const CatalogueTrack& t : catalogueTracks_)
        if (t.trackId != track.trackId) kept.push_back(t);
    setCatalogue(std::move(kept));
    // The total is the site's count, not the length of the page, so it is lowered separately: 120
    // becomes 119, and 0 stays 0. In the other states there is no loaded total to correct.
    if (catalogueState_.kind == CatalogueLoadState::Kind::loaded)
        setCatalogueState({CatalogueLoadState::Kind::loaded,
                           std::max<std::int64_t>(catalogueState_.totalCount - 1, 0),
                           {}});
    foundation::ToastManager::shared().show(
        QString::fromStdString("Unpublished: " + track.title), Style::Warning, 3);
}

// Text that does not read as a finite number becomes no bpm, which keeps infinity and NaN out of
// library tracks. The import uses it as well.
std::optional<double> PublisherStore::readBpm(const std::string& text) {
    const QString t = QString::fromStdString(text);
    const std::optional<double> v = studio::kit::read_number_exactly(t);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

void PublisherStore::updateLocalMetadataFromCatalogue(const CatalogueTrack& site,
                                                      const QUuid& localTrackId,
                                                      library::LibraryStore* library) {
    if (!library) return;
    const std::vector<library::Track>& tracks = library->tracks();
    const auto it = std::find_if(tracks.begin(), tracks.end(),
                                 [&](const library::Track& t) { return t.id == localTrackId; });
    if (it == tracks.end()) return;
    // The library's list is read-only here, so a copy is edited and handed back through
    // updateTrack. Fields not assigned below, such as the audio file name, keep their local
    // values.
    library::Track track = *it;
    track.title = site.title;
    // The site's side wins even when it is blank: an empty artist there clears the local one, and
    // an unreadable bpm clears the local number.
    track.artist = unlessEmpty(site.artist);
    track.genre = unlessEmpty(site.genre);
    track.lyrics = unlessEmpty(site.lyrics);
    track.key = unlessEmpty(site.musicalKey);
    track.bpm = readBpm(site.bpm);
    library->updateTrack(track);
    ImportStates states = importStates_;
    states[site.trackId] = {CatalogueImportState::AlreadyExists{localTrackId, false}};
    assign(importStates_, std::move(states), &PublisherStore::importStatesChanged);
    AppLog::info("Updated local metadata for " + site.title + " from catalogue");
}

// Starts from the site's track so that its id and the fields not overwritten here, such as
// description and tags, survive; catalogueUpdate sends those too. For the text fields an absent
// local value overwrites the site's with an empty one.
CatalogueTrack PublisherStore::withLocalMetadata(const library::Track& local,
                                                 const CatalogueTrack& site) {
    CatalogueTrack copy = site;
    copy.title = local.title;
    copy.artist = trimmedText(local.artist);
    copy.album = trimmedText(local.album);
    copy.genre = trimmedText(local.genre);
    copy.lyrics = trimmedText(local.lyrics);
    copy.mood = trimmedText(local.mood);
    copy.musicalKey = trimmedText(local.key);
    // A bpm without a whole 64-bit form is sent as none, as the comparison reads it.
    copy.bpm = local.bpm ? bpmText(*local.bpm).value_or(std::string()) : std::string();
    // Credits differ from the texts above: when the library has none, the site's are kept rather
    // than cleared.
    if (local.credits) copy.credits = *local.credits;
    return copy;
}

// Goes through updateCatalogueTrack, so a push reports failures and refreshes the held page just
// as a hand edit does.
QFuture<void> PublisherStore::pushLocalMetadataToServer(const library::Track& local,
                                                       const CatalogueTrack& site,
                                                       backend::BackendViewModel* backend) {
    return updateCatalogueTrack(withLocalMetadata(local, site), backend);
}

}  // namespace velkor::publisher
