/*
 * Edits an artist profile on working copies and shows its social links as list rows ordered by
 * key. The constructor fills the copies from the given profile, setters and link actions change
 * only them, and profile() merges them into a new value. Changes to the artist name, the new
 * link's key or the set of links pass through changing(), which announces the flags derived from
 * them.
 */
#include "velkor/publisher/screens/artist_profile_draft.hpp"

#include <iterator>

namespace velkor::publisher::screens {

// The list is flat: a valid parent is a row, and rows have no children.
int SocialLinkRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(links_.size());
}

QVariant SocialLinkRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= int(links_.size())) return {};
    const auto it = std::next(links_.begin(), index.row());
    const QString key = QString::fromStdString(it->first);
    switch (role) {
    case KeyRole:
        return key;
    case LabelRole:
        return platformLabel(key);
    case UrlRole:
        return QString::fromStdString(it->second);
    default:
        return {};
    }
}

QHash<int, QByteArray> SocialLinkRows::roleNames() const {
    return {{KeyRole, "key"}, {LabelRole, "label"}, {UrlRole, "url"}};
}

void SocialLinkRows::reset(SocialLinks links) {
    beginResetModel();
    links_ = std::move(links);
    endResetModel();
}

int SocialLinkRows::rowOf(const std::string& key) const {
    const auto it = links_.find(key);
    return it == links_.end() ? -1 : int(std::distance(links_.begin(), it));
}

void SocialLinkRows::put(const std::string& key, const std::string& url) {
    if (const int row = rowOf(key); row >= 0) {
        auto& stored = links_[key];
        // An unchanged URL emits nothing, so writing back the shown text causes no further update.
        if (stored == url) return;
        stored = url;
        emit dataChanged(index(row), index(row), {UrlRole});
        return;
    }
    // The row must be known before the insert is announced, so lower_bound finds where the key
    // will land: "instagram" put between "bandcamp" and "spotify" gets row 1.
    const int row = int(std::distance(links_.begin(), links_.lower_bound(key)));
    beginInsertRows({}, row, row);
    links_.emplace(key, url);
    endInsertRows();
}

bool SocialLinkRows::remove(const std::string& key) {
    const int row = rowOf(key);
    if (row < 0) return false;
    beginRemoveRows({}, row, row);
    links_.erase(key);
    endRemoveRows();
    return true;
}

ArtistProfileDraft::ArtistProfileDraft(ArtistProfile profile, QObject* parent)
    : QObject(parent),
      profile_(std::move(profile)),
      artistName_(QString::fromStdString(profile_.artistName)),
      website_(QString::fromStdString(profile_.website)) {
    links_.reset(profile_.socialLinks);
}

// Takes the three flags before the change and compares them afterwards, so a signal goes out only
// for a flag that flipped.
template <class F>
void ArtistProfileDraft::changing(F&& change) {
    const bool save = canSave(), add = canAddLink(), none = showsNoLinks();
    change();
    if (save != canSave()) emit canSaveChanged();
    if (add != canAddLink()) emit canAddLinkChanged();
    if (none != showsNoLinks()) emit showsNoLinksChanged();
}

void ArtistProfileDraft::setArtistName(const QString& name) {
    if (name == artistName_) return;
    changing([&] { artistName_ = name; });
    emit artistNameChanged();
}

void ArtistProfileDraft::setWebsite(const QString& website) {
    if (website == website_) return;
    website_ = website;
    emit websiteChanged();
}

void ArtistProfileDraft::setNewLinkKey(const QString& key) {
    if (key == newLinkKey_) return;
    changing([&] { newLinkKey_ = key; });
    emit newLinkKeyChanged();
}

void ArtistProfileDraft::setNewLinkValue(const QString& value) {
    if (value == newLinkValue_) return;
    newLinkValue_ = value;
    emit newLinkValueChanged();
}

// " Spotify " is stored as "spotify"; a key already present gets its URL replaced. If either text
// is blank after trimming, nothing changes and the typed input stays.
void ArtistProfileDraft::addLink() {
    const QString key = sheetTrim(newLinkKey_).toLower();
    const QString url = sheetTrim(newLinkValue_);
    if (key.isEmpty() || url.isEmpty()) return;
    changing([&] { links_.put(key.toStdString(), url.toStdString()); });
    setNewLinkKey({});
    setNewLinkValue({});
}

void ArtistProfileDraft::removeLink(const QString& key) {
    changing([&] { links_.remove(key.toStdString()); });
}

void ArtistProfileDraft::setLinkURL(const QString& key, const QString& url) {
    // Only a row on screen writes here; its key is in the copy.
    if (!links_.links().contains(key.toStdString())) return;
    links_.put(key.toStdString(), url.toStdString());
}

ArtistProfile ArtistProfileDraft::profile() const {
    // Starting from the original carries over the fields not edited here.
    ArtistProfile p = profile_;
    p.artistName = artistName_.toStdString();
    p.website = website_.toStdString();
    p.socialLinks = links_.links();
    return p;
}

}  // namespace velkor::publisher::screens
