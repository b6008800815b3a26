#pragma once
// What an artwork square shows: an image scaled to fill and cropped, or the
// placeholder of its owner's text, clipped to a circle for an artist and to a
// square with 8-point rounded corners for an album or a track.

#include <QImage>
#include <QString>
#include <QUuid>

#include <variant>

class QPainter;

namespace velkor::library::artwork {

struct ArtistArtwork {
    QString name;
    bool operator==(const ArtistArtwork&) const = default;
};
struct AlbumArtwork {
    QString artist;
    QString album;
    bool operator==(const AlbumArtwork&) const = default;
};
struct TrackArtwork {
    QUuid id;
    bool operator==(const TrackArtwork&) const = default;
};
using ArtworkType = std::variant<ArtistArtwork, AlbumArtwork, TrackArtwork>;

inline constexpr double artworkCornerRadius = 8;

// The text the placeholder is made from: the name; artist, "|" and album;
// the id as 36 upper-case characters.
QString artworkPlaceholderText(const ArtworkType& type);

// Paints the square (0, 0, size, size): `image` when it is not null, else
// the placeholder, inside the type's clip, antialiased; outside it nothing.
// An album's or a track's square rounds its corners by `cornerRadius`.
void drawArtwork(QPainter& painter, const ArtworkType& type, const QImage& image, double size,
                 double cornerRadius = artworkCornerRadius);
// The same for any picture: `image`, else the placeholder made from
// `placeholderText`, in a square rounded by `cornerRadius` (a disc with `disc`).
void drawArtworkShape(QPainter& painter, const QImage& image, QStringView placeholderText,
                      double size, double cornerRadius, bool disc = false);

}  // namespace velkor::library::artwork
