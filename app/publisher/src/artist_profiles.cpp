// The account's artist profiles: listed with the site's limit, created,
// edited and deleted through the local back end, and the one selected for a
// release that names none. Each operation is a task on the GUI thread that
// first asks for the session and does nothing without one.

#include <QPointer>
#include <QPromise>

#include <algorithm>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/publisher/publisher_store.hpp"

#include "store_task.hpp"

namespace velkor::publisher {

namespace {

using foundation::Toasts::Style;

// The limit a store shows before the site reports one, and in place of a
// report below 1.
constexpr qint64 kDefaultMaxArtists = 5;

// The text is read as UTF-8, so an artist name with accents or non-Latin letters reaches the
// screen intact.
void toast(const std::string& text, Style style) {
    foundation::ToastManager::shared().show(QString::fromStdString(text), style, 3);
}

}  // namespace

// The common end of a failed account request, used by the dashboard's fetches as well. The
// description goes to the log and, if the caller asks, to handleBridgeError; the user sees only
// the fixed toast text. The description is appended directly, so logText has to bring its own ":
// ".
void PublisherStore::reportAccountFailure(const std::string& description, const char* logText,
                                          const char* toastText, bool signOutWhenDead) {
    if (signOutWhenDead) handleBridgeError(description);
    foundation::AppLog::error(std::string(logText) + description);
    toast(toastText, Style::Error);
}

// An empty optional clears the selection. The id is not checked against the list here;
// listProfilesTask replaces an id that the fetched list lacks.
void PublisherStore::setSelectedProfileId(OptionalText profileId) {
    assign(selectedProfileId_, std::move(profileId), &PublisherStore::selectedProfileIdChanged);
}

// The returned future carries no outcome: a caller learns that the work has ended, and reads
// success or failure from the store's properties, the toast and the log. The other public
// operations here follow the same pattern.
QFuture<void> PublisherStore::fetchArtistProfiles(backend::BackendViewModel* backend) {
    auto done = startedPromise();
    QFuture<void> f = done->future();
    listProfilesTask(backend, done);
    return f;
}

// The name is taken by value and moved into the task, because the coroutine still needs it after
// this function has returned.
QFuture<void> PublisherStore::createArtistProfile(std::string name,
                                                  backend::BackendViewModel* backend) {
    auto done = startedPromise();
    QFuture<void> f = done->future();
    createProfileTask(std::move(name), backend, done);
    return f;
}

QFuture<void> PublisherStore::updateArtistProfile(ArtistProfile profile,
                                                  backend::BackendViewModel* backend) {
    auto done = startedPromise();
    QFuture<void> f = done->future();
    updateProfileTask(std::move(profile), backend, done);
    return f;
}

QFuture<void> PublisherStore::deleteArtistProfile(ArtistProfile profile,
                                                  backend::BackendViewModel* backend) {
    auto done = startedPromise();
    QFuture<void> f = done->future();
    deleteProfileTask(std::move(profile), backend, done);
    return f;
}

foundation::MainTask PublisherStore::listProfilesTask(QPointer<backend::BackendViewModel> backend,
                                                      std::shared_ptr<QPromise<void>> done) {
    // The promise is handed to this local at once, so the early co_return paths below need no
    // completion code of their own. Keep it the first statement of each task.
    Finish finish{std::move(done)};
    const std::optional<AuthContext> session = co_await validAuthContext();
    // The back end is tested after the await, not before it: the QPointer turns null if the object
    // is destroyed while the session is being fetched.
    if (!session || !backend) co_return;
    const auto listed = co_await backend->listArtistProfiles(session->keycloakId,
                                                             session->accessToken);
    // Leaving here keeps the former list, limit and selection.
    if (!listed) {
        reportAccountFailure(listed.error().description(), "Failed to fetch artist profiles: ",
                             "Failed to load artist profiles", true);
        co_return;
    }
    std::vector<ArtistProfile> profiles;
    profiles.reserve(listed->profiles.size());
    for (const JSONObject& o : listed->profiles)
        profiles.push_back(ArtistProfile::from(o));
    assign(artistProfiles_, std::move(profiles), &PublisherStore::artistProfilesChanged);
    // A reported 12 is stored as 12, while a reported 0 becomes 5.
    assign(maxArtists_, listed->maxArtists >= 1 ? qint64(listed->maxArtists) : kDefaultMaxArtists,
           &PublisherStore::maxArtistsChanged);
    // Set after the list and the limit, so a slot that reacts to this flag can read both. A failed
    // fetch does not reach this line.
    assign(profilesLoaded_, true, &PublisherStore::profilesLoadedChanged);
    // The selection stays on a listed profile: the first one when nothing, or
    // a profile the site no longer has, was selected.
    const bool known =
        selectedProfileId_ &&
        std::any_of(artistProfiles_.begin(), artistProfiles_.end(),
                    [&](const ArtistProfile& p) { return p.id == *selectedProfileId_; });
    // This must run after the new list is stored, since both the search and the fallback read it.
    // With "b" selected and "a" and "c" listed, the selection becomes "a"; with an empty list it
    // is cleared.
    if (!known)
        setSelectedProfileId(artistProfiles_.empty() ? OptionalText()
                                                     : OptionalText(artistProfiles_.front().id));
}

foundation::MainTask PublisherStore::createProfileTask(std::string name,
                                                       QPointer<backend::BackendViewModel> backend,
                                                       std::shared_ptr<QPromise<void>> done) {
    Finish finish{std::move(done)};
    const std::optional<AuthContext> session = co_await validAuthContext();
    if (!session || !backend) co_return;
    // The site's limit is only shown, never enforced here.
    const auto created =
        co_await backend->createArtistProfile(session->keycloakId, name, session->accessToken);
    if (!created) {
        reportAccountFailure(created.error().description(), "Failed to create artist profile: ",
                             "Failed to create profile", true);
        co_return;
    }
    ArtistProfile profile = ArtistProfile::from(*created);
    // The id is copied out first, because the next line moves the profile into the list.
    std::string id = profile.id;
    artistProfiles_.push_back(std::move(profile));
    // The list was changed in place and not through assign, so the signal has to be sent by hand.
    // It goes out before the selection changes, so that a slot on the selection finds the new
    // profile already listed.
    emit artistProfilesChanged();
    setSelectedProfileId(std::move(id));
    // The name asked for, even where the site stored it otherwise.
    toast("Profile created: " + name, Style::Success);
}

foundation::MainTask PublisherStore::updateProfileTask(ArtistProfile profile,
                                                       QPointer<backend::BackendViewModel> backend,
                                                       std::shared_ptr<QPromise<void>> done) {
    Finish finish{std::move(done)};
    const std::optional<AuthContext> session = co_await validAuthContext();
    if (!session || !backend) co_return;
    // Every field goes every time: an empty website as "", no links as {}.
    backend::ArtistProfileUpdate update;
    update.profileId = profile.id;
    update.keycloakId = session->keycloakId;
    update.artistName = profile.artistName;
    update.website = profile.website;
    update.socialLinks = profile.socialLinks;
    update.accessToken = session->accessToken;
    // The reply is used only to tell success from failure; the list below takes the values that
    // were sent.
    const auto updated = co_await backend->updateArtistProfile(update);
    if (!updated) {
        reportAccountFailure(updated.error().description(), "Failed to update artist profile: ",
                             "Failed to update profile", true);
        co_return;
    }
    // The search comes after the await because the list may have been replaced meanwhile. A
    // profile no longer in it is not added again, though the success toast still appears.
    const auto it = std::find_if(artistProfiles_.begin(), artistProfiles_.end(),
                                 [&](const ArtistProfile& p) { return p.id == profile.id; });
    // An edit that changed nothing sends no signal, which spares the views a needless rebuild.
    if (it != artistProfiles_.end() && !(*it == profile)) {
        *it = profile;
        emit artistProfilesChanged();
    }
    toast("Profile updated: " + profile.artistName, Style::Success);
}

foundation::MainTask PublisherStore::deleteProfileTask(ArtistProfile profile,
                                                       QPointer<backend::BackendViewModel> backend,
                                                       std::shared_ptr<QPromise<void>> done) {
    Finish finish{std::move(done)};
    const std::optional<AuthContext> session = co_await validAuthContext();
    if (!session || !backend) co_return;
    const auto deleted =
        co_await backend->deleteArtistProfile(profile.id, session->keycloakId, session->accessToken);
    if (!deleted) {
        // A refused delete leaves the session as it is, whatever the reason.
        reportAccountFailure(deleted.error().description(), "Failed to delete artist profile: ",
                             "Failed to delete profile", false);
        co_return;
    }
    // The count can be 0 when a refresh has already dropped the profile while the request was out;
    // then there is no change to announce.
    const auto gone = std::erase_if(artistProfiles_,
                                    [&](const ArtistProfile& p) { return p.id == profile.id; });
    if (gone > 0) emit artistProfilesChanged();
    // Checked after the erase, so that front() is a remaining profile: deleting the selected "a"
    // from "a" and "b" selects "b". An empty selection equals no id and stays empty.
    if (selectedProfileId_ == profile.id)
        setSelectedProfileId(artistProfiles_.empty() ? OptionalText()
                                                     : OptionalText(artistProfiles_.front().id));
    toast("Profile deleted: " + profile.artistName, Style::Warning);
}

}  // namespace velkor::publisher
