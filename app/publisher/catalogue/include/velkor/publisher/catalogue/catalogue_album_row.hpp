#pragma once
// The play button of one album row, without Quick: the preview shared with
// the list rows (the same file, player and per-track state the list keeps by
// id, so a list row and an album row of one track show one playing state),
// logged under the album row's own tag.

#include <QString>
#include <QtQml/qqmlregistration.h>

#include "velkor/foundation/main_task.hpp"
#include "velkor/publisher/catalogue/catalogue_track_row.hpp"

namespace velkor::publisher::catalogue {

// The base spelled in full: the QML type registration reads it by name.
class CatalogueAlbumRowPresenter : public velkor::publisher::catalogue::CatalogueTrackRow {
    Q_OBJECT
    QML_ELEMENT
    // The button is there only for a track with an audio address.
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY changed FINAL)
    Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY changed FINAL)
    Q_PROPERTY(bool isPlayingThis READ isPlayingThis NOTIFY changed FINAL)
    // "pause.circle.fill" while this track plays, else "play.circle.fill".
    Q_PROPERTY(QString previewSymbol READ previewSymbol NOTIFY changed FINAL)
    // "Pause" while this track plays, else "Play preview".
    Q_PROPERTY(QString previewHelp READ previewHelp NOTIFY changed FINAL)

  public:
    explicit CatalogueAlbumRowPresenter(QObject* parent = nullptr)
        : CatalogueTrackRow(parent) {}

    bool hasPreview() const;
    QString previewSymbol() const;
    QString previewHelp() const;

    // The play button's click (its task; tests wait for it). Nothing while streaming.
    foundation::MainTask togglePlaybackTask();
    Q_INVOKABLE void togglePlayback() { togglePlaybackTask(); }
};

}  // namespace velkor::publisher::catalogue
