// Zoom, pan, fit, reveal and the followed scroll; every kind of drag's end
// and its cancel.
#include "studio_fixture.hpp"

namespace velkor::studio {
namespace {

using namespace testing;

// A snapshot of the given length, for the viewport arithmetic alone.
StudioProjectSnapshot viewportProject(int lengthBars, bool playing = false, int64_t position = 0,
                                      double capturedAt = 0) {
    // Tempo and metre keep their defaults, 120 BPM and 4/4, so a bar is 3,840 ticks and a second
    // of playback 1,920.
    StudioProjectSnapshot s;
    s.revision = 1;
    s.lengthBars = lengthBars;
    s.transport.isPlaying = playing;
    s.transport.positionTicks = position;
    s.transport.capturedAtHostTime = capturedAt;
    return s;
}

class ViewportTest : public StudioFixture {};

// The tick under the anchor is scroll + anchor / zoom, and the new scroll is that tick less anchor
// / new zoom. Plain zoom in: 400 / 0.025 = 16,000, less 400 / 0.05 = 8,000, leaves 8,000. Zooming
// out from 0 would give 16,000 - 32,000, which is held at 0.
TEST_F(ViewportTest, ZoomClampsAndKeepsTheAnchorTick) {
    const struct {
        const char* what;
        double zoom;
        int64_t scroll;
        double factor, anchor;
        double wantZoom;
        int64_t wantScroll;
    } rows[] = {
        {"in to the ceiling", 0.2, 1000, 2, 500, 5.0 / 24, 1000 + 2500 - 2400},
        {"at the ceiling", 5.0 / 24, 1000, 2, 500, 5.0 / 24, 1000},
        {"out at the floor", 1.0 / 960, 1000, 0.5, 500, 1.0 / 960, 1000},
        {"anchor 0", 0.025, 7000, 2, 0, 0.05, 7000},
        {"would go negative", 0.025, 0, 0.5, 400, 0.0125, 0},
        {"plain zoom in", 0.025, 0, 2, 400, 0.05, 8000},
    };
    // The zoom is clamped before the scroll is worked out. In the first row 0.2 * 2 stops at 5/24,
    // so the anchor tick 3,500 loses 500 / (5/24) = 2,400 and the scroll is 1,100; using the
    // unclamped 0.4 would let the anchor drift. At either limit nothing moves.
    for (const auto& r : rows) {
        vm->setPxPerTick(r.zoom);
        vm->setScrollTicks(r.scroll);
        vm->zoom(r.factor, r.anchor);
        EXPECT_DOUBLE_EQ(vm->pxPerTick(), r.wantZoom) << r.what;
        EXPECT_EQ(vm->scrollTicks(), r.wantScroll) << r.what;
    }
}

// Scrolling right stops 50 points before the project's end, 38,400 - 2,000 = 36,400 ticks, and
// that limit is itself never below 0, as the empty project shows. Vertically the limit is content
// height less viewport height, 500 - 300 = 200, or 0 when the content fits.
TEST_F(ViewportTest, PanStaysInsideTheProjectAndTheRows) {
    const struct {
        const char* what;
        int lengthBars;
        bool playing;
        int64_t scroll;
        double dx, dy, contentHeight, viewportHeight;
        int64_t wantScroll;
        double wantY;
        bool wantFollow;
    } rows[] = {
        // 0.025 pt/tick: 50 points are 2000 ticks.
        {"left past the start", 10, false, 400, -100, 0, 0, 0, 0, 0, true},
        {"right to the end", 10, false, 0, 1e6, 0, 0, 0, 38400 - 2000, 0, true},
        {"shorter than the margin", 0, false, 0, 100, 0, 0, 0, 0, 0, true},
        {"horizontal while playing", 10, true, 0, 25, 0, 0, 0, 1000, 0, false},
        {"vertical while playing", 10, true, 0, 0, 50, 500, 300, 0, 50, true},
        {"vertical past the bottom", 10, false, 0, 0, 900, 500, 300, 0, 200, true},
        {"content shorter than the viewport", 10, false, 0, 0, 40, 200, 300, 0, 0, true},
    };
    for (const auto& r : rows) {
        vm->setSnapshot(viewportProject(r.lengthBars, r.playing));
        vm->setPxPerTick(0.025);
        vm->setScrollTicks(r.scroll);
        vm->setScrollY(0);
        // Switched on again for each row, because a horizontal pan during playback switches it
        // off. A vertical pan, or a pan while stopped, leaves it on.
        vm->setFollowPlayhead(true);
        vm->pan(r.dx, r.dy, r.contentHeight, r.viewportHeight);
        EXPECT_EQ(vm->scrollTicks(), r.wantScroll) << r.what;
        EXPECT_DOUBLE_EQ(vm->scrollY(), r.wantY) << r.what;
        EXPECT_EQ(vm->followPlayhead(), r.wantFollow) << r.what;
    }
}

TEST_F(ViewportTest, FitAndReveal) {
    // Fitting divides by the project's length, so with no bars the zoom and scroll must stay as
    // they are.
    vm->setSnapshot(viewportProject(0));
    vm->setScrollTicks(500);
    vm->zoomToFitViewport();
    EXPECT_DOUBLE_EQ(vm->pxPerTick(), 0.025);  // an empty project changes nothing
    EXPECT_EQ(vm->scrollTicks(), 500);

    vm->setSnapshot(viewportProject(10));  // 38,400 ticks
    // The width has to be set before the fit, which takes its zoom from it: 1,000 points over
    // 38,400 ticks.
    vm->timelineViewportWidth = 1000;
    vm->zoomToFitViewport();
    EXPECT_DOUBLE_EQ(vm->pxPerTick(), 1000.0 / 38400);
    EXPECT_EQ(vm->scrollTicks(), 0);

    // Reveal leaves 3,840 ticks before the target, so 10,000 scrolls to 6,160 and 1,000 is held at
    // 0. It also drops following, which would otherwise pull the view back to the playhead during
    // playback.
    for (auto [tick, want] : {std::pair<int64_t, int64_t>{1000, 0}, {10000, 6160}}) {
        vm->setFollowPlayhead(true);
        vm->reveal(tick);
        EXPECT_EQ(vm->scrollTicks(), want) << tick;
        EXPECT_FALSE(vm->followPlayhead());
    }
}

TEST_F(ViewportTest, TheDrawnScrollFollowsThePlayheadPastTheMiddle) {
    // 120 BPM: 1920 ticks a second. Width 1000 at 0.025: half = 20,000 ticks.
    const double captured = scheduler.uptime();
    vm->setSnapshot(viewportProject(100, true, 0, captured));
    // The scroll stays put until the playhead passes the middle. At 20000 / 1920 s it is exactly
    // on the middle and the scroll is still 0; at 15 s it is at 28,800, and the view starts 20,000
    // ticks before it.
    const struct {
        double after;
        int64_t want;
    } rows[] = {{0, 0}, {5.0, 0}, {20000.0 / 1920, 0}, {15.0, 28800 - 20000}};
    for (const auto& r : rows)
        EXPECT_EQ(vm->effectiveScrollTicks(captured + r.after, 1000), r.want) << r.after;
    // Without following, the drawn scroll is the stored one, which is still 0: working out the
    // drawn scroll did not write to it.
    vm->setFollowPlayhead(false);
    EXPECT_EQ(vm->effectiveScrollTicks(captured + 15.0, 1000), 0);
}

class DragTest : public StudioFixture {
  protected:
    void SetUp() override {
        StudioFixture::SetUp();
        // Both tracks are made before polling starts, so the first snapshot adopted already holds
        // them.
        std::tie(track, clip) = audioTrack("Sine", 4.0);
        std::tie(other, std::ignore) = midiTrack("Keys", 0, 3840);
        startPolling();
        ASSERT_TRUE(vm->snapshot());
        for (const auto& t : vm->snapshot()->tracks)
            if (t.id == track) original = t.clips.at(0);
    }
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& c : crossed())
            out.push_back(c.name);
        return out;
    }
    // The audio track and its clip are what the drags act on; the MIDI track serves as the target
    // of the move.
    Uuid track, clip, other;
    StudioClipSnapshot original;
};

