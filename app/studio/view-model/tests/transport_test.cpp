// Play, stop, pause, seek and nudge; the loop; the end stop; metronome,
// tempo, metre and key; bar labels and loop descriptions.
#include "studio_fixture.hpp"

namespace velkor::studio {
namespace {

using namespace testing;

// The position is paired with the host time it was read at: while playing, the view model adds the
// ticks elapsed since capturedAt, so 15,000 captured at t0 reads 15,192 at t0 + 0.1 s at 120 BPM.
// While stopped the position stands as given, so tests without playback pass 0 for the time.
StudioProjectSnapshot project(int lengthBars, bool playing, int64_t position, double capturedAt) {
    StudioProjectSnapshot s;
    s.revision = 1;
    s.lengthBars = lengthBars;
    s.transport.isPlaying = playing;
    s.transport.positionTicks = position;
    s.transport.capturedAtHostTime = capturedAt;
    return s;
}

class TransportTest : public StudioFixture {
  protected:
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& c : crossed())
            out.push_back(c.name);
        return out;
    }
    // Runs act and returns just what it sent. The first settle lets calls still under way arrive
    // before the list is cleared, or they would be counted as act's own; the second waits for
    // act's calls, which are answered asynchronously.
    std::vector<Crossed> sendsOf(const std::function<void()>& act) {
        settle();
        clear_crossed();
        act();
        settle();
        return crossed();
    }
};

// Reading the playhead is itself what sends the stop: playheadTicks has a side effect once the
// extrapolated position reaches the project's end.
TEST_F(TransportTest, TheEndStopGoesOnceAndNeverWithALoop) {
    const double t0 = scheduler.uptime();
    // 4 bars of 4/4 at 120 BPM: 15,360 ticks; 0.5 s is 960 ticks.
    vm->setSnapshot(project(4, true, 15000, t0));
    // 15,000 + 960 = 15,960 lies past the end, so the reading is held at 15,360 and the one stop
    // goes out.
    auto first = sendsOf([&] { EXPECT_EQ(vm->playheadTicks(t0 + 0.5), 15360); });
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].name, "transport:stop");
    EXPECT_TRUE(vm->didAutoStopAtEnd());
    // The latch shown by didAutoStopAtEnd keeps later readings past the end quiet. Without it each
    // redraw would send another stop until a stopped snapshot was adopted.
    auto later = sendsOf([&] {
        EXPECT_EQ(vm->playheadTicks(t0 + 0.6), 15360);
        EXPECT_EQ(vm->playheadTicks(t0 + 2.0), 15360);
    });
    EXPECT_TRUE(later.empty());
    EXPECT_EQ(vm->playheadTicks(t0 + 0.1), 15192);  // before the end: extrapolated

    StudioProjectSnapshot looped = project(4, true, 15000, t0);
    looped.transport.loopRegion = StudioTickRange{0, 15360};
    vm->setSnapshot(looped);
    // The play command is not in the list checked next, because sendsOf settles and clears before
    // it runs its action. The latch is down again after this, so the silence that follows comes
    // from the loop region and not from the earlier stop.
    vm->play();
    // 3 s is 5,760 ticks, giving 20,760. Even with a loop the reading is held at the project's
    // end; it is not wrapped back to the loop's start.
    auto none = sendsOf([&] { EXPECT_EQ(vm->playheadTicks(t0 + 3.0), 15360); });
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(vm->didAutoStopAtEnd());

    // With no bars the end is tick 0, so a playhead at 0 has already reached it and the stop goes
    // out with no time elapsed.
    vm->setSnapshot(project(0, true, 0, t0));
    auto empty = sendsOf([&] { EXPECT_EQ(vm->playheadTicks(t0), 0); });
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].name, "transport:stop");
}

// The target counts from the bar the playhead is in, with 3,840 ticks a bar. Forward from 5,000
// gives 7,680; back from inside a bar goes to that bar's own start, 3,840, while back from exactly
// 3,840 goes to 0. The result is held between 0 and the project's end: ten bars on from 14,000 in
// a 4-bar project gives 15,360.
TEST_F(TransportTest, NudgeLandsOnBarLines) {
    const struct {
        int lengthBars;
        int64_t from;
        int bars;
        uint64_t want;
    } rows[] = {{100, 5000, 1, 7680}, {100, 5000, -1, 3840}, {100, 3840, -1, 0},
                {100, 100, -1, 0},    {4, 14000, 10, 15360}, {100, 7680, 2, 15360}};
    for (const auto& r : rows) {
        vm->setSnapshot(project(r.lengthBars, false, r.from, 0));
        auto sent = sendsOf([&] { vm->nudgePlayhead(r.bars); });
        ASSERT_EQ(sent.size(), 1u) << r.from << " " << r.bars;
        EXPECT_EQ(sent[0].name, "transport:seek");
        EXPECT_EQ(sent[0].params["positionTicks"], r.want) << r.from << " " << r.bars;
    }
}

