// Zoom, pan, fit, reveal and the followed scroll; every kind of drag's end
// and its cancel.
#include "studio_fixture.hpp"

namespace velkor::studio {
namespace {

using namespace testing;

// A snapshot of the given length, for the viewport arithmetic alone.
StudioProjectSnapshot project(int lengthBars, bool playing = false, int64_t position = 0,
                              double capturedAt = 0) {
    StudioProjectSnapshot s;
    s.revision = 1;
    s.lengthBars = lengthBars;
    s.transport.isPlaying = playing;
    s.transport.positionTicks = position;
    s.transport.capturedAtHostTime = capturedAt;
    return s;
}

class ViewportTest : public StudioFixture {};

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
    for (const auto& r : rows) {
        vm->setPxPerTick(r.zoom);
        vm->setScrollTicks(r.scroll);
        vm->zoom(r.factor, r.anchor);
        EXPECT_DOUBLE_EQ(vm->pxPerTick(), r.wantZoom) << r.what;
        EXPECT_EQ(vm->scrollTicks(), r.wantScroll) << r.what;
    }
}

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
        vm->setSnapshot(project(r.lengthBars, r.playing));
        vm->setPxPerTick(0.025);
        vm->setScrollTicks(r.scroll);
        vm->setScrollY(0);
        vm->setFollowPlayhead(true);
        vm->pan(r.dx, r.dy, r.contentHeight, r.viewportHeight);
        EXPECT_EQ(vm->scrollTicks(), r.wantScroll) << r.what;
        EXPECT_DOUBLE_EQ(vm->scrollY(), r.wantY) << r.what;
        EXPECT_EQ(vm->followPlayhead(), r.wantFollow) << r.what;
    }
}

TEST_F(ViewportTest, FitAndReveal) {
    vm->setSnapshot(project(0));
    vm->setScrollTicks(500);
    vm->zoomToFitViewport();
    EXPECT_DOUBLE_EQ(vm->pxPerTick(), 0.025);  // an empty project changes nothing
    EXPECT_EQ(vm->scrollTicks(), 500);

    vm->setSnapshot(project(10));  // 38,400 ticks
    vm->timelineViewportWidth = 1000;
    vm->zoomToFitViewport();
    EXPECT_DOUBLE_EQ(vm->pxPerTick(), 1000.0 / 38400);
    EXPECT_EQ(vm->scrollTicks(), 0);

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
    vm->setSnapshot(project(100, true, 0, captured));
    const struct {
        double after;
        int64_t want;
    } rows[] = {{0, 0}, {5.0, 0}, {20000.0 / 1920, 0}, {15.0, 28800 - 20000}};
    for (const auto& r : rows)
        EXPECT_EQ(vm->effectiveScrollTicks(captured + r.after, 1000), r.want) << r.after;
    vm->setFollowPlayhead(false);
    EXPECT_EQ(vm->effectiveScrollTicks(captured + 15.0, 1000), 0);
}

