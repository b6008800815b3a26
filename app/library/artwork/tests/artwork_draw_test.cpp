// One artwork square as the view paints it: clip shapes, the placeholder's
// text, an image filling and cropped.

#include <gtest/gtest.h>

#include <QPainter>

#include "velkor/library/artwork/album_art.hpp"
#include "velkor/library/artwork/artwork_draw.hpp"

using namespace velkor::library::artwork;

namespace artwork_draw_test {

QImage paintSquare(const ArtworkType& type, const QImage& image, int size) {
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    drawArtwork(p, type, image, size);
    return out;
}

const ArtworkType kTypes[] = {ArtistArtwork{"Nova"}, AlbumArtwork{"Nova", "Blue Hour"},
                              TrackArtwork{QUuid("{6f1c2a4e-0b7d-4c1e-9a52-3d8e7f6a5b40}")}};

TEST(ArtworkDraw, PlaceholderTextsAreTheNameTheJoinedNamesAndTheUpperCaseId) {
    EXPECT_EQ(artworkPlaceholderText(kTypes[0]), "Nova");
    EXPECT_EQ(artworkPlaceholderText(kTypes[1]), "Nova|Blue Hour");
    EXPECT_EQ(artworkPlaceholderText(kTypes[2]), "6F1C2A4E-0B7D-4C1E-9A52-3D8E7F6A5B40");
}

TEST(ArtworkDraw, ArtistsAreCirclesAlbumsAndTracksSquaresWithEightPointCorners) {
    for (int size : {24, 300}) {
        SCOPED_TRACE(size);
        for (const auto& type : kTypes) {
            const QImage img = paintSquare(type, {}, size);
            const bool circle = std::holds_alternative<ArtistArtwork>(type);
            EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0);
            EXPECT_EQ(img.pixelColor(size - 1, size - 1).alpha(), 0);
            EXPECT_EQ(img.pixelColor(size / 2, size / 2).alpha(), 255);
            // Mid-edge pixels are inside both shapes.
            EXPECT_GT(img.pixelColor(size / 2, 0).alpha(), 100);
            // 2.5 points in along the diagonal: outside an 8-point corner
            // (which starts 8 − 8/√2 ≈ 2.34 in), inside only for a square.
            EXPECT_EQ(img.pixelColor(1, 1).alpha(), 0);
            // 4 points in along the diagonal: inside the rounded corner;
            // a tenth of the size in: outside the circle (0.1 · √2 < 1 − 1/√2).
            const int in = 4;
            if (circle) {
                const int tenth = size / 10;
                EXPECT_EQ(img.pixelColor(tenth, tenth).alpha(), 0);
            } else {
                EXPECT_EQ(img.pixelColor(in, in).alpha(), 255);
                // Along the edge, past the corner's 8 points, the square is full.
                EXPECT_EQ(img.pixelColor(9, 0).alpha() > 200, true);
            }
        }
    }
}

TEST(ArtworkDraw, TwoAlbumSquaresOfOneNameDrawTheSamePixelsAsTheJoinedText) {
    const QImage a = paintSquare(AlbumArtwork{"A|B", "C"}, {}, 64);
    const QImage b = paintSquare(AlbumArtwork{"A", "B|C"}, {}, 64);
    EXPECT_EQ(a, b);
    // The same pixels as the generator's picture of the text, inside the clip.
    QImage plain(64, 64, QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::transparent);
    QPainter p(&plain);
    drawAlbumArt(p, u"A|B|C", 64);
    p.end();
    EXPECT_EQ(a.pixel(32, 32), plain.pixel(32, 32));
    EXPECT_NE(a, paintSquare(AlbumArtwork{"A", "C"}, {}, 64));
}

TEST(ArtworkDraw, AnImageFillsTheSquareKeepingItsAspectCroppedEvenly) {
    // Wide: left third red, middle green, right third blue.
    QImage wide(300, 100, QImage::Format_RGB32);
    wide.fill(Qt::green);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            wide.setPixelColor(x, y, Qt::red);
            wide.setPixelColor(x + 200, y, Qt::blue);
        }
    const QImage img = paintSquare(AlbumArtwork{"x", "y"}, wide, 90);
    // Scaled to 270 × 90, the middle 90 shown: all green.
    for (int x : {10, 45, 80}) {
        const QColor c = img.pixelColor(x, 45);
        EXPECT_GT(c.green(), 200) << x;
        EXPECT_LT(c.red(), 40) << x;
        EXPECT_LT(c.blue(), 40) << x;
    }
    // Tall works the same way round, and the circle clips it.
    const QImage tall = wide.transformed(QTransform().rotate(90));
    const QImage round = paintSquare(ArtistArtwork{"x"}, tall, 90);
    EXPECT_GT(round.pixelColor(45, 45).green(), 200);
    EXPECT_EQ(round.pixelColor(2, 2).alpha(), 0);
}

TEST(ArtworkDraw, SizeZeroDrawsNothing) {
    QImage out(8, 8, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    drawArtwork(p, kTypes[1], {}, 0);
    drawArtwork(p, kTypes[0], {}, -4);
    p.end();
    EXPECT_EQ(out.pixelColor(4, 4).alpha(), 0);
}

}  // namespace artwork_draw_test