// Bounds may come in either order, as from a drag to the left. Equal bounds are widened to one bar
// (500 to 4,340), and a negative start becomes 0 with the end left alone.
TEST_F(TransportTest, SetLoopOrdersAndWidensItsBounds) {
    const std::string loopSet = engine_client::catalogName(cmd::TransportLoopSet{});
    const struct {
        int64_t a, b, wantStart, wantEnd;
    } rows[] = {{7680, 3840, 3840, 7680}, {500, 500, 500, 4340}, {-100, 2000, 0, 2000}};
    for (const auto& r : rows) {
        // A draft is put in place first so that the check below shows setLoop removing it.
        vm->setLoopDraft(StudioTickRange{1, 2});
        auto sent = sendsOf([&] { vm->setLoop(r.a, r.b); });
        EXPECT_FALSE(vm->loopDraft());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].name, loopSet);
        EXPECT_EQ(sent[0].params["startTicks"], r.wantStart) << r.a << " " << r.b;
        EXPECT_EQ(sent[0].params["endTicks"], r.wantEnd) << r.a << " " << r.b;
    }
}

// Each row takes away the choice that won in the row before, which fixes the order: clear an
// existing loop, then the selected region, then the section, then four bars. The playhead at
// 20,000 is in the bar starting at 19,200, so the last choice ends at 19,200 + 4 * 3,840 = 34,560.
TEST_F(TransportTest, ToggleLoopClearsOrPicksARange) {
    const std::string loopSet = engine_client::catalogName(cmd::TransportLoopSet{});
    const std::string loopClear = engine_client::catalogName(cmd::TransportLoopClear{});
    engine_client::StudioSectionSnapshot chorus;
    chorus.id = "s1";
    // Counted from 0: bars 4 to 7 cover ticks 15,360 to 30,720, which include the playhead at
    // 20,000.
    chorus.startBar = 4;
    chorus.lengthBars = 4;
    const struct {
        const char* what;
        bool loopSet;
        bool region;
        bool section;
        std::string name;
        int64_t start, end;
    } rows[] = {
        {"a loop is set", true, true, true, loopClear, 0, 0},
        {"the selected region", false, true, true, loopSet, 960, 2880},
        {"the section under the playhead", false, false, true, loopSet, 15360, 30720},
        {"four bars from the playhead's bar", false, false, false, loopSet, 19200, 34560},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        StudioProjectSnapshot s = project(100, false, 20000, 0);
        if (r.loopSet) s.transport.loopRegion = StudioTickRange{0, 3840};
        if (r.section) s.sections = {chorus};
        vm->setSnapshot(s);
        StudioSelection sel;
        if (r.region) sel.region = StudioRegionSelection{960, 2880, {}};
        vm->setSelection(sel);
        auto sent = sendsOf([&] { vm->toggleLoop(); });
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].name, r.name);
        // A clear carries no range, so the zeros in its row are not compared.
        if (r.name == loopSet) {
            EXPECT_EQ(sent[0].params["startTicks"], r.start);
            EXPECT_EQ(sent[0].params["endTicks"], r.end);
        }
    }
}

TEST_F(TransportTest, PlayStopPauseAndSeekReachTheEngine) {
    auto [track, clip] = midiTrack("Keys", 0, 3840 * 8);
    startPolling();
    auto played = sendsOf([&] { vm->play(); });
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].name, "transport:play");
    poll();
    ASSERT_TRUE(vm->snapshot()->transport.isPlaying);

    // Pause keeps a followed view where it was drawn.
    StudioProjectSnapshot s = *vm->snapshot();
    // The adopted snapshot is altered by hand to put the playhead beyond the middle of the view.
    // The capture time is the present one, so no elapsed play is added to 25,000.
    s.transport.positionTicks = 25000;
    s.transport.capturedAtHostTime = scheduler.uptime();
    vm->setSnapshot(s);
    vm->setScrollTicks(0);
    auto paused = sendsOf([&] { vm->pause(1000); });
    // Half of 1,000 points at 0.025 per tick is 20,000 ticks, and 25,000 - 20,000 = 5,000. The
    // stored scroll was 0, so pause must write the followed position into it, or the view would
    // jump back when playback ends.
    EXPECT_EQ(vm->scrollTicks(), 5000);
    ASSERT_EQ(paused.size(), 1u);
    EXPECT_EQ(paused[0].name, "transport:stop");

    auto stopped = sendsOf([&] { vm->stop(); });
    // Stop is two calls in a fixed order, the seek to 0 first and then the transport stop.
    ASSERT_EQ(stopped.size(), 2u);
    EXPECT_EQ(stopped[0].name, "transport:seek");
    EXPECT_EQ(stopped[0].params["positionTicks"], 0u);
    EXPECT_EQ(stopped[1].name, "transport:stop");

    auto sought = sendsOf([&] {
        vm->seek(1920);
        vm->returnToStart();
    });
    ASSERT_EQ(sought.size(), 2u);
    EXPECT_EQ(sought[0].params["positionTicks"], 1920u);
    EXPECT_EQ(sought[1].params["positionTicks"], 0u);

    // Not playing: pause does nothing.
    poll();
    // Pause decides from the adopted snapshot, so the poll above has to bring in the stopped state
    // before the silence below means anything.
    ASSERT_FALSE(vm->snapshot()->transport.isPlaying);
    EXPECT_TRUE(sendsOf([&] { vm->pause(1000); }).empty());
}