class DragTest : public StudioFixture {
  protected:
    void SetUp() override {
        StudioFixture::SetUp();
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
    Uuid track, clip, other;
    StudioClipSnapshot original;
};

TEST_F(DragTest, EachEndSendsItsOneCommand) {
    auto with = [&](auto edit) {
        StudioClipSnapshot c = original;
        edit(c);
        return c;
    };
    const std::string seek = "transport:seek";
    struct Row {
        const char* what;
        StudioDragState drag;
        std::optional<int64_t> playheadDraft;
        std::optional<StudioTickRange> loopDraft;
        std::vector<std::string> names;
        std::vector<std::pair<std::string, Json>> params;  // member checks, per crossing
    };
    auto drag = [](StudioDragKind k) {
        StudioDragState d;
        d.kind = k;
        return d;
    };
    std::vector<Row> rows;
    {
        auto d = drag(StudioDragKind::clipMove);
        d.provisionalClip = with([](auto& c) { c.startTicks = 3840; });
        d.targetTrackID = other;
        rows.push_back({"move", d, {}, {}, {"clip.move"}, {{"startTicks", 3840}}});
        d.targetTrackID.reset();
        rows.push_back({"move without a target", d, {}, {}, {}, {}});
    }
    for (auto k : {StudioDragKind::clipTrimLeading, StudioDragKind::clipTrimTrailing}) {
        auto d = drag(k);
        d.provisionalClip = with([](auto& c) { c.lengthTicks -= 960; });
        rows.push_back({"trim", d, {}, {}, {"clip.trim"}, {}});
    }
    for (auto k : {StudioDragKind::fadeIn, StudioDragKind::fadeOut}) {
        auto d = drag(k);
        d.provisionalClip = with([](auto& c) {
            c.fadeInTicks = 240;
            c.fadeOutTicks = 480;
        });
        d.originalClip = d.provisionalClip;  // sent even when nothing moved
        rows.push_back({"fade",
                        d,
                        {},
                        {},
                        {"clip.fade.set", "clip.fade.set"},
                        {{"lengthTicks", 240}, {"lengthTicks", 480}}});
    }
    rows.push_back({"fade without a clip", drag(StudioDragKind::fadeOut), {}, {}, {}, {}});
    rows.push_back({"rubber band", drag(StudioDragKind::rubberBand), {}, {}, {}, {}});
    rows.push_back({"ruler region", drag(StudioDragKind::rulerRegion), {}, {}, {}, {}});
    rows.push_back({"none", drag(StudioDragKind::none), {}, {}, {}, {}});
    rows.push_back({"scrub", drag(StudioDragKind::playheadScrub), 1920, {}, {seek}, {}});
    rows.push_back({"scrub without a draft", drag(StudioDragKind::playheadScrub), {}, {}, {}, {}});
    rows.push_back({"loop",
                    drag(StudioDragKind::loopRegion),
                    {},
                    StudioTickRange{7680, 3840},
                    {engine_client::catalogName(cmd::TransportLoopSet{})},
                    {{"startTicks", 3840}}});
    {
        auto d = drag(StudioDragKind::automationPoint);
        d.autoTrackID = track;
        d.autoTarget = StudioAutoTarget::volume;
        d.autoProvisional = StudioAutoPoint{"ap_1", -5, -6};
        d.autoIsNew = true;
        rows.push_back(
            {"new point before 0", d, {}, {}, {"autopoint.add"}, {{"positionTicks", 0}}});
        d.autoProvisional = StudioAutoPoint{"ap_1", 960, -3};
        d.autoIsNew = false;
        rows.push_back({"moved point", d, {}, {}, {"autopoint.move"}, {{"positionTicks", 960}}});
        d.autoTarget.reset();
        rows.push_back({"point without a lane", d, {}, {}, {}, {}});
    }
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        vm->setPlayheadDraft(r.playheadDraft);
        vm->setLoopDraft(r.loopDraft);
        vm->setDrag(r.drag);
        settle();
        clear_crossed();
        bool draftClearedFirst = true;
        auto watch = QObject::connect(vm.get(), &StudioViewModel::playheadDraftChanged,
                                      [&] { draftClearedFirst = crossed().empty(); });
        vm->endDrag();
        EXPECT_EQ(vm->drag().kind, StudioDragKind::none);
        EXPECT_FALSE(vm->playheadDraft() && r.playheadDraft);
        settle();
        QObject::disconnect(watch);
        EXPECT_TRUE(draftClearedFirst);
        const auto got = crossed();
        std::vector<std::string> names;
        for (const auto& c : got)
            names.push_back(c.name);
        // Names of the automation commands as the client spells them.
        std::vector<std::string> want = r.names;
        for (auto& n : want) {
            if (n == "autopoint.add")
                n = engine_client::catalogName(cmd::AutopointAdd{});
            else if (n == "autopoint.move")
                n = engine_client::catalogName(cmd::AutopointMove{});
        }
        EXPECT_EQ(names, want);
        for (size_t i = 0; i < r.params.size() && i < got.size(); ++i)
            EXPECT_EQ(got[i].params[r.params[i].first], r.params[i].second) << got[i].params;
        EXPECT_FALSE(foundation::ToastManager::shared().hasToast())
            << foundation::ToastManager::shared().currentToast()->message.toStdString();
        // Put the clip back for the next row.
        (void)direct(cmd::ClipMove{clip, track, 0});
        (void)direct(cmd::ClipTrim{clip, 0, original.lengthTicks});
        poll();
    }
}

TEST_F(DragTest, CancellingEmptiesTheOverridesAndSendsNothing) {
    StudioDragState d;
    d.kind = StudioDragKind::clipMove;
    d.provisionalClip = original;
    d.provisionalClip->startTicks = 7680;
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
    EXPECT_EQ(vm->drag(), StudioDragState{});
    poll();
    EXPECT_TRUE(crossed().empty());
}

}  // namespace
}  // namespace velkor::studio
