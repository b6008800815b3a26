/*
 * Gives an album row's preview button its symbol, help text and action, from the track and playing
 * state the base class follows.
 */
#include "velkor/publisher/catalogue/catalogue_album_row.hpp"

#include "velkor/publisher/catalogue/catalogue_preview.hpp"

namespace velkor::publisher::catalogue {

bool CatalogueAlbumRowPresenter::hasPreview() const {
    const CatalogueTrack* t = track();
    return t && !t->audioUrl.empty();
}

QString CatalogueAlbumRowPresenter::previewSymbol() const {
    return isPlayingThis() ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill");
}

QString CatalogueAlbumRowPresenter::previewHelp() const {
    return isPlayingThis() ? QStringLiteral("Pause") : QStringLiteral("Play preview");
}

foundation::MainTask CatalogueAlbumRowPresenter::togglePlaybackTask() {
    const CatalogueTrack* t = track();
    // An empty task comes back for an unknown track, a missing audio URL or a preview still
    // downloading, so a second tap starts nothing new.
    if (!t || t->audioUrl.empty() || isStreaming()) return {};
    return toggleCataloguePlayback(*t, player_, state_, "CatalogueAlbumTrackRow");
}

}  // namespace velkor::publisher::catalogue
