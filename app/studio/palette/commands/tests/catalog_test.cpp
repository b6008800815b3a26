// The palette's lines and their ranking.

#include <gtest/gtest.h>

#include "velkor/studio/palette/commands/palette_catalog.hpp"

namespace velkor::studio {
namespace {

// Reduces lines to their ids and keeps their order, so one vector comparison checks both which
// lines are present and how they are sorted.
std::vector<std::string> ids(const std::vector<StudioPaletteEntry>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        out.push_back(l.id.toStdString());
    return out;
}

// Builds the entries anew for each query and ranks them; the query is read as UTF-8.
std::vector<std::string> ranked(const char* query) {
    return ids(
        StudioPaletteCatalog::matches(QString::fromUtf8(query), StudioPaletteCatalog::entries()));
}

TEST(PaletteCatalog, CommandLinesFollowTheCatalogueThenTheTenViewLines) {
    const auto lines = StudioPaletteCatalog::entries();
    ASSERT_EQ(lines.size(), 64u);
    const auto all = ids(lines);
    // Index of an id in the list; an absent id gives 64, one past the last index.
    const auto pos = [&](const char* id) {
        return std::find(all.begin(), all.end(), id) - all.begin();
    };
    EXPECT_LT(pos("clip.move"), pos("clip.split"));
    EXPECT_EQ(pos("project.setPhaseAnchor"), pos("mix.limiter.set") + 1);
    // With 54 commands counted from 0, index 53 is the last catalogue line and index 54 the first
    // view line.
    EXPECT_EQ(all[53], "fx.sidechain.clear");
    const std::vector<std::string> views(all.begin() + 54, all.end());
    EXPECT_EQ(views,
              (std::vector<std::string>{
                  "studio.zoomToFit", "studio.toggleBrowser", "studio.toggleInspector",
                  "studio.toggleMixer", "studio.toggleRouting", "studio.toggleFrameHUD",
                  "studio.runPerfSweep", "studio.revise", "studio.export", "studio.separate"}));
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].subtitle, i < 54 ? "command catalog v2" : "this build");
        EXPECT_EQ(lines[i].kind == StudioPaletteEntry::Kind::view, i >= 54);
    }
    EXPECT_EQ(lines[54].terse, "Fit Song to Window");
    EXPECT_EQ(lines[54].keys, QString("Z"));
    // Every palette command has exactly one line.
    std::set<std::string> unique(all.begin(), all.end());
    // A set drops duplicates, so 64 ids left from 64 lines means that none repeats.
    EXPECT_EQ(unique.size(), 64u);
}

TEST(PaletteCatalog, ABlankQueryKeepsTheCatalogueOrder) {
    const auto all = ids(StudioPaletteCatalog::entries());
    EXPECT_EQ(ranked(""), all);
    EXPECT_EQ(ranked(" \t "), all);
}

TEST(PaletteCatalog, RankingOrders) {
    struct Case {
        const char* query;
        std::vector<std::string> first;
        size_t total;  // 0: not checked
    };
    // Lower ranks come first. "del" finds titles that start with "Delete", although none of its
    // four ids has those letters in a row; " MUTE " shows that outer spaces and case are ignored.
    const Case cases[] = {
        {"split",
         {"studio.separate", "clip.split", "fx.sidechain.clear", "midi.learn.stop",
          "transport.loop.clear"},
         5},
        {"loop", {"transport.loop.clear", "transport.loop.set"}, 0},
        {"del", {"clip.remove", "note.remove", "route.node.remove", "track.remove"}, 0},
        {"z", {"note.quantize", "note.resize", "studio.zoomToFit"}, 0},
        {" MUTE ", {"track.mute"}, 0},
        {"qqqq", {}, 0},
    };
    for (const auto& c : cases) {
        const auto got = ranked(c.query);
        // Must hold before the next check, which builds a range of first.size() elements from
        // got.begin().
        ASSERT_GE(got.size(), c.first.size()) << c.query;
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + c.first.size()), c.first)
            << c.query;
        if (c.total) EXPECT_EQ(got.size(), c.total) << c.query;
    }
    EXPECT_TRUE(ranked("qqqq").empty());
    // After the four rank-1 "Delete" titles only id or title subsequences follow.
    const auto lines = StudioPaletteCatalog::matches(u"del", StudioPaletteCatalog::entries());
    // The optional is read without a test because each line came out of matches() for the same
    // query, so it has a rank.
    for (size_t i = 4; i < lines.size(); ++i)
        EXPECT_GE(*StudioPaletteCatalog::rank("del", lines[i]), 4) << lines[i].id.toStdString();
}

TEST(PaletteCatalog, KeysAreNeverMatched) {
    const auto lines = StudioPaletteCatalog::matches(u"space", StudioPaletteCatalog::entries());
    EXPECT_EQ(lines.size(), 5u);
    for (const auto& l : lines) {
        // All five match at rank 5, with the letters merely in order within the title;
        // transport.play has to stay out, since key text takes no part in the ranking.
        EXPECT_EQ(StudioPaletteCatalog::rank("space", l), 5) << l.id.toStdString();
        EXPECT_NE(l.id, "transport.play");
    }
}

TEST(PaletteCatalog, CharactersCompareAsTheUserSeesThem) {
    StudioPaletteEntry line;
    line.id = "x.cafe";
    line.title = QString::fromUtf8("Caf\u00e9 au lait");
    // A decomposed é is the composed one; a bare e is not.
    EXPECT_EQ(StudioPaletteCatalog::rank(QString::fromUtf8("cafe\u0301"), line), 1);
    // A query that opens the title ranks 1 whatever its case: "café au" against "Café au lait".
    EXPECT_EQ(StudioPaletteCatalog::rank(QString::fromUtf8("caf\u00e9 au"), line), 1);
    EXPECT_EQ(StudioPaletteCatalog::rank("cafe", line), 2);  // inside the id
    line.id = "x.other";
    // With the id changed nothing holds a plain "cafe" any more: the title's é does not equal e,
    // so there is no rank at all.
    EXPECT_EQ(StudioPaletteCatalog::rank("cafe", line), std::nullopt);
    // "e" followed by a combining accent is one character: "e" alone does not
    // start it inside the title.
    EXPECT_EQ(StudioPaletteCatalog::rank(QString::fromUtf8("f\u00e9a"), line), 5);
}

}  // namespace
}  // namespace velkor::studio
