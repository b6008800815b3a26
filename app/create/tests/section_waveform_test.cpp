// The arrangement strip without Quick: the boxes, the playhead and the
// colours by table, the one set of stroke heights, and the pattern drawn
// into an image (its count, heights, repetition and clipping).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>
#include <optional>

#include "velkor/create/section_waveform.hpp"
#include "velkor/create/workspace_rules.hpp"

using namespace velkor::create;

namespace section_waveform_test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SectionWaveform, BoxesOverTheDuration) {
    struct Case {
        const char* what;
        double start, end, duration, width;
        std::optional<BoxGeometry> box;
    } cases[] = {
        {"intro of the defaults at 60 s: the first third", 0, 20, 60, 900, BoxGeometry{0, 300}},
        {"verse 1 at 60 s: the rest", 20, 60, 60, 900, BoxGeometry{300, 600}},
        {"the first hook starts exactly at the right edge", 60, 90, 60, 900, BoxGeometry{900, 450}},
        {"a section running past the duration reaches past the edge (the area clips it)", 50, 80,
         60, 600, BoxGeometry{500, 300}},
        {"an end before the start is 0 wide", 30, 10, 60, 600, BoxGeometry{300, 0}},
        {"a duration of 0 draws no box", 0, 20, 0, 900, std::nullopt},
        {"a negative duration draws no box", 0, 20, -5, 900, std::nullopt},
        {"a duration that is not a number draws no box", 0, 20, kNaN, 900, std::nullopt},
        {"an infinite duration draws no box", 0, 20, kInf, 900, std::nullopt},
        {"a start that is not a number draws no box", kNaN, 20, 60, 900, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sectionBoxGeometry(c.start, c.end, c.duration, c.width), c.box) << c.what;
    EXPECT_FALSE(drawableDuration(0));
    EXPECT_TRUE(drawableDuration(0.001));
}

TEST(SectionWaveform, DefaultSectionsAtTheDefaultDuration) {
    const auto sections = defaultSections();
    ASSERT_EQ(sections.size(), 6u);
    const double w = 1200;
    const auto hook = sectionBoxGeometry(sections[2].start, sections[2].end, 60, w);
    ASSERT_TRUE(hook);
    EXPECT_EQ(hook->x, w);
    // Nothing after the first hook is inside the area.
    for (std::size_t i = 2; i < sections.size(); ++i)
        EXPECT_GE(sectionBoxGeometry(sections[i].start, sections[i].end, 60, w)->x, w) << i;
    // The two hooks are told apart by id, not by label.
    EXPECT_EQ(sections[2].label, sections[4].label);
    EXPECT_NE(sections[2].id, sections[4].id);
}

TEST(SectionWaveform, Playhead) {
    struct Case {
        const char* what;
        double time;
        bool playing;
        double duration;
        bool visible;
        double x;  // in an area 600 wide
    } cases[] = {
        {"at 0 and stopped: hidden", 0, false, 60, false, 0},
        {"at 0 and playing: at the left edge", 0, true, 60, true, 0},
        {"half way", 30, false, 60, true, 300},
        {"past the duration: outside the area", 90, true, 60, true, 900},
        {"a duration of 0: hidden even while playing", 10, true, 0, false, 0},
        {"a duration that is not a number: hidden", 10, true, kNaN, false, 0},
        {"an infinite duration: hidden", 10, true, kInf, false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(playheadVisible(c.time, c.playing, c.duration), c.visible) << c.what;
        EXPECT_EQ(playheadX(c.time, c.duration, 600), c.x) << c.what;
    }
}

TEST(SectionWaveform, ColoursByExactMood) {
    const std::pair<const char*, const char*> cases[] = {
        {"intro", "purple"}, {"outro", "purple"}, {"verse", "blue"},
        {"hook", "orange"},  {"bridge", "green"}, {"Verse", "gray"},
        {"chorus", "gray"},  {"", "gray"},        {"verse ", "gray"},
    };
    for (const auto& [mood, colour] : cases)
        EXPECT_EQ(sectionColor(QString::fromLatin1(mood)), QString::fromLatin1(colour)) << mood;
}

TEST(SectionWaveform, StrokeHeightsAreMadeOnceAndStayInRange) {
    const auto& a = strokeFractions();
    const auto& b = strokeFractions();
    EXPECT_EQ(&a, &b);
    bool varied = false;
    for (double f : a) {
        EXPECT_GE(f, 0.25);
        EXPECT_LE(f, 1.0);
        varied = varied || f != a[0];
    }
    EXPECT_TRUE(varied);
    const std::pair<double, int> counts[] = {{-5, 0},  {0, 0},      {2.9, 0}, {3, 1},
                                             {8.9, 2}, {1501, 500}, {kNaN, 0}};
    for (const auto& [w, n] : counts)
        EXPECT_EQ(strokeCount(w), n) << w;
}

// The painted columns on row y of an image, as runs [first, last].
std::vector<std::pair<int, int>> paintedRuns(const QImage& img, int y) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < img.width(); ++x) {
        if (qAlpha(img.pixel(x, y)) == 0) continue;
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.push_back({x, x});
    }
    return runs;
}

QImage drawn(const std::array<double, kStrokeFractionCount>& fractions, double w, double h,
             int imageWidth, int offset) {
    QImage img(imageWidth, int(h), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.translate(offset, 0);
    drawWaveformPattern(p, fractions, w, h);
    p.end();
    return img;
}

TEST(SectionWaveform, PatternIsCentredRunsPastBothEdgesAndIsClipped) {
    std::array<double, kStrokeFractionCount> full{};
    full.fill(1.0);
    // 33 wide: eleven strokes on a 42-point row from -4.5, so the second straddles the left
    // edge and the tenth the right one; drawn 5 points in, into an image 45 wide, nothing
    // lands outside the area.
    const QImage img = drawn(full, 33, 100, 45, 5);
    const auto runs = paintedRuns(img, 50);
    ASSERT_EQ(runs.size(), 9u);
    EXPECT_EQ(runs.front().first, 5);
    EXPECT_EQ(runs.back().second, 37);
    for (int x : {0, 4, 38, 44})
        EXPECT_EQ(qAlpha(img.pixel(x, 50)), 0) << x;
    // 80 % of the height, centred: 10 to 90.
    EXPECT_EQ(qAlpha(img.pixel(6, 5)), 0);
    EXPECT_GT(qAlpha(img.pixel(6, 15)), 0);
    EXPECT_GT(qAlpha(img.pixel(6, 85)), 0);
    EXPECT_EQ(qAlpha(img.pixel(6, 95)), 0);
    // Below 3 points: no strokes at all.
    const QImage narrow = drawn(full, 2.5, 100, 10, 0);
    EXPECT_TRUE(paintedRuns(narrow, 50).empty());
}

TEST(SectionWaveform, PatternRepeatsPastFiveHundredStrokes) {
    std::array<double, kStrokeFractionCount> marked{};
    marked.fill(0.25);
    marked[0] = 1.0;
    // 3,000 wide: 1,000 strokes from -499; stroke 500 stands at 1,501 and is tall again.
    const QImage img = drawn(marked, 3000, 100, 3000, 0);
    const int y = 20;  // above the short strokes (40 to 60), inside the tall ones
    const auto runs = paintedRuns(img, y);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, 1501);
    EXPECT_EQ(qAlpha(img.pixel(1505, y)), 0);
    EXPECT_GT(qAlpha(img.pixel(1505, 50)), 0);
}

}  // namespace section_waveform_test
