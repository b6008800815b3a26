/*
 * Pins the exact results of the version card's text and lookup rules, then the pixels of its small
 * waveform. The rule tests call free functions with literal inputs and share no fixture, so they
 * can run in any order. Each table leans on the edges: non-finite, negative and huge numbers,
 * empty strings and near-miss identifiers. The last test draws into an in-memory image and samples
 * single pixels, so it depends on the bar geometry as well as on the heights.
 */
#include <gtest/gtest.h>

#include <QUuid>

#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include "velkor/create/variant_card_rules.hpp"

namespace velkor::create {
namespace {

constexpr double kCardNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kCardInf = std::numeric_limits<double>::infinity();

// Fractions are cut, not rounded, and minutes never roll over into hours: 125 is 2 * 60 + 5, and
// 3600 stays "60:00". The huge case ends at 9223372036854775807, which is 153722867280912930 * 60
// + 7.
TEST(VariantCardRules, DurationText) {
    const std::pair<double, const char*> cases[] = {
        {125, "2:05"},  {59.9, "0:59"},     {3600, "60:00"},   {0, "0:00"},
        {kCardNaN, "0:00"}, {kCardInf, "0:00"},     {61.999, "1:01"},  {-0.5, "0:00"}, {-61, "0:00"},
        {600, "10:00"}, {1e300, "153722867280912930:07"},  // clamped to the 64-bit end
    };
    for (const auto& [seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(formatDuration(seconds), QLatin1String(text));
    }
}

TEST(VariantCardRules, TempoPillAndRating) {
    EXPECT_EQ(bpmPillText(120.7), "120 BPM");
    EXPECT_EQ(bpmPillText(kCardNaN), "0 BPM");
    EXPECT_EQ(bpmPillText(-kCardInf), "0 BPM");
    EXPECT_EQ(bpmPillText(1e30), "9223372036854775807 BPM");
    // A rating outside 0 to 5 is limited only in the stars drawn; the spoken text below still says
    // 7.
    const std::pair<std::int64_t, int> ratings[] = {{0, 0}, {3, 3}, {7, 5}, {-2, 0}};
    for (const auto& [rating, filled] : ratings) {
        SCOPED_TRACE(rating);
        // The count alone would accept the right number of stars in the wrong places, so positions
        // are checked as well.
        int n = 0;
        for (int i = 0; i < 5; ++i) n += starIsFilled(i, rating) ? 1 : 0;
        EXPECT_EQ(n, filled);
        // The filled stars come first.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(starIsFilled(i, rating), i < filled);
    }
    EXPECT_EQ(ratingValueText(7), "7 out of 5 stars");
}

TEST(VariantCardRules, VolumeTexts) {
    EXPECT_EQ(volumeValueText(0.7), "70 percent");
    EXPECT_EQ(volumeTooltip(0.7), "Volume: 70%");
    // In binary floating point 0.29 * 100 comes out just under 29, so this case tells cutting from
    // rounding.
    EXPECT_EQ(volumeValueText(0.29), "28 percent");
    EXPECT_EQ(volumeTooltip(kCardNaN), "Volume: 0%");
}

TEST(VariantCardRules, MiniWaveformHeightsAreOneListInRange) {
    // Asked from several threads at once: all see the one list.
    std::vector<std::future<const void*>> firsts;
    // The async policy forces real threads; a deferred call would run inside get() on this one and
    // exercise no concurrency.
    for (int i = 0; i < 4; ++i)
        firsts.push_back(std::async(std::launch::async, [] {
            return static_cast<const void*>(&miniWaveformHeights());
        }));
    for (auto& f : firsts) EXPECT_EQ(f.get(), &miniWaveformHeights());
    const auto& heights = miniWaveformHeights();
    // A snapshot by value: the address check above would not notice a list whose contents change
    // between calls.
    const auto copy = heights;
    EXPECT_EQ(miniWaveformHeights(), copy);
    bool allSame = true;
    for (double h : heights) {
        EXPECT_GE(h, 8.0);
        EXPECT_LE(h, 32.0);
        allSame = allSame && h == heights[0];
    }
    EXPECT_FALSE(allSame);
}

// Each call makes a fresh id, so two tracks of the same version can still be told apart.
generation::params::StagingTrack track(const char* title, const char* variantId) {
    generation::params::StagingTrack t{};
    t.id = QUuid::createUuid();
    t.title = title;
    t.variantId = variantId;
    return t;
}

TEST(VariantCardRules, StagingTrackIsTheFirstOfTheVersion) {
    EXPECT_FALSE(stagingTrackFor(std::nullopt, "v1"));
    generation::params::StudioSession session{};
    session.id = QUuid::createUuid();
    EXPECT_FALSE(stagingTrackFor(session, "v1"));
    // The v2 track in front shows that the match goes by version and not by place; of the two v1
    // tracks, the one at index 1 must win.
    session.stagingTracks = {track("other", "v2"), track("first", "v1"), track("second", "v1")};
    const auto found = stagingTrackFor(session, "v1");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, "first");
    EXPECT_EQ(found->id, session.stagingTracks[1].id);
    EXPECT_FALSE(stagingTrackFor(session, "V1"));  // exact equality
    EXPECT_FALSE(stagingTrackFor(session, "v"));
}

TEST(VariantCardRules, ExportFileNames) {
    struct Case {
        const char* title;
        double seconds;
        const char* format;
        const char* name;
    };
    // The seconds and the id reach the name only when the title is empty. Slashes become dashes
    // while dots, spaces and case stay, so "/../x" gives "-..-x".
    const Case cases[] = {
        {"Night Drive", 0, "WAV", "Night Drive.wav"},
        {"", 1700000000.25, "FLAC", "export_ID_1700000000.25.flac"},
        {"", 1700000000, "WAV", "export_ID_1700000000.0.wav"},
        {"", 1700000000.1, "WAV", "export_ID_1700000000.1.wav"},
        {"a/b", 0, "WAV", "a-b.wav"},
        {"/../x", 0, "FLAC", "-..-x.flac"},
        {"  Case Kept ", 0, "WAV", "  Case Kept .wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exportFileName(QString::fromUtf8(c.title), QStringLiteral("ID"), c.seconds,
                                 QLatin1String(c.format)),
                  QString::fromUtf8(c.name));
    }
    // The fewest digits that read back exactly, never an exponent.
    for (double s : {1700000000.25, 1700000000.0, 1734567890.123456, 0.5, 1e-7}) {
        const std::string text = exportSecondsText(s);
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find('e'), std::string::npos);
        // Exact equality is intended: the text must read back as the very same double.
        EXPECT_EQ(std::stod(text), s);
    }
    // Reading back would also pass with surplus digits, so the shortest form is pinned here.
    EXPECT_EQ(exportSecondsText(1734567890.123456), "1734567890.123456");
}

