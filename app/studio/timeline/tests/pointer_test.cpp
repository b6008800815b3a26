#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include "velkor/studio/timeline/timeline_drops.hpp"
#include "velkor/studio/timeline/timeline_menus.hpp"
#include "velkor/studio/timeline/timeline_pointer.hpp"
#include "velkor/studio/view_model/musical_time.hpp"

using namespace velkor::studio;
using velkor::engine_client::StudioAutoPoint;
using velkor::engine_client::StudioAutoTarget;
using velkor::engine_client::StudioClipSnapshot;
using velkor::engine_client::StudioProjectSnapshot;
using velkor::engine_client::StudioSectionSnapshot;
using velkor::engine_client::StudioTrackSnapshot;
using velkor::engine_client::Uuid;
namespace TP = StudioTimelinePointer;

namespace {

Uuid ptr_id(int n) {
    Uuid u;
    u.bytes[15] = static_cast<uint8_t>(n);
    return u;
}

StudioClipSnapshot ptr_clip(int id, int64_t start, int64_t length) {
    StudioClipSnapshot c;
    c.id = ptr_id(id);
    c.startTicks = start;
    c.lengthTicks = length;
    return c;
}

// Two 90-point tracks at 0.025 points per tick (a 4/4 bar is 96 points);
// the first track's row spans y 52 to 142, its clips y 57 to 137, and a
// volume lane (y 142 to 182) follows it; the second track's row spans
// 182 to 272.
struct PointerFixture {
    StudioProjectSnapshot snapshot;
    std::map<Uuid, StudioClipSnapshot> overrides;
    TimelinePointerContext ctx;

    explicit PointerFixture(std::vector<StudioClipSnapshot> clips,
                            std::vector<StudioAutoPoint> volume = {{"ap1", 7680, -9}}) {
        snapshot.revision = 1;
        snapshot.lengthBars = 8;
        StudioTrackSnapshot a;
        a.id = ptr_id(101);
        a.clips = std::move(clips);
        a.volumeAutomation = std::move(volume);
        StudioTrackSnapshot b;
        b.id = ptr_id(102);
        snapshot.tracks = {a, b};
        StudioSectionSnapshot sec;
        sec.id = "sec1";
        sec.name = "VERSE";
        sec.startBar = 2;
        sec.lengthBars = 2;
        snapshot.sections = {sec};
        refresh();
        ctx.pxPerTick = 0.025;
        ctx.snapMode = StudioSnapMode::off;
        ctx.barGrid = make_bar_grid({4, 4}, 0);
        ctx.projectLengthTicks = 8 * 3840;
    }
    void refresh() {
        ctx.snapshot = &snapshot;
        ctx.overrides = &overrides;
        std::set<velkor::engine_client::StudioAutoLaneKey> lanes{
            {ptr_id(101), StudioAutoTarget::volume}};
        ctx.rows = StudioRowLayoutBuilder::rows(&snapshot, {}, lanes);
    }
    // Runs a press then a movement, keeping the drag between them.
    TimelinePointerWrites drag(StudioPoint from, StudioPoint to) {
        auto b = TP::beginDrag(ctx, from);
        if (b.drag) ctx.drag = *b.drag;
        if (b.selection) ctx.selection = *b.selection;
        return TP::updateDrag(ctx, to);
    }
};

}  // namespace

TEST(PointerZones, HeaderStripsAndRowsSplitAtTheirBorders) {
    struct Case {
        double y;
        StudioDragKind kind;
    };
    for (const auto& k :
         {Case{0, StudioDragKind::rulerRegion}, Case{21.9, StudioDragKind::rulerRegion},
          Case{22, StudioDragKind::playheadScrub}, Case{37.9, StudioDragKind::playheadScrub},
          Case{38, StudioDragKind::loopRegion}, Case{51.9, StudioDragKind::loopRegion},
          Case{52, StudioDragKind::rubberBand}}) {
        PointerFixture f({});
        auto w = TP::beginDrag(f.ctx, {40, k.y});
        ASSERT_TRUE(w.drag) << k.y;
        EXPECT_EQ(w.drag->kind, k.kind) << k.y;
    }
}

