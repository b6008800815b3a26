#include "velkor/publisher/publisher_store.hpp"

namespace velkor::publisher {

std::optional<CatalogueTrack> PublisherStore::catalogueTrackForLibraryTrack(
    const QUuid& trackId) const {
    const std::string text = studioTrackIdText(trackId);
    for (const CatalogueTrack& t : catalogue_)
        if (t.studioTrackId == text) return t;
    return std::nullopt;
}

void PublisherStore::setCatalogueForTesting(std::vector<CatalogueTrack> tracks) {
    catalogue_ = std::move(tracks);
    publishedIds_.clear();
    for (const CatalogueTrack& t : catalogue_)
        if (!t.studioTrackId.empty()) publishedIds_.insert(t.studioTrackId);
    catalogueState_ = {CatalogueLoadState::Kind::loaded, int(catalogue_.size()), {}};
    emit catalogueChanged();
}

}  // namespace velkor::publisher