TEST(VariantCardRules, CloudSiteForTheShareTooltip) {
    // An https setting wins. Otherwise the service address gives its scheme, host and port without
    // the path, and if that is not https either the result is empty.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"https://site.example", "https://api.example/v1", "https://site.example"},
        {"", "https://api.example:8443/v1/generate", "https://api.example:8443"},
        {"http://site.example", "https://api.example/v1", "https://api.example"},
        {"", "http://api.example/v1", ""},
        {"", "", ""},
    };
    for (const auto& [setting, service, site] : cases) {
        SCOPED_TRACE(std::string(setting) + " | " + service);
        EXPECT_EQ(cloudSiteAddress(setting, service), QLatin1String(site));
    }
    EXPECT_EQ(shareTooltip("https://site.example"),
              QString::fromUtf8("Share to https://site.example \u2014 coming soon!"));
}

TEST(VariantCardRules, ExportMessages) {
    EXPECT_EQ(exportSuccessMessage("B", "FLAC"), "Exported Version B as FLAC");
    EXPECT_EQ(exportSuccessMessage("B", "flac"), "Exported Version B as FLAC");
    EXPECT_EQ(exportFailureMessage("Invalid response from backend."),
              "Export failed: Invalid response from backend.");
}

}  // namespace
}  // namespace velkor::create

#include <QImage>
#include <QPainter>

#include "velkor/create/mini_waveform.hpp"

namespace velkor::create {
namespace {

TEST(MiniWaveform, BarsFollowTheHeightsCentredInTheFrame) {
    std::array<double, kMiniWaveformBars> heights{};
    heights.fill(8);
    heights[0] = 32;
    QImage image(200, 32, QImage::Format_ARGB32_Premultiplied);
    // White has equal red and blue, so bare background cannot pass the bluish test for a bar.
    image.fill(Qt::white);
    QPainter painter(&image);
    drawMiniWaveform(painter, heights, image.size());
    // Painting must be finished before the pixels are read.
    painter.end();
    // The row is 138.5 wide: its first bar starts at (200 - 138.5) / 2 = 30.75.
    const auto isBar = [&](int x, int y) { return qBlue(image.pixel(x, y)) > qRed(image.pixel(x, y)) + 8; };
    EXPECT_TRUE(isBar(31, 2));    // the 32-high first bar reaches the top
    EXPECT_TRUE(isBar(31, 16));
    // Centred in 32, an 8-high bar spans 12 to 20: row 2 misses it and row 16 hits it.
    EXPECT_FALSE(isBar(35, 2));   // the second bar is 8 high, centred
    EXPECT_TRUE(isBar(35, 16));
    EXPECT_FALSE(isBar(10, 16));  // left of the row only the faint frame
    // The row ends at 30.75 + 138.5 = 169.25, well left of 190.
    EXPECT_FALSE(isBar(190, 16));
}

}  // namespace
}  // namespace velkor::create