TEST(PointerHits, ClipZonesByX) {
    struct Case {
        double x;
        std::optional<StudioDragKind> kind;  // none: the clip is missed
    };
    // Clip from x 96 to 192.
    for (const auto& k :
         {Case{93, std::nullopt}, Case{95, StudioDragKind::clipTrimLeading},
          Case{102, StudioDragKind::clipTrimLeading}, Case{103, StudioDragKind::clipMove},
          Case{185, StudioDragKind::clipMove}, Case{186, StudioDragKind::clipTrimTrailing},
          Case{194, StudioDragKind::clipTrimTrailing}, Case{194.5, std::nullopt}}) {
        PointerFixture f({ptr_clip(1, 3840, 3840)});
        auto hit = TP::hitClip(f.ctx, {k.x, 100});
        EXPECT_EQ(hit.has_value(), k.kind.has_value()) << k.x;
        auto w = TP::beginDrag(f.ctx, {k.x, 100});
        EXPECT_EQ(w.drag->kind, k.kind.value_or(StudioDragKind::rubberBand)) << k.x;
    }
}

TEST(PointerHits, AClipOfTwelvePointsHasNoMoveZone) {
    for (double x : {96.0, 100.0, 102.0, 103.0, 106.0, 108.0}) {
        PointerFixture f({ptr_clip(1, 3840, 480)});  // x 96 to 108
        auto w = TP::beginDrag(f.ctx, {x, 100});
        EXPECT_EQ(w.drag->kind,
                  x <= 102 ? StudioDragKind::clipTrimLeading : StudioDragKind::clipTrimTrailing)
            << x;
    }
}

TEST(PointerHits, FadeHandlesOnlyOnSelectedClipsNearTheTop) {
    struct Case {
        bool selected;
        double x, y;
        StudioDragKind kind;
    };
    // Clip x 96 to 192, rectangle top at 57; fades 0.
    for (const auto& k : {Case{true, 98, 60, StudioDragKind::fadeIn},
                          Case{false, 98, 60, StudioDragKind::clipTrimLeading},
                          Case{true, 98, 67, StudioDragKind::clipTrimLeading},
                          Case{true, 190, 66.9, StudioDragKind::fadeOut},
                          Case{true, 190, 80, StudioDragKind::clipTrimTrailing},
                          Case{true, 140, 60, StudioDragKind::clipMove}}) {
        PointerFixture f({ptr_clip(1, 3840, 3840)});
        if (k.selected) f.ctx.selection.clipIDs = {ptr_id(1)};
        EXPECT_EQ(TP::beginDrag(f.ctx, {k.x, k.y}).drag->kind, k.kind) << k.x << "," << k.y;
    }
    // Both handles within 7 points: the fade-in wins.
    PointerFixture f({ptr_clip(1, 3840, 480)});
    f.ctx.selection.clipIDs = {ptr_id(1)};
    EXPECT_EQ(TP::beginDrag(f.ctx, {102, 60}).drag->kind, StudioDragKind::fadeIn);
}

TEST(PointerHits, TheLaterOfOverlappingClipsWinsAndOverridesAreHit) {
    PointerFixture f({ptr_clip(1, 0, 7680), ptr_clip(2, 3840, 7680)});
    EXPECT_EQ(TP::hitClip(f.ctx, {150, 100})->clip.id, ptr_id(2));
    EXPECT_EQ(TP::hitClip(f.ctx, {50, 100})->clip.id, ptr_id(1));
    f.overrides[ptr_id(2)] = ptr_clip(2, 15360, 3840);
    EXPECT_EQ(TP::hitClip(f.ctx, {150, 100})->clip.id, ptr_id(1));
    EXPECT_EQ(TP::hitClip(f.ctx, {400, 100})->clip.id, ptr_id(2));
    // Take lanes and automation rows hold no hittable clip.
    EXPECT_FALSE(TP::hitClip(f.ctx, {50, 160}));
}

