/*
 * Keeps a list model and a few header values in step with the publisher store's artist profiles.
 * The store's change signals lead to storeMoved, which rebuilds the rows, the count text and the
 * content state and announces only what differs. User actions run the other way, as calls on the
 * store with the back end passed along, and the store's signals bring the outcome back to the
 * rows. Editing and deleting each hold their own copy of a profile, so a list that changes
 * meanwhile does not disturb an open sheet or question.
 */
#include "velkor/publisher/screens/artist_profiles_presenter.hpp"

#include <algorithm>

#include "velkor/publisher/screens/artist_profile_rules.hpp"

namespace velkor::publisher::screens {

namespace {

QStringList chipLabels(const SocialLinks& links) {
    QStringList out;
    for (const QString& key : chipKeys(links))
        out.push_back(platformLabel(key));
    return out;
}

}  // namespace

// The list is flat: a valid parent is a row, and rows have no children.
int ArtistProfileRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ArtistProfileRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= int(rows_.size())) return {};
    const ArtistProfile& p = rows_[std::size_t(index.row())];
    switch (role) {
    case IdRole:
        return QString::fromStdString(p.id);
    case NameRole:
        return QString::fromStdString(p.artistName);
    case AvatarLetterRole:
        return avatarLetter(QString::fromStdString(p.artistName));
    // Worked out on each read and not stored in the row, so a changed selection reaches the view
    // only through the dataChanged that apply() sends.
    case ActiveRole:
        return selected_ == p.id;
    case WebsiteRole:
        return QString::fromStdString(p.website);
    case ChipsRole:
        return chipLabels(p.socialLinks);
    default:
        return {};
    }
}

QHash<int, QByteArray> ArtistProfileRows::roleNames() const {
    return {{IdRole, "profileId"},         {NameRole, "artistName"},
            {AvatarLetterRole, "avatarLetter"}, {ActiveRole, "active"},
            {WebsiteRole, "website"},      {ChipsRole, "chips"}};
}

// After step i, rows 0 to i hold profiles 0 to i. With rows A B C and profiles C A, C moves up to
// give C A B, A already fits, and B is removed at the end. Rows that stay are moved or updated,
// not rebuilt, so a view can keep its state for them.
void ArtistProfileRows::apply(const std::vector<ArtistProfile>& profiles,
                              const OptionalText& selected) {
    const OptionalText wasSelected = selected_;
    // Set before the walk, since a view may call data() as soon as dataChanged arrives.
    selected_ = selected;
    // One walk: row i becomes profiles[i], moving a later row with the same id
    // up, or inserting; rows left over at the end go.
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const ArtistProfile& want = profiles[i];
        if (i < rows_.size() && rows_[i].id == want.id) {
            // The active mark is not part of the profile, so comparing profiles misses it. When
            // the selection goes from a to b, this is true for rows a and b and false for the
            // rest.
            const bool activeMoved = (wasSelected == want.id) != (selected_ == want.id);
            if (!(rows_[i] == want) || activeMoved) {
                rows_[i] = want;
                emit dataChanged(index(int(i)), index(int(i)));
            }
            continue;
        }
        // Rows before i are settled, so the search starts at i. A second profile with the same id
        // therefore cannot pull back the row of the first; it gets a row of its own.
        const auto later = std::find_if(rows_.begin() + std::ptrdiff_t(std::min(i, rows_.size())),
                                        rows_.end(),
                                        [&](const ArtistProfile& p) { return p.id == want.id; });
        if (later != rows_.end()) {
            // Row i did not match, so from is greater than i. That meets Qt's rule that a move's
            // target lies outside the moved range.
            const int from = int(later - rows_.begin());
            beginMoveRows({}, from, from, {}, int(i));
            // Taken out before erase destroys it. The erase also invalidates the iterator, so the
            // insert counts afresh from begin().
            ArtistProfile moved = std::move(*later);
            rows_.erase(later);
            rows_.insert(rows_.begin() + std::ptrdiff_t(i), std::move(moved));
            endMoveRows();
            const bool activeMoved = (wasSelected == want.id) != (selected_ == want.id);
            if (!(rows_[i] == want) || activeMoved) {
                rows_[i] = want;
                emit dataChanged(index(int(i)), index(int(i)));
            }
            continue;
        }
        // A new row needs no dataChanged: it arrives with its final values, and selected_ is
        // already the new one.
        beginInsertRows({}, int(i), int(i));
        rows_.insert(rows_.begin() + std::ptrdiff_t(i), want);
        endInsertRows();
    }
    if (rows_.size() > profiles.size()) {
        // The last row is inclusive, hence the -1: with 5 rows and 3 profiles, rows 3 to 4 go.
        beginRemoveRows({}, int(profiles.size()), int(rows_.size()) - 1);
        rows_.resize(profiles.size());
        endRemoveRows();
    }
}

ArtistProfilesPresenter::ArtistProfilesPresenter(QObject* parent) : QObject(parent) {
    // Fills the header before a store is set: "0/5 profiles", creation allowed, content Loading.
    storeMoved();
}

ArtistProfilesPresenter::~ArtistProfilesPresenter() = default;

// The old connections go first, then the new store is followed and read at once, because its
// signals tell only of later changes. A null store empties the rows.
void ArtistProfilesPresenter::setStore(PublisherStore* store) {
    if (store == store_) return;
    for (const auto& c : watches_)
        disconnect(c);
    watches_.clear();
    store_ = store;
    follow();
    storeMoved();
    emit storeChanged();
}

