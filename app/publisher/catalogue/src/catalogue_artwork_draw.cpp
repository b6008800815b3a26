/*
 * Draws a catalogue track's artwork with the library's shape drawing and names its image file.
 */
#include "velkor/publisher/catalogue/catalogue_artwork_draw.hpp"

#include <QPainter>

#include "velkor/foundation/plain_name.hpp"
#include "velkor/library/artwork/artwork_draw.hpp"

namespace velkor::publisher::catalogue {

void drawCatalogueArtwork(QPainter& painter, const CatalogueArtworkFrame& frame) {
    // The plain rounded rectangle stands for the continuous corner.
    library::artwork::drawArtworkShape(painter, frame.image, frame.trackId, frame.size,
                              frame.radius);
}

std::optional<QString> catalogueArtworkFileName(const QString& trackId, bool thumbnail) {
    // The id becomes part of a file name, so one that isPlainName rejects gets none. An accepted
    // id "ab1" gives "catalogue-ab1.jpg", or "catalogue-thumb-ab1.jpg" for the thumbnail.
    if (!foundation::isPlainName(trackId.toStdString())) return std::nullopt;
    return (thumbnail ? QStringLiteral("catalogue-thumb-") : QStringLiteral("catalogue-")) +
           trackId + QStringLiteral(".jpg");
}

}  // namespace velkor::publisher::catalogue
