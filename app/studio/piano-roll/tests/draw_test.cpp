// The note grid's drawing into an image and into the counting paint device:
// grid spacing and thinning, ruler numbering, note shapes, shades, handles,
// labels and the gutter's highlight.
#include <QImage>
#include <QPainter>

#include <memory>

#include <gtest/gtest.h>

#include "velkor/studio/piano_roll/piano_roll_draw.hpp"
#include "velkor/studio/timeline/counting_paint_device.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio {
namespace {

using Kind = StudioPaintCall::Kind;

QColor drawn_alpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
}

// Builds a frame without a view or controller. The default width leaves 1,000 points beside the 54
// of the gutter, which at 0.1 point per tick show 10,000 ticks. Selection, drag and playhead keep
// their defaults until a test sets them.
PianoRollFrame frame_of(std::vector<StudioNote> notes, double px = 0.1, double row = 13,
                        QSizeF size = {1054, 400}) {
    PianoRollFrame f;
    f.layout.pxPerTick = px;
    f.layout.rowHeight = row;
    // Rows count down from pitch 127 at the top, so 57 of them lie above pitch 70: 741 points at
    // the default height of 13.
    f.layout.scrollY = row * (127 - 70);  // pitch 70 on the top row
    f.layout.size = size;
    f.hasSession = true;
    f.clipStartTicks = 0;
    f.clipLengthTicks = 3840 * 64;
    f.kind = engine_client::StudioStemKind::bass;
    f.notes = std::move(notes);
    // Has to come after the layout and the notes, since the culling reads both.
    f.visible = f.layout.culled(f.notes, 0);
    f.barGrid = make_bar_grid({4, 4}, 0);
    return f;
}

std::unique_ptr<StudioCountingPaintDevice> counted(const PianoRollFrame& f) {
    auto dev = std::make_unique<StudioCountingPaintDevice>(
        static_cast<int>(f.layout.size.width()), static_cast<int>(f.layout.size.height()));
    QPainter p(dev.get());
    drawPianoRoll(p, f);
    // Painting is ended before the device is handed out, so its record is complete when a test
    // reads it.
    p.end();
    return dev;
}

