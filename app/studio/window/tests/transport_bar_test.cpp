// The transport bar's faces without Quick: before the first snapshot, on the
// real engine, the engine chip, the meter, the metronome, snap and volume.
#include <gtest/gtest.h>

#include <cstdlib>

#include "transport_fixture.hpp"
#include "velkor/engine_client/stand_in_engine.hpp"
#include "velkor/studio/window/transport_bar.hpp"

namespace velkor::studio {
namespace {

using transport_testing::MetronomeCall;
using transport_testing::TransportWorld;

// One expected face, listed positionally in the table below. The five text fields share one type,
// so a row with two of them swapped still compiles and fails only when the test runs.
struct FaceRow {
    const char* item;
    // A pointer to member rather than a copied face: the table names which control to read, and
    // the loop applies it to the single faces value built for the test.
    StudioControlFace StudioTransportFaces::*face;
    const char* symbol;
    const char* title;
    const char* label;
    const char* value;
    const char* help;
    bool active;
    bool enabled;
    bool dimmed;
};

// Nothing has turned the world yet, so each face comes from the view model's starting state alone:
// snap on Bar, follow on, no loop, metronome off.
TEST(StudioTransportFaces, BeforeTheFirstSnapshot) {
    TransportWorld world;
    ASSERT_FALSE(world.model->snapshot());
    const StudioTransportFaces f = studioTransportFaces(*world.model);
    using F = StudioTransportFaces;
    // Two rows stand out. Record is the only one disabled and dimmed, with its own blocked help
    // key, because no track is armed; follow is the only active one. The others are enabled even
    // though there is no snapshot to act on.
    const FaceRow rows[] = {
        {"return", &F::returnToStart, "backward.end.fill", "", "Return to start", "",
         "transport.returnToStart", false, true, false},
        {"back", &F::rewind, "", "Back", "Rewind one bar", "", "transport.rewind", false, true,
         false},
        {"play", &F::playPause, "play.fill", "", "Play", "", "transport.play", false, true, false},
        {"fwd", &F::forward, "", "Fwd", "Forward one bar", "", "transport.fastForward", false, true,
         false},
        {"stop", &F::stop, "stop.fill", "", "Stop", "", "transport.stop", false, true, false},
        {"record", &F::record, "circle", "", "Record", "", "transport.record.blocked", false, false,
         true},
        {"metronome", &F::metronome, "metronome", "", "Metronome off", "",
         "transport.metronome.off", false, true, false},
        {"click level", &F::clickLevel, "chevron.down", "", "Click level", "",
         "transport.metronome.level", false, true, false},
        {"loop", &F::loop, "repeat", "", "Loop", "no loop set", "transport.loop.off", false, true,
         false},
        {"meter", &F::meter, "", "", "Master output level", "no reading yet", "transport.meters",
         false, true, false},
        {"engine", &F::engine, "", "engine", "Engine status", "starting", "transport.engine", false,
         true, false},
        {"export", &F::exportButton, "square.and.arrow.up", "", "Export", "", "transport.export",
         false, true, false},
        {"generate", &F::generate, "", "Generate", "Generate", "", "transport.generate", false,
         true, false},
        {"snap", &F::snap, "", "Snap", "Snap", "Bar", "transport.snap", false, true, false},
        {"follow", &F::follow, "arrow.right.to.line", "", "Follow playhead", "", "transport.follow",
         true, true, false},
    };
    for (const FaceRow& r : rows) {
        // Names the control in a failure message, since the checks below are the same lines for
        // every row.
        SCOPED_TRACE(r.item);
        const StudioControlFace& face = f.*(r.face);
        EXPECT_EQ(face.symbol, r.symbol);
        EXPECT_EQ(face.title, r.title);
        EXPECT_EQ(face.label, r.label);
        EXPECT_EQ(face.value, r.value);
        EXPECT_EQ(face.help, r.help);
        EXPECT_EQ(face.active, r.active);
        EXPECT_EQ(face.enabled, r.enabled);
        EXPECT_EQ(face.dimmed, r.dimmed);
    }
    EXPECT_EQ(f.chipText, "starting");
    EXPECT_FALSE(f.hasMeterReading);
    EXPECT_EQ(f.masterVolumeDB, 0);
    // The volume control reads 0.0 dB with its thumb at five sixths of the travel.
    StudioTransportBarPresenter bar(world.model.get());
    EXPECT_EQ(bar.volume()->text(), "0.0 dB");
    // The range runs from -60 to 12 dB, 72 dB in all, and 0 dB lies 60 above the bottom: 60/72 is
    // 5/6 of the 62 units of travel, about 51.67.
    EXPECT_NEAR(bar.volume()->thumbX(), 62.0 * 5 / 6, 1e-9);
    // Pressing the disabled record button does nothing.
    bar.pressRecord();
    // Also shows that building the presenter and reading its faces sends no command by itself.
    EXPECT_TRUE(world.engine->sentCommands.empty());
}

// Sets just the fields that the chip's texts are checked on; everything else keeps its default.
// The click flag and the click count are separate arguments because either one can bring the
// clicks part into the text.
StudioProjectSnapshot chip_snapshot(std::string label, double p95, int underruns, bool click,
                                    int clicks) {
    StudioProjectSnapshot s;
    s.stats.engineLabel = std::move(label);
    s.stats.callbackP95Millis = p95;
    s.stats.underruns = underruns;
    s.stats.metronomeClicks = clicks;
    s.transport.metronomeEnabled = click;
    return s;
}

// The spoken value drops the p95 time and keeps the rest. The clicks part is there when the
// metronome is on, even at 0 clicks, or when some were counted earlier; it goes only when the
// metronome is off and the count is 0. Times are rounded to one decimal, so 1.34 reads 1.3 and
// 0.04 reads 0.0.
TEST(StudioEngineChip, TextsOfEachState) {
    struct Case {
        const char* name;
        std::optional<StudioProjectSnapshot> s;
        const char* text;
        const char* spoken;
    };
    const Case cases[] = {
        {"no snapshot", std::nullopt, "starting", "starting"},
        {"metronome on, nothing sounded yet", chip_snapshot("engine (live)", 1.3, 0, true, 0),
         "engine (live), 1.3 ms p95, 0 underruns, 0 clicks",
         "engine (live), 0 underruns, 0 clicks"},
        {"metronome off, clicks counted earlier",
         chip_snapshot("engine (live)", 1.34, 2, false, 12),
         "engine (live), 1.3 ms p95, 2 underruns, 12 clicks",
         "engine (live), 2 underruns, 12 clicks"},
        {"metronome off, none counted", chip_snapshot("engine (offline)", 0.04, 0, false, 0),
         "engine (offline), 0.0 ms p95, 0 underruns", "engine (offline), 0 underruns"},
        {"the preview engine", chip_snapshot("mock", 0, 0, false, 0),
         "mock, 0.0 ms p95, 0 underruns", "mock, 0 underruns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StudioEngineChip::text(c.s), c.text);
        EXPECT_EQ(StudioEngineChip::spokenValue(c.s), c.spoken);
    }
    // A missing clicks part is nullopt, not an empty string, so a caller can tell that there is
    // nothing to join on.
    EXPECT_EQ(StudioEngineChip::clickSegment(chip_snapshot("x", 0, 0, false, 0)), std::nullopt);
}

// The floor is tested on the raw peak, before rounding. -60 and below is silent, while -59.6 is
// above the floor and is spoken as a number, although it rounds to -60.
TEST(StudioMasterMeter, SpokenValues) {
    auto with_peak = [](double peak) {
        StudioProjectSnapshot s;
        s.master.meter.peakDB = peak;
        return std::optional<StudioProjectSnapshot>(s);
    };
    EXPECT_EQ(StudioMasterMeter::spokenValue(std::nullopt), "no reading yet");
    EXPECT_EQ(StudioMasterMeter::spokenValue(with_peak(-60)), "silent");
    EXPECT_EQ(StudioMasterMeter::spokenValue(with_peak(-120)), "silent");
    EXPECT_EQ(StudioMasterMeter::spokenValue(with_peak(-59.6)), "peak -60 decibels");
    EXPECT_EQ(StudioMasterMeter::spokenValue(with_peak(-3.4)), "peak -3 decibels");
}

TEST(StudioSnapControl, GridsOfEachMetre) {
    struct Case {
        int beats, unit;
        StudioSnapMode mode;
        std::optional<int64_t> ticks;
    };
    using M = StudioSnapMode;
    // A beat is 3840 ticks divided by the metre's unit, a bar is that times the beats, and a
    // division is a quarter of a beat. In 6/8 the beat is 3840/8 = 480, the bar 6 * 480 = 2880 and
    // the division 480/4 = 120. Off has no grid, so it gives nullopt rather than 0.
    const Case cases[] = {
        {4, 4, M::division, 240}, {4, 4, M::beat, 960},         {4, 4, M::bar, 3840},
        {6, 8, M::division, 120}, {6, 8, M::beat, 480},         {6, 8, M::bar, 2880},
        {4, 32, M::division, 30}, {4, 4, M::off, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.beats) + "/" + std::to_string(c.unit) + " " +
                     StudioSnapControl::label(c.mode));
        EXPECT_EQ(StudioSnapControl::gridTicks(c.mode, {c.beats, c.unit}), c.ticks);
    }
    std::vector<std::string> labels;
    for (auto m : StudioSnapControl::kModes)
        labels.push_back(StudioSnapControl::label(m));
    // The order matters as well as the words: the snap index used by the presenter counts along
    // this list, so 1 is Bar and 3 is 1/16.
    EXPECT_EQ(labels, (std::vector<std::string>{"Off", "Bar", "Beat", "1/16"}));
}

// Both settings live in the view model, so the faces show them at once, with no turn of the world
// between the write and the read.
TEST(StudioSnapControl, MenuAndFollowWriteTheViewModel) {
    TransportWorld world;
    StudioTransportBarPresenter bar(world.model.get());
    EXPECT_EQ(bar.snapIndex(), 1);
    EXPECT_TRUE(bar.followPlayhead());
    bar.setSnapIndex(3);
    EXPECT_EQ(world.model->snapMode(), StudioSnapMode::division);
    EXPECT_EQ(bar.faces().snap.value, "1/16");
    bar.setFollowPlayhead(false);
    EXPECT_FALSE(world.model->followPlayhead());
    EXPECT_FALSE(bar.faces().follow.active);
    // Neither setting reaches the engine.
    EXPECT_TRUE(world.engine->sentCommands.empty());
}

// The control commits at release, not while moving, and then waits: it shows the value it sent
// until a snapshot comes close enough to it. Without the wait the thumb would jump back to the old
// volume until the engine caught up.
TEST(StudioTransportVolumeControl, DragsClicksAndWaiting) {
    std::vector<double> sent;
    StudioTransportVolumeControl v;
    v.onCommit = [&](double db) { sent.push_back(db); };

    // A click at the middle sends -24 at release, and reads it during and after.
    v.press(36);
    // Position 36 is the middle: 5 units of inset plus half of the 62 units of travel. Half of the
    // 72 dB range above -60 is -24.
    EXPECT_EQ(v.text(), "-24.0 dB");
    EXPECT_TRUE(sent.empty());
    v.release();
    EXPECT_EQ(sent, std::vector<double>{-24});
    EXPECT_EQ(v.text(), "-24.0 dB");
    // -23.9 from the snapshot keeps waiting; -24.02 ends it.
    v.setValueDB(-23.9);
    // 0.1 dB away from the sent value is too far to count as its arrival, while 0.02 dB away is
    // near enough. Snapshots that still carry an older volume are therefore held back from the
    // text.
    EXPECT_TRUE(v.waiting());
    EXPECT_EQ(v.text(), "-24.0 dB");
    v.setValueDB(-24.02);
    // The text can't show that the waiting ended, since -24.02 also reads -24.0, so the flag is
    // checked itself.
    EXPECT_FALSE(v.waiting());
    EXPECT_EQ(v.text(), "-24.0 dB");

    // Past either end: the limits, one value per drag however many moves.
    sent.clear();
    v.press(40);
    // The text follows each move and is held at 12 dB once the pointer passes the right end; none
    // of these moves commits.
    for (double x : {50.0, 70.0, 90.0, 500.0})
        v.move(x);
    EXPECT_EQ(v.text(), "12.0 dB");
    v.release();
    v.press(10);
    v.move(-300);
    EXPECT_EQ(v.text(), "-60.0 dB");
    v.release();
    // Two drags with five moves between them give exactly two values, each already held to its
    // limit.
    EXPECT_EQ(sent, (std::vector<double>{12, -60}));

    // A double click sends 0 and its own release sends nothing after it.
    sent.clear();
    v.press(20);
    v.release();
    v.press(20);
    v.doubleClick();
    v.release();
    // The first press and release commit the value under the pointer, and the double click commits
    // 0. The last release must stay silent: a third value would set the volume back to where the
    // pointer is.
    EXPECT_EQ(sent.back(), 0);
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(v.text(), "0.0 dB");
    EXPECT_NEAR(v.thumbX(), 62.0 * 60 / 72, 1e-9);
    EXPECT_NEAR(v.thumbX(), 51.7, 0.05);

    // A snapshot value out of range: the thumb at the left end, the text as it is.
    StudioTransportVolumeControl low;
    low.setValueDB(-80);
    // The thumb position is held to the track, but the value is not changed: -80 stays in the
    // text. The fill is still 5 wide with the thumb at 0, so it reaches past the thumb's left
    // edge.
    EXPECT_EQ(low.thumbX(), 0);
    EXPECT_EQ(low.fillWidth(), 5);
    EXPECT_EQ(low.text(), "-80.0 dB");

    // Steps at the limits send the limit again.
    sent.clear();
    // Both controls share one callback, so the list records the order of the calls across the two.
    // A step past a limit is held to the limit and still sent, not dropped as unchanged.
    StudioTransportVolumeControl top, bottom;
    top.onCommit = bottom.onCommit = [&](double db) { sent.push_back(db); };
    top.setValueDB(12);
    top.increment();
    top.increment();
    bottom.setValueDB(-60);
    bottom.decrement();
    EXPECT_EQ(sent, (std::vector<double>{12, 12, -60}));
    EXPECT_EQ(top.text(), "12.0 dB");
}

TEST(StudioTransportVolumeControl, AStepFromWaitingStartsAtTheSentValue) {
    std::vector<double> sent;
    StudioTransportVolumeControl v;
    v.onCommit = [&](double db) { sent.push_back(db); };
    v.setValueDB(-60);
    v.decrement();
    EXPECT_EQ(sent, std::vector<double>{-60});
    // The snapshot is at -60: the waiting ended, so the next step goes from -60.
    v.increment();
    // One step is 1 dB, so -60 goes to -59.
    EXPECT_EQ(sent, (std::vector<double>{-60, -59}));
}

// A press only asks the engine; the faces change when a later snapshot carries the result. That is
// why each press is followed by a wait on the snapshot before any face is read.
TEST(StudioTransportBarOnEngine, PlayStopLoopAndArming) {
    TransportWorld world;
    ASSERT_TRUE(world.adopted());
    StudioTransportBarPresenter bar(world.model.get());
    int changes = 0;
    QObject::connect(&bar, &StudioTransportBarPresenter::changed, [&] { ++changes; });

    bar.pressPlayPause();
    ASSERT_TRUE(world.until([](const auto& s) { return s.transport.isPlaying; }));
    // Just more than zero, because the number of changes signalled during the wait isn't fixed.
    EXPECT_GT(changes, 0);
    EXPECT_EQ(bar.faces().playPause.symbol, "pause.fill");
    EXPECT_EQ(bar.faces().playPause.label, "Pause");
    EXPECT_EQ(bar.faces().playPause.help, "transport.pause");
    EXPECT_TRUE(bar.faces().playPause.active);
    // The same face as a variant map, looked up by key, must agree with the struct read above.
    EXPECT_EQ(bar.playPause().toMap().value("symbol").toString(), "pause.fill");

    bar.pressStop();
    // Stop does two things, halting and going back to the start, so the wait needs both in one
    // snapshot.
    ASSERT_TRUE(world.until(
        [](const auto& s) { return !s.transport.isPlaying && s.transport.positionTicks == 0; }));
    EXPECT_EQ(bar.faces().playPause.help, "transport.play");

    // A loop over bars 5 to 8 in 4/4.
    world.model->setLoop(4 * 3840, 8 * 3840);
    ASSERT_TRUE(world.until([](const auto& s) { return s.transport.loopRegion.has_value(); }));
    EXPECT_EQ(bar.faces().loop.label, "Clear loop");
    // Bars are counted from 1 and hold 3840 ticks in 4/4. The start, 15360, is where bar 5 begins;
    // the end, 30720, is where bar 9 would begin, so the last bar inside the loop is 8.
    EXPECT_EQ(bar.faces().loop.value, "bars 5 to 8");
    EXPECT_EQ(bar.faces().loop.help, "transport.loop.on");
    EXPECT_TRUE(bar.faces().loop.active);
    // With a loop set, the same button clears it, as its label says.
    bar.pressLoop();
    ASSERT_TRUE(world.until([](const auto& s) { return !s.transport.loopRegion.has_value(); }));
    EXPECT_EQ(bar.faces().loop.value, "no loop set");

    // Arming a track enables record and switches its help.
    EXPECT_FALSE(bar.faces().record.enabled);
    world.model->addInstrumentTrack(4);
    // The new track has to appear in a snapshot first: its id is read from there for the arming,
    // and front() on an empty list is undefined.
    ASSERT_TRUE(world.until([](const auto& s) { return !s.tracks.empty(); }));
    world.model->setTrackArm(world.model->snapshot()->tracks.front().id, true);
    ASSERT_TRUE(world.until([](const auto& s) { return s.tracks.front().armed; }));
    EXPECT_TRUE(bar.faces().record.enabled);
    EXPECT_FALSE(bar.faces().record.dimmed);
    EXPECT_EQ(bar.faces().record.symbol, "circle");
    EXPECT_EQ(bar.faces().record.help, "transport.record");
    EXPECT_EQ(bar.faces().record.label, "Record");

    // Export only asks for the sheet.
    const auto before = world.engine->sentCommands.size();
    bar.pressExport();
    EXPECT_TRUE(world.model->exportSheetShown());
    bar.pressGenerate();
    EXPECT_TRUE(bar.generatePopover());
    // Neither press sends a command: the sheet flag is set in the view model and the popover flag
    // in the presenter.
    EXPECT_EQ(world.engine->sentCommands.size(), before);
}

TEST(StudioTransportBarOnEngine, TheClickLevelIsSentOnlyWhenItChanges) {
    TransportWorld world;
    ASSERT_TRUE(world.adopted());
    StudioTransportBarPresenter bar(world.model.get());
    // A reference to the engine's own list, so the later checks see calls that arrive after this
    // line.
    auto& calls = world.engine->metronomeCalls;
    auto checked = [&] {
        std::vector<bool> v;
        for (const auto& item : bar.clickLevels())
            v.push_back(item.toMap()["checked"].toBool());
        return v;
    };
    // One entry for each level, in menu order; the middle one, Normal, is checked at the start.
    EXPECT_EQ(checked(), (std::vector<bool>{false, true, false}));

    bar.chooseClickLevel(1);  // "Normal" in a fresh view model
    EXPECT_TRUE(calls.empty());
    bar.chooseClickLevel(2);  // "Loud"
    EXPECT_EQ(checked(), (std::vector<bool>{false, false, true}));
    bar.chooseClickLevel(2);
    ASSERT_TRUE(world.turnUntil([&] { return !calls.empty(); }));
    // Only the level is filled in, and the two other fields stay nullopt. A single call for three
    // choices shows that choosing the current level, whether Normal at first or Loud again, sends
    // nothing.
    EXPECT_EQ(calls, (std::vector<MetronomeCall>{{std::nullopt, 6.0, std::nullopt}}));

    // Off and on again sends the switch only, never a level.
    bar.pressMetronome();
    ASSERT_TRUE(world.until([](const auto& s) { return s.transport.metronomeEnabled; }));
    EXPECT_EQ(bar.faces().metronome.label, "Metronome on");
    EXPECT_EQ(bar.faces().metronome.help, "transport.metronome.on");
    EXPECT_TRUE(bar.faces().metronome.active);
    bar.pressMetronome();
    ASSERT_TRUE(world.until([](const auto& s) { return !s.transport.metronomeEnabled; }));
    bar.pressMetronome();
    ASSERT_TRUE(world.until([](const auto& s) { return s.transport.metronomeEnabled; }));
    // Checked again after three switches and their waits, which gives a late or repeated level
    // call time to show up.
    EXPECT_EQ(calls.size(), 1u);
    // One command for each of the three presses.
    EXPECT_EQ(std::ranges::count(world.engine->sentCommands, "transport.metronome"), 3);
}

// Uses its own engine and view model and borrows only the scheduler and the saver from the world,
// so turning the world also drives this model.
TEST(StudioTransportBarOnEngine, TheFallbackEngineReadsStarting) {
    TransportWorld world;
    auto standIn = std::make_shared<transport_testing::PassThroughEngine>(
        std::make_shared<engine_client::AsyncStudioEngine>(
            std::make_unique<engine_client::StudioStandInEngine>()));
    StudioViewModelSeams seams;
    seams.scheduler = &world.scheduler;
    seams.saver = world.saver.get();
    StudioViewModel model(standIn, seams);
    model.startPolling();
    // The condition is never true, so this runs to its limit of 300, and the result is ignored on
    // purpose. The chip must read starting after that polling too, not merely before it.
    world.turnUntil([&] { return false; }, 300);
    StudioTransportBarPresenter bar(&model);
    EXPECT_EQ(bar.chipText(), "starting");
    EXPECT_EQ(bar.faces().engine.value, "starting");
}

TEST(LiveStudioEngineChip, ReadsTheLiveEngineAndCountsClicksOnceOn) {
    // Only the variable's presence counts: any value, even an empty one, lets the test run.
    if (std::getenv("VELKOR_LIVE_JACK") == nullptr) GTEST_SKIP() << "needs the JACK run";
    TransportWorld world(true);
    // Stops here if the factory fell back to another engine, since the live label below could then
    // never arrive.
    ASSERT_TRUE(world.choice.real);
    (void)world.engine->inner().run([](engine_client::StudioEngineCore& core) {
        // The core is handed over as its base type. The cast gives null for any other engine, and
        // the call is then left out.
        if (auto* real = dynamic_cast<engine_client::RealStudioEngine*>(&core)) real->ensureLive();
    });
    ASSERT_TRUE(world.adopted());
    StudioTransportBarPresenter bar(world.model.get());
    ASSERT_TRUE(world.until([](const auto& s) { return s.stats.engineLabel == "engine (live)"; }));
    const auto& stats = world.model->snapshot()->stats;
    // The metronome is still off and nothing has been counted, so the text ends at the underruns
    // with no clicks part.
    EXPECT_EQ(bar.chipText().toStdString(),
              "engine (live), " + QString::asprintf("%.1f", stats.callbackP95Millis).toStdString() +
                  " ms p95, " + std::to_string(stats.underruns) + " underruns");
    EXPECT_EQ(stats.underruns, 0);
    bar.pressMetronome();
    ASSERT_TRUE(world.until([](const auto& s) { return s.transport.metronomeEnabled; }));
    // The count may grow with each new snapshot, so it is read right before the text, with no turn
    // of the world in between; a number kept from earlier could be out of date.
    const int clicks = world.model->snapshot()->stats.metronomeClicks;
    EXPECT_TRUE(bar.chipText().endsWith(QStringLiteral(", %1 clicks").arg(clicks)))
        << bar.chipText().toStdString();
    EXPECT_TRUE(bar.faces().engine.value.ends_with(
        std::to_string(world.model->snapshot()->stats.metronomeClicks) + " clicks"));
}

}  // namespace
}  // namespace velkor::studio