void ArtistProfilesPresenter::setBackend(backend::BackendViewModel* backend) {
    if (backend == backend_) return;
    backend_ = backend;
    emit backendChanged();
}

void ArtistProfilesPresenter::follow() {
    if (!store_) return;
    // The four signals must share one signature, or the braced list has no common type to loop
    // over.
    for (auto signal : {&PublisherStore::artistProfilesChanged, &PublisherStore::maxArtistsChanged,
                        &PublisherStore::profilesLoadedChanged,
                        &PublisherStore::selectedProfileIdChanged})
        watches_.push_back(connect(store_, signal, this, &ArtistProfilesPresenter::storeMoved));
}

void ArtistProfilesPresenter::storeMoved() {
    // A named local, because the reference below may be bound to it until the end of the method.
    const std::vector<ArtistProfile> none;
    const auto& profiles = store_ ? store_->artistProfiles() : none;
    rows_.apply(profiles, store_ ? store_->selectedProfileId() : OptionalText());
    // Without a store: the new store's own starting values.
    const qint64 limit = store_ ? store_->maxArtists() : 5;
    const QString count = QStringLiteral("%1/%2 profiles").arg(profiles.size()).arg(limit);
    // Strictly below the limit: with a limit of 5, four profiles leave room and five do not.
    const bool canCreate = qint64(profiles.size()) < limit;
    if (count != countText_ || canCreate != canCreate_) {
        countText_ = count;
        canCreate_ = canCreate;
        emit headerChanged();
    }
    // Profiles at hand win over the loaded flag, so a list stays visible whatever the flag says.
    // Empty needs a store that reports a finished load; otherwise no profiles means Loading.
    const ContentState content = !profiles.empty()                   ? ContentState::List
                                 : store_ && store_->profilesLoaded() ? ContentState::Empty
                                                                      : ContentState::Loading;
    if (content != content_) {
        content_ = content;
        emit contentStateChanged();
    }
}

QString ArtistProfilesPresenter::countText() const {
    return countText_;
}

bool ArtistProfilesPresenter::canCreateProfile() const {
    return canCreate_;
}

ArtistProfilesPresenter::ContentState ArtistProfilesPresenter::contentState() const {
    return content_;
}

void ArtistProfilesPresenter::setShowNewProfileSheet(bool shown) {
    if (shown == showNewProfileSheet_) return;
    showNewProfileSheet_ = shown;
    emit showNewProfileSheetChanged();
}

QString ArtistProfilesPresenter::deleteMessage() const {
    if (!profileToDelete_) return {};
    // There is a single arg call, so a "%1" inside the artist's name is left as it is.
    return QStringLiteral("Are you sure you want to delete the profile \"%1\"? Tracks using this "
                          "profile must be reassigned first.")
        .arg(QString::fromStdString(profileToDelete_->artistName));
}

// Returns a copy, and nothing for a row outside the list, so callers can ignore a row number that
// no longer fits.
std::optional<ArtistProfile> ArtistProfilesPresenter::profileAt(int row) const {
    const auto& profiles = rows_.profiles();
    if (row < 0 || row >= int(profiles.size())) return std::nullopt;
    return profiles[std::size_t(row)];
}

// Fetches only while the store has not loaded; refresh() asks regardless.
void ArtistProfilesPresenter::appeared() {
    if (store_ && !store_->profilesLoaded()) store_->fetchArtistProfiles(backend_);
}

void ArtistProfilesPresenter::refresh() {
    if (store_) store_->fetchArtistProfiles(backend_);
}

void ArtistProfilesPresenter::createProfile(const QString& name) {
    if (store_) store_->createArtistProfile(name.toStdString(), backend_);
}

// The rows are not touched here. The active mark moves once the store reports its new selection.
void ArtistProfilesPresenter::selectProfile(int row) {
    if (const auto p = profileAt(row); p && store_) store_->setSelectedProfileId(p->id);
}

// The draft starts from a copy, so typing does not reach the rows; saveEditedProfile is what
// passes it to the store.
void ArtistProfilesPresenter::editProfile(int row) {
    const auto p = profileAt(row);
    if (!p) return;
    editing_ = std::make_unique<ArtistProfileDraft>(*p);
    emit editingProfileChanged();
}

void ArtistProfilesPresenter::saveEditedProfile() {
    if (!editing_ || !editing_->canSave()) return;
    // Read out before closeEditSheet gives the draft away. The sheet closes without waiting for
    // the store's answer.
    const ArtistProfile edited = editing_->profile();
    closeEditSheet();
    if (store_) store_->updateArtistProfile(edited, backend_);
}

// The release leaves editing_ null before the signal, so a listener that reads it again finds no
// draft.
void ArtistProfilesPresenter::closeEditSheet() {
    if (!editing_) return;
    // The sheet may still read the copy while it closes.
    editing_.release()->deleteLater();
    emit editingProfileChanged();
}

void ArtistProfilesPresenter::requestDelete(int row) {
    const auto p = profileAt(row);
    if (!p) return;
    // The profile is kept, not its row number, as the rows may move while the question is open.
    profileToDelete_ = *p;
    emit profileToDeleteChanged();
}

void ArtistProfilesPresenter::confirmDelete() {
    if (!profileToDelete_) return;
    // The store gets the profile before cancelDelete clears it. Without a store the question just
    // closes.
    if (store_) store_->deleteArtistProfile(*profileToDelete_, backend_);
    cancelDelete();
}

void ArtistProfilesPresenter::cancelDelete() {
    if (!profileToDelete_) return;
    profileToDelete_.reset();
    emit profileToDeleteChanged();
}

}  // namespace velkor::publisher::screens