TEST(PointerEdits, TrimsStopShortOfTheOtherEdgeAndAtTickZero) {
    struct Case {
        StudioClipSnapshot clip;
        double fromX, toX;
        int64_t start, length, offset;
    };
    auto offset = [](StudioClipSnapshot c, int64_t o) {
        c.sourceOffsetTicks = o;
        return c;
    };
    for (const auto& k : {
             // Leading toward the end: 240 ticks before it.
             Case{ptr_clip(1, 3840, 3840), 96, 300, 7680 - 240, 240, 3600},
             // Trailing toward the start: 240 ticks after it.
             Case{ptr_clip(1, 3840, 3840), 191, 10, 3840, 240, 0},
             // Leading before 0: held at 0, the offset reduced but not below 0.
             Case{offset(ptr_clip(1, 960, 3840), 500), 24, -50, 0, 4800, 0},
             Case{offset(ptr_clip(1, 960, 3840), 2000), 24, -50, 0, 4800, 1040},
             // A clip shorter than the shortest trim never starts before 0.
             Case{ptr_clip(1, 0, 100), 0.5, -20, 0, 100, 0},
         }) {
        PointerFixture f({k.clip});
        auto w = f.drag({k.fromX, 100}, {k.toX, 100});
        ASSERT_TRUE(w.overrideClip) << k.fromX;
        EXPECT_EQ(w.overrideClip->startTicks, k.start) << k.fromX;
        EXPECT_EQ(w.overrideClip->lengthTicks, k.length) << k.fromX;
        EXPECT_EQ(w.overrideClip->sourceOffsetTicks, k.offset) << k.fromX;
        EXPECT_EQ(w.drag->provisionalClip, w.overrideClip);
    }
}

TEST(PointerEdits, MagneticSnapReachesEightPointsNotNine) {
    struct Case {
        double toX;
        int64_t start;
    };
    // Grabbed at x 144 (tick 5760), 1920 ticks into the clip; at the bar
    // grid 8 points are 320 ticks.
    for (const auto& k : {Case{144 + 8, 3840}, Case{144 + 9, 3840 + 360}, Case{144 - 8, 3840},
                          Case{144 - 9, 3840 - 360}}) {
        PointerFixture f({ptr_clip(1, 3840, 3840)});
        f.ctx.snapMode = StudioSnapMode::bar;
        // The unsnapped start lies the given points from bar 2's line.
        auto w = f.drag({144, 100}, {k.toX, 100});
        EXPECT_EQ(w.overrideClip->startTicks, k.start) << k.toX;
    }
}

TEST(PointerEdits, AMoveStopsAtZeroOnlyAndFollowsTheTrackRow) {
    PointerFixture f({ptr_clip(1, 3840, 3840)});
    auto w = f.drag({144, 100}, {-400, 100});
    EXPECT_EQ(w.overrideClip->startTicks, 0);
    // Past the song's end the clip goes on; the song grows with it.
    w = TP::updateDrag(f.ctx, {144 + 96 * 9, 200});
    EXPECT_EQ(w.overrideClip->startTicks, 3840 * 10);
    EXPECT_EQ(w.drag->targetTrackID, ptr_id(102));
    // Over the automation lane the last track stands.
    f.ctx.drag = *w.drag;
    w = TP::updateDrag(f.ctx, {144, 160});
    EXPECT_EQ(w.drag->targetTrackID, ptr_id(102));
}

TEST(PointerEdits, PressingAnUnselectedClipSelectsIt) {
    PointerFixture f({ptr_clip(1, 3840, 3840), ptr_clip(2, 15360, 3840)});
    f.ctx.selection.clipIDs = {ptr_id(2)};
    f.ctx.selection.region = StudioRegionSelection{0, 3840, {}};
    auto w = TP::beginDrag(f.ctx, {144, 100});
    EXPECT_EQ(w.selection->clipIDs, std::set<Uuid>{ptr_id(1)});
    EXPECT_FALSE(w.selection->region);
    f.ctx.shift = true;
    w = TP::beginDrag(f.ctx, {144, 100});
    EXPECT_EQ(w.selection->clipIDs, (std::set<Uuid>{ptr_id(1), ptr_id(2)}));
    EXPECT_EQ(w.drag->grabOffsetTicks, 1920);
}

