#include "velkor/publisher/catalogue/catalogue_album_row.hpp"

#include "velkor/publisher/catalogue/catalogue_preview.hpp"

namespace velkor::publisher::catalogue {

CatalogueAlbumRowPresenter::CatalogueAlbumRowPresenter(QObject* parent) : QObject(parent) {}

void CatalogueAlbumRowPresenter::setCatalogue(CataloguePresenter* c) {
    if (c == catalogue_) return;
    catalogue_ = c;
    follow();
    emit inputsChanged();
}

void CatalogueAlbumRowPresenter::setTrackId(const QString& id) {
    if (id == trackId_) return;
    trackId_ = id;
    follow();
    emit inputsChanged();
}

void CatalogueAlbumRowPresenter::follow() {
    for (const auto& c : watches_)
        disconnect(c);
    watches_.clear();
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
        watches_.push_back(connect(player_, &library::AudioPlayer::isPlayingChanged, this, redraw));
        watches_.push_back(connect(player_, &library::AudioPlayer::currentURLChanged, this, redraw));
    }
    emit changed();
}

bool CatalogueAlbumRowPresenter::hasPreview() const {
    const CatalogueTrack* t = catalogue_ ? catalogue_->catalogueTrack(trackId_) : nullptr;
    return t && !t->audioUrl.empty();
}

bool CatalogueAlbumRowPresenter::isPlayingThis() const {
    return isPlayingCataloguePreview(player_, trackId_);
}

QString CatalogueAlbumRowPresenter::previewSymbol() const {
    return isPlayingThis() ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill");
}

QString CatalogueAlbumRowPresenter::previewHelp() const {
    return isPlayingThis() ? QStringLiteral("Pause") : QStringLiteral("Play preview");
}

foundation::MainTask CatalogueAlbumRowPresenter::togglePlaybackTask() {
    const CatalogueTrack* t = catalogue_ ? catalogue_->catalogueTrack(trackId_) : nullptr;
    if (!t || t->audioUrl.empty() || isStreaming()) return {};
    return toggleCataloguePlayback(*t, player_, state_, "CatalogueAlbumTrackRow");
}

}  // namespace velkor::publisher::catalogue