TEST_F(TransportTest, MetronomeTempoMetreAndKey) {
    auto toggled = sendsOf([&] { vm->toggleMetronome(); });  // no snapshot: enabled
    ASSERT_EQ(toggled.size(), 1u);
    EXPECT_EQ(toggled[0].params["enabled"], true);

    // Counted from here on so that earlier calls do not matter: the repeated -6 adds no second
    // call, while the change to -3 adds one.
    const int before = engine->calls("setMetronome");
    vm->setMetronomeLevelDB(-6);
    vm->setMetronomeLevelDB(-6);
    settle();
    EXPECT_EQ(engine->calls("setMetronome"), before + 1);
    vm->setMetronomeLevelDB(-3);
    settle();
    EXPECT_EQ(engine->calls("setMetronome"), before + 2);

    // Out-of-range tempos are clamped to 20 and 300 rather than refused. The value is read back
    // from the engine, so the check covers the whole way there.
    for (auto [asked, want] : {std::pair<double, double>{10, 20}, {400, 300}, {133, 133}}) {
        (void)sendsOf([&] { vm->setTempo(asked); });
        EXPECT_EQ(current().tempoBPM, want) << asked;
    }
    (void)sendsOf([&] { vm->setTimeSig(7, 8); });
    EXPECT_EQ(current().timeSignature, (engine_client::StudioTimeSignature{7, 8}));
    // An empty key is dropped before it reaches the engine.
    EXPECT_TRUE(sendsOf([&] { vm->setKey(""); }).empty());
    (void)sendsOf([&] { vm->setKey("D minor"); });
    EXPECT_EQ(current().key, "D minor");
    EXPECT_FALSE(foundation::ToastManager::shared().hasToast());
}

TEST_F(TransportTest, BarLabelsAndLoopDescriptions) {
    const std::vector<std::pair<int64_t, std::string>> labels = {
        {0, "bar 1"}, {3839, "bar 1"}, {3840, "bar 2"}};
    for (const auto& [tick, want] : labels)
        EXPECT_EQ(vm->barLabel(tick), want);

    EXPECT_EQ(vm->loopDescription(), std::nullopt);  // no snapshot
    // The loop's end is exclusive: 3,840 to 7,680 is bar 2 alone, and one tick more reaches bar 3.
    // Reversed bounds are put in order and an empty range has no description. An anchor of 960
    // moves the bar lines to 960, 4,800 and so on, so the same loop then starts in bar 1 and ends
    // in bar 2.
    const struct {
        std::optional<StudioTickRange> loop;
        int64_t anchor;
        std::optional<std::string> want;
    } rows[] = {
        {StudioTickRange{3840, 7680}, 0, "bar 2"},
        {StudioTickRange{3840, 7681}, 0, "bars 2 to 3"},
        {StudioTickRange{7680, 3840}, 0, "bar 2"},
        {StudioTickRange{3840, 3840}, 0, std::nullopt},
        {std::nullopt, 0, std::nullopt},
        {StudioTickRange{3840, 7680}, 960, "bars 1 to 2"},
    };
    for (const auto& r : rows) {
        StudioProjectSnapshot s = project(10, false, 0, 0);
        s.transport.loopRegion = r.loop;
        s.phaseAnchorTicks = r.anchor;
        vm->setSnapshot(s);
        EXPECT_EQ(vm->loopDescription(), r.want);
    }
    // A metre the bar length cannot come from falls back to the clamped one.
    StudioProjectSnapshot odd = project(2, false, 0, 0);
    // A denominator of 0 would divide by zero; it counts as 1, so a bar is four whole notes, 4 *
    // 3,840 = 15,360 ticks, and that tick opens bar 2.
    odd.timeSignature = {4, 0};
    vm->setSnapshot(odd);
    EXPECT_EQ(vm->projectLengthTicks(), 2 * 4 * 3840);
    EXPECT_EQ(vm->barLabel(3840 * 4), "bar 2");
}

}  // namespace
}  // namespace velkor::studio