TEST(PointerEdits, FadesFollowThePointerWithinTheClip) {
    PointerFixture f({ptr_clip(1, 3840, 3840)});
    f.ctx.selection.clipIDs = {ptr_id(1)};
    auto w = f.drag({97, 60}, {120, 60});
    EXPECT_EQ(w.overrideClip->fadeInTicks, 960);
    w = TP::updateDrag(f.ctx, {400, 60});
    EXPECT_EQ(w.overrideClip->fadeInTicks, 3840);
    PointerFixture g({ptr_clip(1, 3840, 3840)});
    g.ctx.selection.clipIDs = {ptr_id(1)};
    w = g.drag({191, 60}, {168, 60});
    EXPECT_EQ(w.overrideClip->fadeOutTicks, 960);
    EXPECT_EQ(w.overrideClip->fadeInTicks, 0);
}

TEST(PointerAutomation, ValuesByHeightAndThePressedPoint) {
    struct Case {
        double y;
        double value;
    };
    // Volume lane y 142 to 182.
    for (const auto& k :
         {Case{162, -9}, Case{142, 6}, Case{100, 6}, Case{182, -24}, Case{300, -24}}) {
        PointerFixture f({});
        auto w = f.drag({40, 150}, {40, k.y});
        ASSERT_TRUE(w.drag && w.drag->autoProvisional) << k.y;
        EXPECT_DOUBLE_EQ(w.drag->autoProvisional->value, k.value) << k.y;
    }
    PointerFixture f({});
    auto b = TP::beginDrag(f.ctx, {40, 162});
    EXPECT_TRUE(b.drag->autoIsNew);
    EXPECT_TRUE(b.mintPointID);
    EXPECT_DOUBLE_EQ(b.drag->autoProvisional->value, -9);
    EXPECT_EQ(b.drag->autoProvisional->positionTicks, 1600);
    // The stored point at tick 7680 (x 192), −9 dB (y 162): picked up, not new.
    b = TP::beginDrag(f.ctx, {195, 165});
    EXPECT_FALSE(b.drag->autoIsNew);
    EXPECT_EQ(b.drag->autoProvisional->id, "ap1");
    EXPECT_FALSE(b.removeAutoPoint);
    // With Option it is removed and no drag starts.
    f.ctx.option = true;
    b = TP::beginDrag(f.ctx, {195, 165});
    EXPECT_FALSE(b.drag);
    EXPECT_EQ(b.removeAutoPoint,
              (TimelineAutoPointRemoval{ptr_id(101), StudioAutoTarget::volume, "ap1"}));
    // Option far from every point adds one.
    b = TP::beginDrag(f.ctx, {100, 165});
    EXPECT_TRUE(b.drag->autoIsNew);
}

TEST(PointerSelection, AShiftRubberBandKeepsEveryClipItTouched) {
    PointerFixture f({ptr_clip(1, 3840, 3840), ptr_clip(2, 15360, 3840)});
    f.ctx.clipFrames = {{ptr_id(1), {96, 57, 96, 80}}, {ptr_id(2), {384, 57, 96, 80}}};
    for (bool shift : {true, false}) {
        f.ctx.shift = shift;
        f.ctx.selection = {};
        f.ctx.drag = {};
        auto w = f.drag({60, 60}, {150, 100});
        EXPECT_EQ(w.selection->clipIDs, std::set<Uuid>{ptr_id(1)});
        f.ctx.selection = *w.selection;
        f.ctx.drag = *w.drag;
        w = TP::updateDrag(f.ctx, {70, 100});  // shrunk away from the clip
        EXPECT_EQ(w.selection->clipIDs.size(), shift ? 1u : 0u) << shift;
    }
}

