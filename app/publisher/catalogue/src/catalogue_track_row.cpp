/*
 * Binds one row to a catalogue presenter and a track id, and turns the signals of the presenter,
 * the row's state and the player into a single changed signal. Both setters go through follow
 * before they emit inputsChanged, so listeners already read the new state.
 */
#include "velkor/publisher/catalogue/catalogue_track_row.hpp"

#include "velkor/publisher/catalogue/catalogue_preview.hpp"

namespace velkor::publisher::catalogue {

void CatalogueTrackRow::setCatalogue(CataloguePresenter* c) {
    if (c == catalogue_) return;
    catalogue_ = c;
    follow();
    emit inputsChanged();
}

void CatalogueTrackRow::setTrackId(const QString& id) {
    if (id == trackId_) return;
    trackId_ = id;
    follow();
    emit inputsChanged();
}

void CatalogueTrackRow::follow() {
    for (const auto& c : watches_)
        disconnect(c);
    watches_.clear();
    // Both pointers are looked up again on each pass, and playerChanged leads back here, so a
    // replaced player is not watched any longer.
    state_ = catalogue_ ? catalogue_->listModel()->rowState(trackId_) : nullptr;
    player_ = catalogue_ ? catalogue_->player() : nullptr;
    const auto redraw = [this] { emit changed(); };
    if (catalogue_) {
        watches_.push_back(connect(catalogue_, &CataloguePresenter::derivedChanged, this, redraw));
        watches_.push_back(
            connect(catalogue_, &CataloguePresenter::playerChanged, this, [this] { follow(); }));
    }
    if (state_) watches_.push_back(connect(state_, &CatalogueRowState::changed, this, redraw));
    if (player_) {
        watches_.push_back(connect(player_, &player::AudioPlayer::isPlayingChanged, this, redraw));
        watches_.push_back(connect(player_, &player::AudioPlayer::currentURLChanged, this, redraw));
    }
    // What followMore adds to this list is disconnected with the rest on the next pass.
    followMore(watches_);
    emit changed();
}

const CatalogueTrack* CatalogueTrackRow::track() const {
    return catalogue_ ? catalogue_->catalogueTrack(trackId_) : nullptr;
}

bool CatalogueTrackRow::isPlayingThis() const {
    return isPlayingCataloguePreview(player_, trackId_);
}

}  // namespace velkor::publisher::catalogue