// The frame drawn in place; on the way, the view's kept picture (painted
// afresh, then copied under the playhead) must match it pixel for pixel.
QImage image_of(const PianoRollFrame& f) {
    auto paint = [&](PianoRollLayerCache* cache) {
        QImage img(f.layout.size.toSize(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels; without one common ground the comparison below
        // could fail by chance.
        img.fill(Qt::black);
        QPainter p(&img);
        if (cache)
            cache->paint(p, f);
        else
            drawPianoRoll(p, f);
        p.end();
        return img;
    };
    const QImage today = paint(nullptr);
    PianoRollLayerCache cache;
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(paint(&cache) == today);
    return today;
}

// A line centred on x can fall in the pixel column on either side of it, so the brighter of x - 1
// and x counts.
int brightness_near(const QImage& img, int x, int y) {
    int best = 0;
    for (int dx = -1; dx <= 0; ++dx)
        best = std::max(best, qGray(img.pixel(x + dx, y)));
    return best;
}

std::vector<QString> texts(const StudioCountingPaintDevice& d) {
    std::vector<QString> out;
    for (const auto& c : d.calls())
        if (c.kind == Kind::text) out.push_back(c.text);
    return out;
}

TEST(PianoRollDraw, GridLinesAtTheDefaultZoom) {
    auto f = frame_of({});
    const QImage img = image_of(f);
    const int y = 200;
    // At 0.1 point per tick a bar of 3,840 ticks is 384 points wide, a beat 96 and a sixteenth 24;
    // 12 falls between two lines. All samples share one y, so the shade of the row does not tip
    // the comparison.
    const int bar = brightness_near(img, 54 + 384, y);
    const int beat = brightness_near(img, 54 + 96, y);
    const int fine = brightness_near(img, 54 + 24, y);
    const int none = brightness_near(img, 54 + 12, y);
    EXPECT_GT(bar, beat);
    EXPECT_GT(beat, fine);
    EXPECT_GT(fine, none);
    // An eighth, 48 points in, has no weight of its own and looks like any other sixteenth line.
    EXPECT_EQ(brightness_near(img, 54 + 48, y), fine);
    // Grid off draws the sixteenth lines.
    f.grid = StudioNoteGrid::off;
    EXPECT_EQ(brightness_near(image_of(f), 54 + 24, y), fine);
    // Every bar numbered.
    const auto t = texts(*counted(f));
    EXPECT_NE(std::find(t.begin(), t.end(), "2"), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "3"), t.end());
}

TEST(PianoRollDraw, FarOutNoFineOrBeatLinesAndEveryFourthBarNumbered) {
    // A bar is now 12 points wide, a beat 3 and a sixteenth 0.75, too close together for the two
    // lighter kinds of line.
    const auto f = frame_of({}, 1.0 / 320);
    const auto d = counted(f);
    EXPECT_EQ(d->count(Kind::stroke, drawn_alpha(Qt::white, 0.05)), 0);
    EXPECT_EQ(d->count(Kind::stroke, drawn_alpha(Qt::white, 0.09)), 0);
    // A count of 1 means that all bar lines go out in a single stroke.
    EXPECT_EQ(d->count(Kind::stroke, drawn_alpha(Qt::white, 0.2)), 1);
    std::vector<QString> numbers;
    // Labels that start with C are pitch names from the gutter; the rest are bar numbers.
    for (const auto& s : texts(*d))
        if (!s.startsWith('C')) numbers.push_back(s);
    ASSERT_GE(numbers.size(), 3u);
    for (const auto& n : numbers)
        EXPECT_EQ(n.toInt() % 4, 0) << n.toStdString();
    // The argument is the width of a bar in points. At 44 each bar has its number, at 23 every
    // second one, 46 points apart, and at 12 every fourth, 48 apart. A width of 0 ends at 16
    // instead of growing without limit.
    EXPECT_EQ(ruler_label_step(12), 4);
    EXPECT_EQ(ruler_label_step(44), 1);
    EXPECT_EQ(ruler_label_step(0), 16);
    EXPECT_EQ(ruler_label_step(23), 2);
}

TEST(PianoRollDraw, ShadesOutlineAndHandlesAreOnePathEach) {
    std::vector<StudioNote> notes;
    // The first six velocities fall one each into shades 0 to 5. The seventh note is selected and
    // drawn white, so shade 5 is still filled once.
    const int velocities[] = {0, 30, 50, 70, 100, 127, 127};
    for (int i = 0; i < 7; ++i)
        notes.push_back({"n" + std::to_string(i), i * 1000, 480, 65, velocities[i]});
    auto f = frame_of(notes);
    f.selection = {"n6"};
    f.layout.velocityLaneHeight = 0;  // its heads share the opaque clip colour
    const auto d = counted(f);
    const QColor clip = theme::studio_token("stemBass");
    // The alpha climbs from 0.34 to 1 in steps of 0.132.
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(d->count(Kind::fill, drawn_alpha(clip, 0.34 + 0.66 * j / 5.0)), 1) << j;
    EXPECT_EQ(d->count(Kind::fill, drawn_alpha(Qt::white, 0.92)), 1);
    EXPECT_EQ(d->count(Kind::stroke, drawn_alpha(theme::studio_token("bg"), 0.85)), 1);
    EXPECT_EQ(d->count(Kind::fill, drawn_alpha(theme::studio_token("cyan"), 0.9)), 1);
    // Velocities to shades; a negative one falls in shade 0.
    const std::pair<int, int> shades[] = {{0, 0},   {21, 0},  {22, 1}, {42, 1}, {43, 2},
                                          {63, 2},  {64, 3},  {85, 3}, {86, 4}, {106, 4},
                                          {107, 5}, {127, 5}, {-4, 0}, {400, 5}};
    // The bounds fit v * 6 / 128 in whole numbers: 21 gives 126 / 128, shade 0, and 22 gives 132 /
    // 128, shade 1. Values past 127 stay in shade 5.
    for (auto [v, s] : shades)
        EXPECT_EQ(velocity_shade(v), s) << v;
}

TEST(PianoRollDraw, NoHandlesUnderFifteenPointsAndLengthZeroIsThreeWide) {
    // 120 ticks at 0.1: 12 points.
    auto f = frame_of({{"a", 1000, 120, 65, 100}, {"z", 3000, 0, 65, 100}});
    f.selection = {"a"};
    EXPECT_EQ(counted(f)->count(Kind::fill, drawn_alpha(theme::studio_token("cyan"), 0.9)), 0);
    f.selection = {};
    const QImage img = image_of(f);
    const int y = static_cast<int>(f.layout.rowTop(65) + 6);
    // Note z starts 300 points into the note area. One point on is inside its 3 points, five
    // points on is past its end.
    const QColor lit = img.pixelColor(54 + 300 + 1, y);
    const QColor past = img.pixelColor(54 + 300 + 5, y);
    EXPECT_GT(lit.blue(), past.blue() + 40);
}

TEST(PianoRollDraw, ADrawnNoteShowsInTheFifthShade) {
    auto f = frame_of({{"new", 1000, 240, 65, 100}});
    // Velocity 100 falls in shade 4, the fifth counted from 0: 0.34 + 0.66 * 4 / 5 = 0.868.
    EXPECT_EQ(counted(f)->count(Kind::fill, drawn_alpha(theme::studio_token("stemBass"), 0.868)),
              1);
}

TEST(PianoRollDraw, NoteLabelsByRowHeightAndTheirCap) {
    const StudioNote wide{"a", 0, 960, 62, 100};  // 96 points, "D3"
    auto count_label = [](const StudioCountingPaintDevice& d, const QString& s) {
        int n = 0;
        for (const auto& t : texts(d))
            n += t == s;
        return n;
    };
    EXPECT_EQ(count_label(*counted(frame_of({wide}, 0.1, 13)), "D3"), 1);
    EXPECT_EQ(count_label(*counted(frame_of({wide}, 0.1, 10.9)), "D3"), 0);
    // There are no notes in these two frames, so "C3" can come only from the gutter, which names
    // its rows from a height of 8 points up.
    EXPECT_GT(count_label(*counted(frame_of({}, 0.1, 8)), "C3"), 0);
    EXPECT_EQ(count_label(*counted(frame_of({}, 0.1, 7.9)), "C3"), 0);
    std::vector<StudioNote> many;
    for (int i = 0; i < 100; ++i)
        many.push_back({"m" + std::to_string(i), i * 400, 320, 62, 100});
    auto f = frame_of(many, 0.1, 13, {54 + 4200, 400});
    // All 100 notes are visible, so the 96 below is the cap on labels and not an effect of the
    // culling.
    ASSERT_EQ(f.visible.size(), 100u);
    EXPECT_EQ(count_label(*counted(f), "D3"), 96);
}

TEST(PianoRollDraw, ASelectedPitchLightsItsGutterRow) {
    auto f = frame_of({{"a", 0, 480, 61, 100}, {"b", 960, 480, 61, 100}});
    const int y = static_cast<int>(f.layout.rowTop(61) + 6);
    // x 50 is inside the gutter, 4 points short of its right edge.
    EXPECT_NE(image_of(f).pixelColor(50, y).blue(), 0);
    const QColor before = image_of(f).pixelColor(50, y);
    f.selection = {"a", "b"};
    const QColor lit = image_of(f).pixelColor(50, y);
    EXPECT_NE(lit, before);  // a black key's far end, now cyan
    EXPECT_GT(lit.blue(), 180);
    EXPECT_GT(lit.green(), 150);
    // Two selected notes share the pitch, yet the row is filled once: the highlight goes by pitch,
    // not by note.
    EXPECT_EQ(counted(f)->count(Kind::fill, drawn_alpha(theme::studio_token("cyan"), 0.85)), 1);
}

TEST(PianoRollDraw, WithoutASessionOnlyTheNotice) {
    PianoRollFrame f;
    f.layout.size = {400, 200};
    const auto d = counted(f);
    EXPECT_EQ(texts(*d), (std::vector<QString>{"No note clip open"}));
    // A playhead far outside the note area is skipped.
    auto g = frame_of({});
    g.playheadTicks = 1'000'000;
    EXPECT_EQ(counted(g)->count(Kind::stroke, drawn_alpha(Qt::white, 0.22)), 0);
    // 960 ticks are 96 points into the note area, so the line is drawn; the position before would
    // be 100,000 points out.
    g.playheadTicks = 960;
    EXPECT_EQ(counted(g)->count(Kind::stroke, drawn_alpha(Qt::white, 0.22)), 1);
}

}  // namespace
}  // namespace velkor::studio