TEST(PointerSelection, ClicksOnRowsAndClips) {
    PointerFixture f({ptr_clip(1, 3840, 3840), ptr_clip(2, 15360, 3840)});
    f.ctx.selection.clipIDs = {ptr_id(2)};
    auto w = TP::click(f.ctx, {30, 100});
    EXPECT_EQ(w.selection, StudioSelection::empty);
    EXPECT_EQ(w.reviseArmed, false);
    f.ctx.shift = true;
    EXPECT_FALSE(TP::click(f.ctx, {30, 100}).selection);
    w = TP::click(f.ctx, {144, 100});
    EXPECT_EQ(w.selection->clipIDs, (std::set<Uuid>{ptr_id(1), ptr_id(2)}));
    w = TP::click(f.ctx, {420, 100});
    EXPECT_TRUE(w.selection->clipIDs.empty());
}

TEST(PointerSelection, RulerRegionsAndLoopsSnapToBars) {
    PointerFixture f({});
    // A short press picks the bar starting at the nearest bar line.
    auto w = f.drag({150, 10}, {151, 10});  // tick 6000: nearest line 7680
    EXPECT_EQ(w.selection->region, (StudioRegionSelection{7680, 11520, {}}));
    EXPECT_EQ(w.reviseArmed, false);
    PointerFixture g({});
    w = g.drag({100, 45}, {300, 45});
    EXPECT_EQ(*w.loopDraft, (velkor::engine_client::StudioTickRange{3840, 11520}));
    PointerFixture h({});
    w = h.drag({100, 30}, {-30, 30});
    EXPECT_EQ(*w.playheadDraft, 0);
    w = TP::updateDrag(h.ctx, {5000, 30});
    EXPECT_EQ(*w.playheadDraft, 8 * 3840);
}

TEST(PointerSelection, DoubleClickTakesTheSectionAndRightClickTheClip) {
    PointerFixture f({ptr_clip(1, 3840, 3840)});
    auto w = TP::doubleClick(f.ctx, {250, 10});  // bar 3, inside the section of bars 3 and 4
    EXPECT_EQ(w.selection->region, (StudioRegionSelection{7680, 15360, {}}));
    EXPECT_FALSE(TP::doubleClick(f.ctx, {100, 10}).selection);
    EXPECT_FALSE(TP::doubleClick(f.ctx, {250, 30}).selection);

    w = TP::rightClickSelect(f.ctx, {144, 100});
    EXPECT_EQ(w.selection->clipIDs, std::set<Uuid>{ptr_id(1)});
    f.ctx.selection.clipIDs = {ptr_id(1), ptr_id(9)};
    EXPECT_FALSE(TP::rightClickSelect(f.ctx, {144, 100}).selection);
    f.ctx.selection.clipIDs = {};
    EXPECT_FALSE(TP::rightClickSelect(f.ctx, {144, 40}).selection);
}

TEST(PointerRelease, ShortPressesAreClicks) {
    struct Case {
        StudioDragKind kind;
        double dx;
        TimelineReleaseAction action;
    };
    for (const auto& k :
         {Case{StudioDragKind::clipMove, 2.9, TimelineReleaseAction::cancel},
          Case{StudioDragKind::clipMove, 3, TimelineReleaseAction::updateThenEnd},
          Case{StudioDragKind::loopRegion, 0, TimelineReleaseAction::clearLoopThenCancel},
          Case{StudioDragKind::rubberBand, 1, TimelineReleaseAction::clickThenCancel},
          Case{StudioDragKind::clipTrimLeading, 0, TimelineReleaseAction::updateThenEnd},
          Case{StudioDragKind::rulerRegion, 0, TimelineReleaseAction::updateThenEnd}}) {
        EXPECT_EQ(TP::releaseAction(k.kind, {10, 10}, {10 + k.dx, 10}), k.action);
    }
}

TEST(PointerHits, NoSnapshotHitsNothing) {
    TimelinePointerContext c;
    EXPECT_FALSE(TP::hitClip(c, {10, 100}));
    EXPECT_FALSE(TP::automationLaneHit(c, {10, 100}));
    EXPECT_EQ(TP::beginDrag(c, {10, 100}).drag->kind, StudioDragKind::rubberBand);
}

