#pragma once
// What a catalogue artwork square shows, without Quick: the published image
// scaled to fill and cropped about its centre, or the placeholder of the
// track id, clipped to a square with corners of radius 6.

#include <QImage>
#include <QString>

#include <optional>

class QPainter;

namespace velkor::publisher::catalogue {

inline constexpr double catalogueArtworkRadius = 6;

struct CatalogueArtworkFrame {
    QImage image;  // null: the placeholder
    QString trackId;
    double size = 0;
    double radius = catalogueArtworkRadius;  // the detail panel's square rounds by 12
    bool operator==(const CatalogueArtworkFrame&) const = default;
};

// Paints the square (0, 0, size, size), antialiased; outside it nothing.
void drawCatalogueArtwork(QPainter& painter, const CatalogueArtworkFrame& frame);

// The cache file's name: "catalogue-thumb-" + id + ".jpg" for a view with a
// thumbnail address, else "catalogue-" + id + ".jpg"; none for an id that is
// not one plain name (it would name a file elsewhere).
std::optional<QString> catalogueArtworkFileName(const QString& trackId, bool thumbnail);

}  // namespace velkor::publisher::catalogue
