// The automation lane drawn into an image: where the curve, the handles and
// the texts land.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

#include "velkor/studio/kit/automation_lane.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio::kit {
namespace {

using engine_client::StudioAutoPoint;
using engine_client::StudioAutoTarget;

// The lane sits 20 px in from the image's left edge, so what is drawn left of
// the visible area (handles of points just off screen) shows too.
constexpr int kMargin = 20;
constexpr double kRowY = 10;
constexpr double kLaneHeight = 80;
constexpr double kLaneWidth = 200;

AutomationLaneFrame lane_frame(StudioAutoTarget target,
                               const std::vector<StudioAutoPoint>& points) {
    AutomationLaneFrame f;
    f.target = target;
    f.points = points;
    f.rowY = kRowY;
    f.height = kLaneHeight;
    f.width = kLaneWidth;
    f.scroll = 0;
    f.pxPerTick = 0.05;  // 960 ticks, one beat, are 48 px
    return f;
}

QImage lane_image(const AutomationLaneFrame& f) {
    QImage img(kMargin + static_cast<int>(kLaneWidth) + kMargin, 100,
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.translate(kMargin, 0);
    drawAutomationLane(p, f);
    p.end();
    return img;
}

// Where the curve crosses a lane column: the centre of the bright-green
// pixels (the stroke; the tint, panel, dashes and zero line are far darker).
double curve_row(const QImage& img, double laneX) {
    const int x = kMargin + static_cast<int>(laneX);
    double sum = 0, weight = 0;
    for (int y = 0; y < img.height(); ++y) {
        const double w = std::max(0, img.pixelColor(x, y).green() - 100);
        sum += w * (y + 0.5);
        weight += w;
    }
    return weight > 0 ? sum / weight : -1;
}

bool near_white(QColor c) {
    return c.red() > 235 && c.green() > 235 && c.blue() > 235;
}

TEST(AutomationLaneTest, VolumeScalePinsToTheEdges) {
    struct Row {
        double db;
        double y;
    } rows[] = {{12, kRowY},
                {6, kRowY},
                {0, kRowY + 0.2 * kLaneHeight},
                {-24, kRowY + kLaneHeight},
                {-60, kRowY + kLaneHeight},
                {-9, kRowY + 0.5 * kLaneHeight}};
    for (const Row& r : rows) {
        const std::vector<StudioAutoPoint> pts{{"p", 960, r.db}};
        const QImage img = lane_image(lane_frame(StudioAutoTarget::volume, pts));
        // One point: a level line across the whole width.
        for (double x : {5.0, 150.0, 195.0})
            EXPECT_NEAR(curve_row(img, x), r.y, 0.75) << r.db << " dB at x " << x;
    }
    AutomationLaneFrame f = lane_frame(StudioAutoTarget::volume, {});
    EXPECT_DOUBLE_EQ(automation_lane_y(f, 12), kRowY);
    EXPECT_DOUBLE_EQ(automation_lane_y(f, -60), kRowY + kLaneHeight);
    EXPECT_DOUBLE_EQ(automation_lane_y(f, 0), kRowY + 16);
}

TEST(AutomationLaneTest, PanScaleCentresZero) {
    const std::pair<double, double> rows[] = {{0, kRowY + 40},
                                              {-1, kRowY + kLaneHeight},
                                              {1, kRowY},
                                              {0.5, kRowY + 20},
                                              {-3, kRowY + kLaneHeight}};
    for (const auto& [pan, y] : rows) {
        const std::vector<StudioAutoPoint> pts{{"p", 0, pan}};
        EXPECT_NEAR(curve_row(lane_image(lane_frame(StudioAutoTarget::pan, pts)), 150), y, 0.75)
            << "pan " << pan;
    }
}

TEST(AutomationLaneTest, EmptyLaneShowsTheHintOnly) {
    const QColor panel = theme::studio_token("panel");
    for (StudioAutoTarget target : {StudioAutoTarget::volume, StudioAutoTarget::pan}) {
        const QImage img = lane_image(lane_frame(target, {}));
        int bright = 0, hintPixels = 0, labelPixels = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                const int lx = x - kMargin;
                if (c.alpha() == 255 && c.green() > 150) ++bright;  // curve or handle
                if (lx >= 8 && lx < 200 && y >= kRowY + 35 && y < kRowY + 45 && c != panel)
                    ++hintPixels;
                if (lx >= 6 && lx < 40 && y >= kRowY + 4 && y < kRowY + 12 && c != panel)
                    ++labelPixels;
            }
        EXPECT_EQ(bright, 0);
        EXPECT_GT(hintPixels, 30) << "the hint is written";
        EXPECT_EQ(labelPixels, 0) << "no label without points";
    }
    EXPECT_STREQ(automation_lane_hint(StudioAutoTarget::volume),
                 "volume automation, click to add points");
    EXPECT_STREQ(automation_lane_hint(StudioAutoTarget::pan),
                 "pan automation, click to add points");
}

TEST(AutomationLaneTest, HandlesJustOffTheLeftEdge) {
    const QColor cap = theme::studio_token("faderCap");
    // -100 ticks at 0.05 px a tick is 5 px left of the visible area; -140 is 7 px.
    struct Row {
        int64_t ticks;
        bool handle;
    } rows[] = {{-100, true}, {-140, false}};
    for (const Row& r : rows) {
        const std::vector<StudioAutoPoint> pts{{"p", r.ticks, 0}, {"q", 3000, 0}};
        const QImage img = lane_image(lane_frame(StudioAutoTarget::volume, pts));
        const double x = automation_lane_x(lane_frame(StudioAutoTarget::volume, pts), r.ticks);
        const QColor centre = img.pixelColor(kMargin + static_cast<int>(std::floor(x)), 26);
        const bool isCap =
            std::abs(centre.red() - cap.red()) < 25 && std::abs(centre.blue() - cap.blue()) < 25;
        EXPECT_EQ(isCap, r.handle) << r.ticks;
        // The curve still runs through the point.
        EXPECT_GT(img.pixelColor(kMargin + static_cast<int>(std::floor(x)) + (r.handle ? 5 : 0), 26)
                      .green(),
                  100)
            << r.ticks;
    }
}

TEST(AutomationLaneTest, DraggedPointIsWhiteLargerAndSorted) {
    // a at one beat on the floor, b at two beats at 0 dB, c at three beats on the floor.
    const std::vector<StudioAutoPoint> pts{{"a", 960, -24}, {"b", 1920, 0}, {"c", 2880, -24}};
    AutomationLaneFrame f = lane_frame(StudioAutoTarget::volume, pts);
    // b dragged before a, to the top.
    f.dragProvisional = StudioAutoPoint{"b", 480, 6};
    const QImage img = lane_image(f);
    auto whites_around = [&](double lx, double ly) {
        int n = 0;
        for (int y = static_cast<int>(ly) - 6; y <= static_cast<int>(ly) + 6; ++y)
            for (int x = static_cast<int>(lx) - 6; x <= static_cast<int>(lx) + 6; ++x)
                if (y >= 0 && y < img.height() && near_white(img.pixelColor(kMargin + x, y))) ++n;
        return n;
    };
    // A white disc inside a radius-4 outline: about π·3.5² pixels; radius 3 would give about 20.
    const int white = whites_around(24, kRowY);
    EXPECT_GE(white, 14) << "white handle at the top edge (half of it above the lane)";
    const int whiteInLane = [&] {
        int n = 0;
        for (int y = static_cast<int>(kRowY); y <= kRowY + 6; ++y)
            for (int x = 24 - 6; x <= 24 + 6; ++x)
                if (near_white(img.pixelColor(kMargin + x, y))) ++n;
        return n;
    }();
    EXPECT_GE(whiteInLane, 14);
    EXPECT_LE(whiteInLane, 28);
    // The other handles are not white, and b is not drawn where it was.
    EXPECT_EQ(whites_around(48, kRowY + kLaneHeight), 0);
    EXPECT_LT(img.pixelColor(kMargin + 96, 26).green(), 100);
    // Time order: from the dragged point straight down to a (the middle of
    // the pixel column at 36 lies 12.5 of the 24 px along).
    EXPECT_NEAR(curve_row(img, 36), kRowY + kLaneHeight * 12.5 / 24, 0.75);
    EXPECT_NEAR(curve_row(img, 100), kRowY + kLaneHeight, 0.75);
}

TEST(AutomationLaneTest, ProvisionalPointAloneMakesAOnePointLane) {
    AutomationLaneFrame f = lane_frame(StudioAutoTarget::pan, {});
    f.dragProvisional = StudioAutoPoint{"new", 1920, 0};
    const QImage img = lane_image(f);
    EXPECT_NEAR(curve_row(img, 20), kRowY + 40, 0.75);
    EXPECT_NEAR(curve_row(img, 180), kRowY + 40, 0.75);
    EXPECT_TRUE(near_white(img.pixelColor(kMargin + 96, static_cast<int>(kRowY + 40))));
}

}  // namespace
}  // namespace velkor::studio::kit