// Rows run in order against one engine, so a row sees what earlier rows changed. The fade-out row
// relies on this: it edits nothing and expects the 240 and 480 left by the fade-in row.
TEST_F(DragTest, EachEndSendsItsOneCommand) {
    using Make = std::function<StudioDragState(const StudioClipSnapshot&)>;
    // A drag is built by a function rather than stored, because it must start from the clip as the
    // engine holds it when the row runs, after earlier trims and fades.
    struct Row {
        const char* what;
        Make drag;  // from the clip as last adopted
        std::optional<int64_t> playheadDraft;
        std::optional<StudioTickRange> loopDraft;
        std::vector<std::string> names;
        std::vector<std::pair<std::string, Json>> params;  // member checks, per crossing
    };
    auto kind = [](StudioDragKind k) -> Make {
        return [k](const StudioClipSnapshot&) {
            StudioDragState d;
            d.kind = k;
            return d;
        };
    };
    // The original and the provisional clip start as equal copies and the edit touches just the
    // provisional one, so their difference is the gesture. A length shorter by 960 is sent as a
    // deltaTicks of -960. The inner lambda copies its captures because it outlives this call.
    auto clipDrag = [](StudioDragKind k, std::function<void(StudioClipSnapshot&)> edit,
                       std::optional<Uuid> target = std::nullopt) -> Make {
        return [=](const StudioClipSnapshot& base) {
            StudioDragState d;
            d.kind = k;
            d.originalClip = base;
            d.provisionalClip = base;
            edit(*d.provisionalClip);
            d.targetTrackID = target;
            return d;
        };
    };
    // The flag isNew chooses between add and move; without a lane nothing is sent. The track id is
    // read through this when the row runs.
    auto point = [&](bool isNew, int64_t at, bool withLane) -> Make {
        return [=, this](const StudioClipSnapshot&) {
            StudioDragState d;
            d.kind = StudioDragKind::automationPoint;
            d.autoTrackID = track;
            if (withLane) d.autoTarget = StudioAutoTarget::volume;
            d.autoProvisional = StudioAutoPoint{"ap_1", at, -6};
            d.autoIsNew = isNew;
            return d;
        };
    };
    const std::string add = engine_client::catalogName(cmd::AutopointAdd{});
    const std::string move = engine_client::catalogName(cmd::AutopointMove{});
    const std::vector<Row> rows = {
        {"move without a target",
         clipDrag(StudioDragKind::clipMove, [](auto& c) { c.startTicks = 3840; }),
         {},
         {},
         {},
         {}},
        {"trim leading",
         clipDrag(StudioDragKind::clipTrimLeading, [](auto& c) { c.lengthTicks -= 960; }),
         {},
         {},
         {"clip.trim"},
         {{"deltaTicks", -960}}},
        {"trim trailing",
         clipDrag(StudioDragKind::clipTrimTrailing, [](auto& c) { c.lengthTicks -= 960; }),
         {},
         {},
         {"clip.trim"},
         {{"deltaTicks", -960}}},
        {"fade in",
         clipDrag(StudioDragKind::fadeIn,
                  [](auto& c) {
                      // Both fades are given values because the end of either fade drag sends both
                      // lengths, fade-in first.
                      c.fadeInTicks = 240;
                      c.fadeOutTicks = 480;
                  }),
         {},
         {},
         {"clip.fade.set", "clip.fade.set"},
         {{"lengthTicks", 240}, {"lengthTicks", 480}}},
        {"fade out, nothing moved",
         clipDrag(StudioDragKind::fadeOut, [](auto&) {}),
         {},
         {},
         {"clip.fade.set", "clip.fade.set"},
         {{"lengthTicks", 240}, {"lengthTicks", 480}}},
        {"fade without a clip", kind(StudioDragKind::fadeOut), {}, {}, {}, {}},
        {"rubber band", kind(StudioDragKind::rubberBand), {}, {}, {}, {}},
        {"ruler region", kind(StudioDragKind::rulerRegion), {}, {}, {}, {}},
        {"none", kind(StudioDragKind::none), {}, {}, {}, {}},
        {"scrub",
         kind(StudioDragKind::playheadScrub),
         1920,
         {},
         {"transport:seek"},
         {{"positionTicks", 1920}}},
        {"scrub without a draft", kind(StudioDragKind::playheadScrub), {}, {}, {}, {}},
        {"loop",
         kind(StudioDragKind::loopRegion),
         {},
         StudioTickRange{7680, 3840},
         {engine_client::catalogName(cmd::TransportLoopSet{})},
         {{"startTicks", 3840}}},
        {"new point before 0", point(true, -5, true), {}, {}, {add}, {{"positionTicks", 0}}},
        {"moved point", point(false, 960, true), {}, {}, {move}, {{"positionTicks", 960}}},
        {"point without a lane", point(false, 960, false), {}, {}, {}, {}},
        {"move",
         clipDrag(
             StudioDragKind::clipMove, [](auto& c) { c.startTicks = 3840; }, other),
         {},
         {},
         {"clip.move"},
         {{"startTicks", 3840}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        poll();
        // Searched for in all the tracks, as a move can change the clip's track.
        StudioClipSnapshot base;
        for (const auto& t : vm->snapshot()->tracks)
            for (const auto& c : t.clips)
                if (c.id == clip) base = c;
        vm->setPlayheadDraft(r.playheadDraft);
        vm->setLoopDraft(r.loopDraft);
        vm->setDrag(r.drag(base));
        // Cleared after the drag is set up, so that what is listed comes from endDrag alone.
        clear_crossed();
        vm->endDrag();
        // Checked before settling: the drag ends at once and does not wait for the engine's
        // answer.
        EXPECT_EQ(vm->drag().kind, StudioDragKind::none);
        EXPECT_FALSE(vm->playheadDraft());  // cleared before the seek is sent
        settle();
        const auto got = crossed();
        std::vector<std::string> names;
        for (const auto& c : got)
            names.push_back(c.name);
        EXPECT_EQ(names, r.names);
        // The size check on got keeps a missing call, already reported by the names above, from
        // being indexed out of range.
        for (size_t i = 0; i < r.params.size() && i < got.size(); ++i)
            EXPECT_EQ(got[i].params[r.params[i].first], r.params[i].second) << got[i].params;
        // The message is evaluated only when the check fails, so currentToast is not dereferenced
        // without a toast.
        EXPECT_FALSE(foundation::ToastManager::shared().hasToast())
            << foundation::ToastManager::shared().currentToast()->message.toStdString();
    }
}

TEST_F(DragTest, CancellingEmptiesTheOverridesAndSendsNothing) {
    StudioDragState d;
    d.kind = StudioDragKind::clipMove;
    d.provisionalClip = original;
    d.provisionalClip->startTicks = 7680;
    // With a target and a changed start, ending this drag would send a clip.move, so the silence
    // below is due to the cancel.
    d.targetTrackID = track;
    vm->setDrag(d);
    vm->overrides[clip] = *d.provisionalClip;
    vm->setLoopDraft(StudioTickRange{0, 3840});
    vm->setPlayheadDraft(960);
    clear_crossed();
    vm->cancelDrag();
    EXPECT_TRUE(vm->overrides.empty());
    EXPECT_FALSE(vm->loopDraft());
    EXPECT_FALSE(vm->playheadDraft());
    // The whole state must equal a fresh one, not just its kind, so no provisional clip or target
    // is left for the next drag.
    EXPECT_EQ(vm->drag(), StudioDragState{});
    // Gives a call sent late the time to show up before the list is checked.
    poll();
    EXPECT_TRUE(crossed().empty());
}

}  // namespace
}  // namespace velkor::studio
