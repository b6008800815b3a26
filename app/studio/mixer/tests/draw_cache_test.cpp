// The cached drawing of knobs, faders and mini EQs against the uncached
// drawing they replace: the same pixels on a clear image, at a cache miss and
// at a hit, over pixels already drawn, and under the scene graph's clip.
#include <QImage>
#include <QPainter>

#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include "velkor/studio/mixer/draw.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio::testing {
namespace {

using theme::studio_token;

std::vector<StudioEqBand> strip_bands(int i) {
    return {
        {0, 80, 3.0 + i % 3, 0.7}, {1, 250, -2, 1}, {2, 2500, 4.0 - i % 5, 1.4}, {3, 8000, -3, 1}};
}

// One strip as the mixer benchmark lays it out, with values that vary by strip.
void draw_strip(QPainter& p, int i, bool cached) {
    StudioEqMini eq;
    eq.bands = strip_bands(i);
    if (i % 7 == 3) eq.dragChanged(QPointF(60, 10), QPointF(70 + i, 5), 157, 34);
    const QColor accent = studio_token(i % 2 ? "purple" : "stemDrums");
    const QRectF eqArea(8, 30, 157, 34);
    cached ? drawEqMini(p, eqArea, eq) : drawEqMiniUncached(p, eqArea, eq);
    for (int k = 0; k < 3; ++k) {
        const QRectF dial(18 + k * 53 + 0.25 * (i % 4), 72, 30, 30);
        const double arc = (i % 11) / 10.0 * k / 2;
        const double pointer = 135 + 270 * arc;
        cached ? drawKnob(p, dial, arc, pointer, accent)
               : drawKnobUncached(p, dial, arc, pointer, accent);
    }
    const QRectF track(48, 140 + 0.5 * (i % 2), 22, 77);
    const double db = -70 + i * 1.37;
    cached ? drawFader(p, track, db, accent) : drawFaderUncached(p, track, db, accent);
    drawMeterBar(p, QRectF(98, 140, 7, 96), -12 - i % 20, -18 - i % 20);
}

QImage strip_image(int i, bool cached, const std::function<void(QPainter&)>& before = {}) {
    QImage img(173, 260, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    if (before) before(p);
    draw_strip(p, i, cached);
    p.end();
    return img;
}

TEST(StudioDrawCacheTest, SixtyFourStripsMatchTheUncachedDrawing) {
    for (int pass = 0; pass < 2; ++pass)  // a miss, then a hit
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(strip_image(i, true), strip_image(i, false))
                << "strip " << i << " pass " << pass;
}

TEST(StudioDrawCacheTest, DrawnPixelsClipsAndOpacityMatchToo) {
    const std::vector<std::function<void(QPainter&)>> befores = {
        // Pixels already there: the controls draw over them.
        [](QPainter& p) { p.fillRect(QRect(0, 0, 173, 260), QColor(40, 50, 60, 128)); },
        [](QPainter& p) { p.fillRect(QRect(20, 80, 3, 3), Qt::red); },
        // The scene graph's dirty rectangle, and a clip cutting through controls.
        [](QPainter& p) { p.setClipRect(QRect(0, 0, 173, 260)); },
        [](QPainter& p) { p.setClipRect(QRect(30, 40, 60, 150)); },
        [](QPainter& p) { p.setClipRegion(QRegion(0, 0, 60, 60) + QRegion(80, 90, 50, 150)); },
        [](QPainter& p) { p.translate(3.5, 1.25); },
        [](QPainter& p) { p.setOpacity(0.5); },
        [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); },
    };
    for (size_t b = 0; b < befores.size(); ++b)
        for (int i : {0, 3, 17, 42})
            for (int pass = 0; pass < 2; ++pass)
                ASSERT_EQ(strip_image(i, true, befores[b]), strip_image(i, false, befores[b]))
                    << "case " << b << " strip " << i << " pass " << pass;
}

TEST(StudioDrawCacheTest, ControlsAtTheItemOriginMatch) {
    // As a painted item draws: the control fills its own image from (0, 0).
    const QColor accent = studio_token("cyan");
    for (double fraction : {0.0, 0.3, 1.0}) {
        QImage a(30, 30, QImage::Format_ARGB32_Premultiplied), b = a;
        a.fill(Qt::transparent);
        b.fill(Qt::transparent);
        QPainter pa(&a), pb(&b);
        drawKnob(pa, QRectF(0, 0, 30, 30), fraction, 135 + 270 * fraction, accent);
        drawKnobUncached(pb, QRectF(0, 0, 30, 30), fraction, 135 + 270 * fraction, accent);
        pa.end();
        pb.end();
        EXPECT_EQ(a, b) << fraction;
    }
    for (double db : {-90.0, -6.0, 0.0, 12.0}) {
        QImage a(22, 96, QImage::Format_ARGB32_Premultiplied), b = a;
        a.fill(Qt::transparent);
        b.fill(Qt::transparent);
        QPainter pa(&a), pb(&b);
        drawFader(pa, QRectF(0, 0, 22, 96), db, accent);
        drawFaderUncached(pb, QRectF(0, 0, 22, 96), db, accent);
        pa.end();
        pb.end();
        EXPECT_EQ(a, b) << db;
    }
}

}  // namespace
}  // namespace velkor::studio::testing