namespace {
std::vector<std::string> menu_titles(const std::vector<TimelineMenuEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.role == TimelineMenuEntry::Role::divider ? "-" : e.title);
    return out;
}
}  // namespace

TEST(TimelineMenus, ClipMenuByTheSelection) {
    PointerFixture f({ptr_clip(1, 0, 3840), ptr_clip(2, 3840, 3840), ptr_clip(3, 7680, 3840)});
    f.snapshot.tracks[0].clips[1].muted = true;
    StudioSelection one{{ptr_id(1)}, std::nullopt};
    auto m = clipContextMenuContent(one, &f.snapshot);
    EXPECT_EQ(menu_titles(m),
              (std::vector<std::string>{"Rename Clip", "Clip Gain", "Mute", "-", "Delete Clip"}));
    EXPECT_EQ(m[4].role, TimelineMenuEntry::Role::destructive);
    EXPECT_EQ(m[2].terse, "Mute clip");
    EXPECT_TRUE(m[2].action.muted);
    ASSERT_EQ(m[1].submenu.size(), 6u);
    EXPECT_EQ(m[1].submenu[3].title, "0 dB");
    EXPECT_EQ(m[1].submenu[3].action.gainDB, 0);
    EXPECT_EQ(m[1].submenu[0].action.gainDB, -12);
    m = clipContextMenuContent({{ptr_id(2)}, std::nullopt}, &f.snapshot);
    EXPECT_EQ(m[2].title, "Unmute");
    EXPECT_EQ(m[2].terse, "Unmute clip");
    EXPECT_FALSE(m[2].action.muted);
    // A clip missing from the snapshot reads Mute.
    m = clipContextMenuContent({{ptr_id(9)}, std::nullopt}, &f.snapshot);
    EXPECT_EQ(m[2].title, "Mute");
    m = clipContextMenuContent({{ptr_id(1), ptr_id(2), ptr_id(3)}, std::nullopt}, &f.snapshot);
    EXPECT_EQ(menu_titles(m), std::vector<std::string>{"Delete 3 Clips"});
}

TEST(TimelineMenus, RulerMenuBySectionsMarkersAndLoop) {
    PointerFixture f({});
    EXPECT_TRUE(rulerContextMenuContent(nullptr, 0).empty());
    f.snapshot.sections.push_back({"sec2", "CHORUS", 3, 4});  // overlaps bar 3 with the verse
    f.snapshot.markers = {{"mk1", "M1", 3}, {"mk3", "M3", 5}};
    auto m = rulerContextMenuContent(&f.snapshot, 3);
    EXPECT_EQ(menu_titles(m),
              (std::vector<std::string>{"Add Section Here", "Remove Section", "-",
                                        "Add Marker Here", "Remove Marker", "-", "Loop VERSE"}));
    EXPECT_EQ(m[1].action.id, "sec1");
    EXPECT_EQ(m[3].action.name, "M3");  // counted, not named: M3 again after M1 and M3
    EXPECT_EQ(m[4].action.id, "mk1");
    EXPECT_EQ(m[6].action.startTicks, 7680);
    EXPECT_EQ(m[6].action.endTicks, 15360);
    EXPECT_EQ(m[0].action.name, "SECTION");
    EXPECT_EQ(m[0].action.bar, 3);
    // Outside every section; a loop set in the engine adds Clear Loop.
    f.snapshot.transport.loopRegion = velkor::engine_client::StudioTickRange{0, 3840};
    m = rulerContextMenuContent(&f.snapshot, 0);
    EXPECT_EQ(menu_titles(m), (std::vector<std::string>{"Add Section Here", "-", "Add Marker Here",
                                                        "-", "Clear Loop"}));
    EXPECT_EQ(m[4].terse, "Stop repeating");
}

