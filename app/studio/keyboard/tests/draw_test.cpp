// The keys drawn into images: idle, lit and black colours by pixel probes,
// labels on the C keys only where they fit, and the batching of the drawing.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <set>

#include "velkor/studio/keyboard/keyboard_draw.hpp"
#include "velkor/studio/keyboard/keyboard_math.hpp"
#include "velkor/studio/timeline/counting_paint_device.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio {
namespace {

QImage draw_keys(const KeyboardFrame& f) {
    QImage img(static_cast<int>(f.size.width()), static_cast<int>(f.size.height()),
               QImage::Format_ARGB32_Premultiplied);
    // QImage starts with undefined pixels. The transparent fill lets a test tell by alpha 0 where
    // nothing was drawn.
    img.fill(Qt::transparent);
    QPainter p(&img);
    drawKeyboard(p, f);
    // The painter has to finish before the image is returned and read.
    p.end();
    return img;
}

// Allows two steps per channel for rounding and blending, but demands full opacity, so a pixel
// that was not drawn cannot pass as a dark key.
bool near_colour(QColor got, QColor want) {
    return std::abs(got.red() - want.red()) <= 2 && std::abs(got.green() - want.green()) <= 2 &&
           std::abs(got.blue() - want.blue()) <= 2 && got.alpha() == 255;
}

TEST(KeyboardDraw, IdleLitAndBlackColours) {
    // 420 over 21 white keys makes each 20 wide. 50 and 51 are one white and one black key; 500
    // and -1 name no key and must not light any.
    KeyboardFrame f{48, 3, QSizeF(420, 120), KeyboardFrame::litOf({50, 51, 500, -1})};
    const QImage img = draw_keys(f);
    const QColor purple = theme::studio_token("purple");
    struct Probe {
        int x, y;
        QColor want;
        const char* what;
    };
    // y = 100 is below the black keys, so it probes white ones; y = 10 is within them. For D#2 the
    // centre is the edge between white keys 1 and 2, at x = 40.
    const Probe probes[] = {
        {5, 100, keyboard_idle_white(), "C2, idle white"},  {30, 100, purple, "D2, lit white"},
        {20, 10, keyboard_idle_black(), "C#2, idle black"}, {40, 10, purple, "D#2, lit black"},
        {70, 100, keyboard_idle_white(), "F2, idle white"},
    };
    for (const auto& pr : probes)
        EXPECT_TRUE(near_colour(img.pixelColor(pr.x, pr.y), pr.want))
            << pr.what << ": " << img.pixelColor(pr.x, pr.y).name().toStdString();
    // The seam between two white keys is the stroke colour, not the key's.
    EXPECT_FALSE(near_colour(img.pixelColor(60, 100), keyboard_idle_white()));
}

TEST(KeyboardDraw, KeysPast127LeaveThePanelShowing) {
    const QImage img = draw_keys({120, 1, QSizeF(700, 100), {}});
    // Keys are 100 wide, so pitch 127 fills the fifth slot, 400 to 500. The next two slots would
    // be 129 and 131 and stay transparent.
    EXPECT_TRUE(near_colour(img.pixelColor(450, 90), keyboard_idle_white()));  // 127
    EXPECT_EQ(img.pixelColor(550, 90).alpha(), 0);
    EXPECT_EQ(img.pixelColor(650, 90).alpha(), 0);
}

// All keys of one kind share a path, so the number of path operations must stay the same however
// many octaves are shown. The cases sit on both sides of the width at which labels appear.
TEST(KeyboardDraw, FivePathOperationsAndOneTextPerLabel) {
    struct Case {
        int octaves;
        double width;
        QStringList labels;
    };
    const Case cases[] = {
        {3, 420, {"C2", "C3", "C4"}},
        {7, 800, {}},      // white keys about 16.3 wide: no label at all
        {1, 119, {"C2"}},  // 119 / 7 = 17: just wide enough
    };
    for (const auto& c : cases) {
        StudioCountingPaintDevice dev(static_cast<int>(c.width), 120);
        QPainter p(&dev);
        // Lit keys of both colours, so every path holds something.
        drawKeyboard(p, {48, c.octaves, QSizeF(c.width, 120), KeyboardFrame::litOf({49, 50})});
        // Ends the painting before the recorded calls are counted.
        p.end();
        EXPECT_EQ(dev.count(StudioPaintCall::Kind::fill) + dev.count(StudioPaintCall::Kind::stroke),
                  5)
            << c.octaves;
        EXPECT_EQ(dev.count(StudioPaintCall::Kind::stroke), 1);
        QStringList texts;
        for (const auto& call : dev.calls())
            if (call.kind == StudioPaintCall::Kind::text) texts << call.text;
        EXPECT_EQ(texts, c.labels) << c.octaves;
    }
}

TEST(KeyboardDraw, NineOctavesDrawEveryKeyInFivePaths) {
    std::set<int> lit;
    // Twenty neighbouring pitches, so lit keys of both colours are spread over more than one
    // octave.
    for (int p = 12; p < 32; ++p)
        lit.insert(p);
    StudioCountingPaintDevice dev(2400, 420);
    QPainter p(&dev);
    drawKeyboard(p, {12, 9, QSizeF(2400, 420), KeyboardFrame::litOf(lit)});
    p.end();
    EXPECT_EQ(dev.count(StudioPaintCall::Kind::fill), 4);
    EXPECT_EQ(dev.count(StudioPaintCall::Kind::stroke), 1);
    // 2400 over 63 white keys is about 38 each, wide enough for a label on the C of each octave.
    EXPECT_EQ(dev.count(StudioPaintCall::Kind::text), 9);
}

TEST(KeyboardDraw, EmptyFramesDrawNothingVisible) {
    for (const KeyboardFrame& f :
         {KeyboardFrame{48, 0, QSizeF(200, 50), {}}, KeyboardFrame{48, 3, QSizeF(0, 50), {}}}) {
        // The image has its own size here, because draw_keys would make one of zero width for the
        // second frame and leave no pixels to check.
        QImage img(200, 50, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        drawKeyboard(p, f);
        p.end();
        for (int x = 0; x < 200; x += 10)
            EXPECT_EQ(img.pixelColor(x, 25).alpha(), 0) << x;
    }
}

}  // namespace
}  // namespace velkor::studio