TEST(TimelineMenus, WhichMenuOpens) {
    EXPECT_EQ(timelineMenuKind(30, true), TimelineMenuKind::ruler);
    EXPECT_EQ(timelineMenuKind(30, false), TimelineMenuKind::ruler);
    EXPECT_EQ(timelineMenuKind(52, true), TimelineMenuKind::clip);
    EXPECT_EQ(timelineMenuKind(std::nullopt, true), TimelineMenuKind::clip);
    EXPECT_EQ(timelineMenuKind(100, false), TimelineMenuKind::none);
}

TEST(TimelineDrops, FilesTextAndWhereTheyLand) {
    PointerFixture f({});
    TimelineDropPlace place{f.ctx.rows, 0, 0.025, 0};
    using namespace TimelineDrop;
    // Three files: only the first, wherever it lands (below the rows too).
    EXPECT_EQ(timelineDrop(place, {"/a.wav", "/b.wav", "/c.wav"}, std::nullopt, 10, 390),
              Outcome(ImportFile{"/a.wav"}));
    EXPECT_EQ(timelineDrop(place, {""}, std::string("x"), 10, 100), Outcome(Refuse{}));
    EXPECT_EQ(timelineDrop(place, {}, std::string("take-7"), 30, 100),
              Outcome(DropTake{"take-7", ptr_id(101), 1200}));
    EXPECT_EQ(timelineDrop(place, {}, std::string("take-7"), 0, 200),
              Outcome(DropTake{"take-7", ptr_id(102), 0}));
    EXPECT_EQ(timelineDrop(place, {}, std::string("velkor-sound:/s/kick.wav"), 30, 100),
              Outcome(PlaceSound{"/s/kick.wav", ptr_id(101), 1200}));
    EXPECT_EQ(timelineDrop(place, {}, std::string("velkor-sound:"), 30, 100),
              Outcome(DropTake{"velkor-sound:", ptr_id(101), 1200}));
    // The automation lane and the space under the rows refuse; so does no text.
    EXPECT_EQ(timelineDrop(place, {}, std::string("take-7"), 30, 160), Outcome(Refuse{}));
    EXPECT_EQ(timelineDrop(place, {}, std::string("take-7"), 30, 300), Outcome(Refuse{}));
    EXPECT_EQ(timelineDrop(place, {}, std::nullopt, 30, 100), Outcome(Refuse{}));
    // A take lane refuses too.
    f.snapshot.tracks[1].takeLane = velkor::engine_client::StudioTakeLaneSnapshot{};
    f.snapshot.tracks[1].takeLane->takes.resize(1);
    place.rows = StudioRowLayoutBuilder::rows(&f.snapshot, {ptr_id(102)},
                                              {{ptr_id(101), StudioAutoTarget::volume}});
    EXPECT_EQ(timelineDrop(place, {}, std::string("take-7"), 30, 280), Outcome(Refuse{}));
}

TEST(TimelineDrops, TempoBadgesByConfidenceAndMetre) {
    PointerFixture f({});
    EXPECT_EQ(timelineTempoBadges(nullptr), TimelineTempoBadges{});
    f.snapshot.tempoConfidence = 0;
    auto b = timelineTempoBadges(&f.snapshot);
    EXPECT_TRUE(b.tempoRow);
    EXPECT_FALSE(b.metreRow);
    f.snapshot.tempoConfidence = 0.9;
    f.snapshot.timeSignature = {3, 4};
    b = timelineTempoBadges(&f.snapshot);
    EXPECT_FALSE(b.tempoRow);
    EXPECT_TRUE(b.metreRow);
    EXPECT_EQ(b.metreText, "Grid is 4/4 (v1); song requested 3/4");
    EXPECT_EQ(b.metreAccessible, "Grid is 4/4 version 1; song requested 3 slash 4");
    f.snapshot.tempoConfidence = std::nan("");
    f.snapshot.timeSignature = {4, 4};
    EXPECT_FALSE(timelineTempoBadges(&f.snapshot).tempoRow);
    EXPECT_EQ(tempoAlertText(120), "120");
    EXPECT_EQ(tempoAlertText(95.5), "95.5");
}
