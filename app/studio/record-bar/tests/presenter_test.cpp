/*
 * Drives the record bar's presenter through snapshots and checks what it would display and which
 * commands it sends. A test takes a snapshot from armedIdle(), edits it and hands it over with
 * adopt(); edits have no effect before that call, while view model setters reach the bar without
 * it. Results are read from controls() for items, texts and enabled states, and from levelFaces(),
 * levelState() and scope() for what moves with the meter. Permission answers and engine refusals
 * are waited for with until() and untilRefusals(), and scope ticks come from a scheduler that the
 * test advances itself.
 */
#include <cmath>
#include <limits>

#include "bar_fixture.hpp"

namespace velkor::studio::testing {
namespace {

using namespace velkor::engine_client;
using Items = std::vector<std::string>;

// One row of the table below: a change to the idle armed state and what the bar must then show.
// When shown is false, the fields after items are not compared.
struct Situation {
    const char* name;
    // Takes both objects because the state is split: arming, transport and meter live in the
    // snapshot, while the count-in and the microphone message live in the view model.
    std::function<void(StudioProjectSnapshot&, StudioViewModel&)> set;
    bool shown;
    // Compared in order, so this is also the left-to-right layout. The punch chip is left out here
    // and inserted by the loop.
    Items items;
    std::string word;
    double topLine;
    bool stopSquare;
    // The rows use 0.4 both for a disabled record button and for one that shows the stop square,
    // so opacity alone does not tell whether it can be pressed.
    double disc;
    std::string help;
    std::string label;
    bool recordEnabled;
    bool controlsEnabled;  // device, channel, listen
};

TEST_F(BarFixture, EachSituationShowsItsItemsWordsAndStates) {
    const Situation rows[] = {
        {"no armed track",
         [](StudioProjectSnapshot& s, StudioViewModel&) { s.tracks[0].armed = false; },
         false,
         {},
         "",
         0.35,
         false,
         1.0,
         "",
         "",
         true,
         true},
        {"armed idle",
         [](StudioProjectSnapshot&, StudioViewModel&) {},
         true,
         {"record", "armed", "device", "channel", "listen", "divider", "meter", "scope", "capture"},
         "ARMED",
         0.35,
         false,
         1.0,
         "record.start",
         "Record",
         true,
         true},
        {"recording track only",
         [](StudioProjectSnapshot& s, StudioViewModel&) {
             // The recording track keeps the bar up even when it is not armed. As
             // transport.recording is not set, the word stays ARMED and there is no timer, but
             // Record is disabled.
             s.tracks[0].armed = false;
             s.transport.recordingTrackID = s.tracks[0].id;
         },
         true,
         {"record", "armed", "device", "channel", "listen", "divider", "meter", "scope", "capture"},
         "ARMED",
         0.35,
         false,
         0.4,
         "record.start",
         "Record",
         false,
         true},
        {"microphone refused",
         [](StudioProjectSnapshot&, StudioViewModel& m) {
             // The message alone brings up the notice, ahead of all other items, and disables
             // nothing.
             m.setMicrophoneAccessMessage("Microphone access is off for Velkor's Music Studio");
         },
         true,
         {"micNotice", "record", "armed", "device", "channel", "listen", "divider", "meter",
          "scope", "capture"},
         "ARMED",
         0.35,
         false,
         1.0,
         "record.start",
         "Record",
         true,
         true},
        {"counting in",
         [](StudioProjectSnapshot& s, StudioViewModel& m) {
             // The clip would normally bring up the build-around item; its absence from the
             // expected list shows that a count-in hides it.
             s.tracks[0].clips.push_back({});
             m.setCountInRemaining(3);
         },
         true,
         {"record", "armed", "device", "channel", "listen", "divider", "meter", "scope", "capture"},
         "COUNT-IN",
         0.35,
         false,
         1.0,
         "record.start",
         "Record",
         true,
         true},
        {"listening",
         [](StudioProjectSnapshot& s, StudioViewModel&) {
             // An open input adds the micOpen item. The default meter adds no channelMeters, which
             // need two channels.
             s.transport.inputOpen = true;
             s.transport.inputListening = true;
             s.inputMeter = StudioInputMeter{};
         },
         true,
         {"record", "armed", "micOpen", "device", "channel", "listen", "divider", "meter", "scope",
          "capture"},
         "ARMED",
         0.35,
         false,
         1.0,
         "record.start",
         "Record",
         true,
         true},
        {"recording",
         [](StudioProjectSnapshot& s, StudioViewModel&) {
             // As in the count-in row, the clip is there to show that build-around stays hidden,
             // this time by recording.
             s.tracks[0].clips.push_back({});
             s.transport.recording = true;
             s.transport.recordingTrackID = s.tracks[0].id;
             s.transport.inputOpen = true;
             StudioInputMeter m;
             // Two channels are what bring in the channelMeters item.
             m.channels = {{-20, -26}, {-30, -36}};
             s.inputMeter = m;
         },
         true,
         {"record", "armed", "micOpen", "device", "channel", "listen", "divider", "meter",
          "channelMeters", "scope", "capture", "timer"},
         "RECORDING",
         0.9,
         true,
         0.4,
         "record.stop",
         "Stop recording",
         true,
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The view model outlives each row, so what an earlier row set there must be undone first.
        // The snapshot needs no such reset because armedIdle() builds a new one.
        vm->setMicrophoneAccessMessage(std::nullopt);
        vm->setCountInRemaining(0);
        // A punch region is selected throughout: the chip shows only while armed and idle.
        vm->setSelection({{}, StudioRegionSelection{0, 3840, {}}});
        auto s = armedIdle();
        // The row's edits must come before adopt(), or the bar would be checked in its plain idle
        // state.
        row.set(s, *vm);
        adopt(s);
        const auto& c = bar->controls();
        EXPECT_EQ(c.shown, row.shown);
        EXPECT_EQ(bar->shown(), row.shown);
        if (!row.shown) {
            EXPECT_TRUE(c.items.empty());
            continue;
        }
        // For the idle row this gives record, armed, punch, device and so on. The row with only a
        // recording track gets no chip although a region is selected, because its track is not
        // armed.
        Items expected = row.items;
        // The punch chip follows the record button's group while nothing records.
        if (!s.transport.recording && s.tracks[0].armed)
            expected.insert(std::find(expected.begin(), expected.end(), "armed") + 1, "punch");
        EXPECT_EQ(c.items, expected);
        EXPECT_EQ(c.stateWord, row.word);
        EXPECT_DOUBLE_EQ(c.topLineOpacity, row.topLine);
        EXPECT_EQ(c.recordShowsStop, row.stopSquare);
        EXPECT_DOUBLE_EQ(c.recordDiscOpacity, row.disc);
        EXPECT_EQ(c.recordHelp, row.help);
        EXPECT_EQ(c.recordLabel, row.label);
        EXPECT_EQ(c.recordEnabled, row.recordEnabled);
        EXPECT_EQ(c.deviceEnabled, row.controlsEnabled);
        EXPECT_EQ(c.channelEnabled, row.controlsEnabled);
        EXPECT_EQ(c.listenEnabled, row.controlsEnabled);
        // The prefix follows transport.recording alone, so the unarmed recording track still reads
        // "Armed: Vox".
        EXPECT_EQ(c.armedLabel,
                  std::string(s.transport.recording ? "Recording" : "Armed") + ": Vox");
    }
}

TEST_F(BarFixture, ARefusedMicrophoneShowsTheNoticeUntilAGrant) {
    auto s = armedIdle();
    adopt(s);
    // Set before the press, since the press is what asks for permission.
    permission->grants = false;
    bar->pressRecord();
    // The answer need not have arrived when pressRecord() returns, so the test waits for the
    // notice instead of checking at once.
    ASSERT_TRUE(until([&] { return bar->controls().has("micNotice"); }));
    EXPECT_EQ(permission->asked, 1);
    EXPECT_EQ(bar->controls().items.front(), "micNotice");
    EXPECT_EQ(bar->controls().micMessage, "Microphone access is off for Velkor's Music Studio");
    EXPECT_EQ(bar->controls().micHint, "Microphone access is required to record or listen");
    // A later request that is granted clears it.
    permission->grants = true;
    // Listening asks again rather than remembering the refusal, which is why the count reaches 2
    // and the notice can clear.
    bar->pressListen();
    ASSERT_TRUE(until([&] { return !bar->controls().has("micNotice"); }));
    EXPECT_EQ(permission->asked, 2);
}

// The listen button has two separate signals: its lit state and label follow inputListening, while
// its text turns "bad" for either listening or recording.
TEST_F(BarFixture, ListeningLightsThePillAndRecordingOnlyColoursTheText) {
    auto s = armedIdle();
    s.transport.inputOpen = true;
    s.transport.inputListening = true;
    adopt(s);
    EXPECT_EQ(bar->controls().micOpenText, "MIC LISTEN");
    EXPECT_EQ(bar->controls().micOpenLabel, "Microphone open for listening");
    EXPECT_TRUE(bar->controls().listenLit);
    EXPECT_EQ(bar->controls().listenTextRole, "bad");
    EXPECT_EQ(bar->controls().listenLabel, "Stop input listen");
    // inputOpen stays true, so the pill remains and only its wording changes to the recording
    // form.
    s.transport.inputListening = false;
    s.transport.recording = true;
    adopt(s);
    EXPECT_EQ(bar->controls().micOpenText, "MIC OPEN");
    EXPECT_EQ(bar->controls().micOpenLabel, "Microphone open for recording");
    EXPECT_FALSE(bar->controls().listenLit);
    EXPECT_EQ(bar->controls().listenTextRole, "bad");
    EXPECT_EQ(bar->controls().listenLabel, "Listen to input");
    // Resetting the whole transport clears the open, listening and recording flags together.
    s.transport = {};
    adopt(s);
    EXPECT_EQ(bar->controls().listenTextRole, "dim");
}

TEST_F(BarFixture, OtherArmedTracksAreCountedAndTheFirstIsNamed) {
    auto s = armedIdle();
    // The comma operator adopts first and then reads the text. With a single armed track the text
    // is empty, not "+0".
    EXPECT_EQ((adopt(s), bar->controls().othersText), "");
    s.tracks[1].armed = true;
    adopt(s);
    EXPECT_EQ(bar->controls().trackName, "Vox");
    EXPECT_EQ(bar->controls().othersText, "+1");
    // Three tracks are now armed; the named one is not counted, which gives "+2".
    s.tracks.push_back(bar_track(3, "Gtr", true));
    adopt(s);
    EXPECT_EQ(bar->controls().othersText, "+2");
    // The first armed track in snapshot order, not the first track.
    s.tracks[0].armed = false;
    adopt(s);
    EXPECT_EQ(bar->controls().trackName, "Keys");
    EXPECT_EQ(bar->controls().othersText, "+1");
}

// The latest start wins, and an equal start does not replace the one found first: of 7680, 15360,
// 15360 and 3840 the choice is index 1.
TEST_F(BarFixture, BuildAroundOffersTheLatestStartTiesToTheFirst) {
    auto s = armedIdle();
    adopt(s);
    // The armed track has no clips yet, so there is nothing to build around.
    EXPECT_FALSE(bar->controls().has("buildAround"));
    s.tracks[0] = bar_track(1, "Vox", true, {{7680}, {15360}, {15360}, {3840}});
    adopt(s);
    ASSERT_TRUE(bar->controls().buildAroundClip);
    EXPECT_EQ(*bar->controls().buildAroundClip, s.tracks[0].clips[1].id);
    // One press does three things: it selects the clip, sets the region from 15360 to 19200, which
    // is one bar of 3840 ticks, and arms revising.
    bar->pressBuildAround();
    EXPECT_EQ(vm->selection().clipIDs, std::set<Uuid>{s.tracks[0].clips[1].id});
    ASSERT_TRUE(vm->selection().region);
    EXPECT_EQ(vm->selection().region->startTicks, 15360);
    EXPECT_EQ(vm->selection().region->endTicks, 15360 + 3840);
    EXPECT_TRUE(vm->reviseArmed());
    // Hidden while counting in and while recording.
    vm->setCountInRemaining(1);
    EXPECT_FALSE(bar->controls().has("buildAround"));
    vm->setCountInRemaining(0);
    s.transport.recording = true;
    adopt(s);
    EXPECT_FALSE(bar->controls().has("buildAround"));
}

// Bars are 3840 ticks and counted from 1, and the region's end is exclusive. An end of 8 * 3840
// therefore still belongs to bar 8, and one tick more reaches bar 9. An empty region names the bar
// it starts in; taking the tick before its end would wrongly give bar 4.
TEST_F(BarFixture, PunchTextsFollowTheBarGrid) {
    adopt(armedIdle());
    struct Row {
        int64_t start, end;
        const char* text;
    } rows[] = {
        {4 * 3840 + 100, 4 * 3840 + 2000, "PUNCH bar 5"},  // inside bar 5
        {4 * 3840, 8 * 3840, "PUNCH bars 5-8"},            // to bar 9's downbeat
        {4 * 3840, 8 * 3840 + 1, "PUNCH bars 5-9"},
        {4 * 3840, 4 * 3840, "PUNCH bar 5"},  // empty region
    };
    for (const auto& r : rows) {
        // Changing the selection is enough to refresh the chip; the snapshot is adopted only once,
        // before the loop.
        vm->setSelection({{}, StudioRegionSelection{r.start, r.end, {}}});
        EXPECT_EQ(bar->controls().punchText, r.text);
        EXPECT_EQ(bar->controls().punchLabel, std::string("Punch region ") + r.text);
    }
    auto s = armedIdle();
    s.transport.recording = true;
    adopt(s);
    EXPECT_FALSE(bar->controls().has("punch"));
}

// A height is the level fraction times 22 with a floor of 2: -30 dB gives 0.5 * 22 = 11, and +3 dB
// is clamped to 22. The floor keeps a silent or NaN channel visible.
TEST_F(BarFixture, ChannelMetersShowForTwoChannelsAtTheirHeights) {
    auto s = armedIdle();
    s.inputMeter = meter(-20, 1);
    adopt(s);
    EXPECT_FALSE(bar->controls().has("channelMeters"));
    EXPECT_TRUE(bar->levelFaces().channelHeights.empty());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, double> rows[] = {{-80, 2}, {-30, 11}, {3, 22}, {nan, 2}, {-60, 2}};
    for (auto [dB, h] : rows) {
        s.inputMeter = meter(-20, 2);
        // Only the second channel varies, which shows that each bar takes its own channel's peak
        // rather than the overall one.
        s.inputMeter->channels[1].peakDB = dB;
        adopt(s);
        EXPECT_TRUE(bar->controls().has("channelMeters"));
        // Asserted, not expected, because the next line indexes the vector.
        ASSERT_EQ(bar->levelFaces().channelHeights.size(), 2u);
        EXPECT_DOUBLE_EQ(bar->levelFaces().channelHeights[1], h) << dB;
    }
}

// Channels are stored from 0 and shown from 1, so a stored 2 checks the third entry and reads "In
// 3". Four entries are the fallback without a meter; a two-channel meter cuts the menu to two.
TEST_F(BarFixture, ChannelMenuOffersTheMeterChannelsOrFour) {
    auto s = armedIdle();
    s.tracks[0].inputChannel = 2;
    adopt(s);
    const auto& entries = bar->controls().channelEntries;
    ASSERT_EQ(entries.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i].title, "Input " + std::to_string(i + 1));
        EXPECT_EQ(entries[i].checked, i == 2);
    }
    EXPECT_EQ(bar->controls().channelTitle, "In 3");
    EXPECT_EQ(bar->controls().channelValue, "Input 3");
    s.inputMeter = meter(-20, 2);
    adopt(s);
    EXPECT_EQ(bar->controls().channelEntries.size(), 2u);
}

// Entry 0 is the system default, held as no device at all, and entry i above it is inputDevices[i
// - 1]. Choosing 2 therefore picks "Line In". The separator appears only when the snapshot lists
// devices.
TEST_F(BarFixture, DeviceMenuListsTheSnapshotsDevicesAndChecksTheChoice) {
    auto s = armedIdle();
    adopt(s);
    using E = std::vector<StudioRecordBarMenuEntry>;
    EXPECT_EQ(bar->controls().deviceEntries, (E{{"System Default", true}}));
    EXPECT_FALSE(bar->controls().deviceSeparator);
    s.inputDevices = {"USB Mic", "Line In"};
    adopt(s);
    EXPECT_TRUE(bar->controls().deviceSeparator);
    EXPECT_EQ(bar->controls().deviceEntries,
              (E{{"System Default", true}, {"USB Mic", false}, {"Line In", false}}));
    bar->chooseDevice(2);
    EXPECT_EQ(vm->selectedInputDevice(), std::optional<std::string>("Line In"));
    EXPECT_EQ(bar->controls().deviceTitle, "Line In");
    EXPECT_EQ(bar->controls().deviceEntries,
              (E{{"System Default", false}, {"USB Mic", false}, {"Line In", true}}));
    // A device the snapshot no longer lists keeps its name and loses its check.
    s.inputDevices = {"USB Mic"};
    adopt(s);
    EXPECT_EQ(bar->controls().deviceTitle, "Line In");
    // With the chosen device gone no entry is checked, not even the default, because the view
    // model still holds the old choice. Only choosing entry 0 clears it.
    EXPECT_EQ(bar->controls().deviceEntries, (E{{"System Default", false}, {"USB Mic", false}}));
    bar->chooseDevice(0);
    EXPECT_EQ(vm->selectedInputDevice(), std::nullopt);
    EXPECT_EQ(bar->controls().deviceTitle, "System Default");
}

// A device choice stays in the view model, while a channel choice goes to the engine. Since the
// engine refuses each command, counting refusals counts the commands sent: one device and two
// channel choices must end at exactly 2.
TEST_F(BarFixture, ChoosingADeviceSendsNothingChoosingAChannelSends) {
    auto s = armedIdle();
    s.inputDevices = {"USB Mic"};
    adopt(s);
    bar->chooseDevice(1);
    bar->chooseChannel(1);
    // The engine refuses all: the channel's command is the one refusal.
    ASSERT_TRUE(untilRefusals(1));
    bar->chooseChannel(0);
    ASSERT_TRUE(untilRefusals(2));
    EXPECT_EQ(refusals, 2);
}

TEST_F(BarFixture, WhileRecordingTheMenusAndListenDoNothing) {
    auto s = armedIdle();
    s.inputDevices = {"USB Mic"};
    s.transport.recording = true;
    adopt(s);
    bar->chooseDevice(1);
    EXPECT_EQ(vm->selectedInputDevice(), std::nullopt);
    bar->chooseChannel(1);
    bar->pressListen();
    bar->chooseCountIn(1);
    // The count-in is still at its starting value of 4, so the choice of 1 was ignored.
    EXPECT_EQ(vm->countInBeats(), 4);
    // The record button still works: it is the one command that crosses.
    s.transport.recording = false;
    adopt(s);
    // Something that was never sent cannot be waited for. This choice is sent, its refusal is
    // awaited, and a total of 1 shows that the channel choice and the listen press made during
    // recording sent nothing.
    bar->chooseChannel(1);
    ASSERT_TRUE(untilRefusals(1));
    EXPECT_EQ(refusals, 1);
}

// The time is capturedFrames / sampleRate: 48000 * 75 + 17760 frames at 48000 is 75.37 s, shown as
// 1:15.3. A rate of 0 must not be divided by, and negative frames read as zero, so both show
// 0:00.0 while the timer stays visible.
TEST_F(BarFixture, RecordTimerFromCapturedFramesAndRate) {
    auto s = armedIdle();
    s.transport.recording = true;
    const std::tuple<int64_t, int, const char*> rows[] = {{48000, 48000, "0:01.0"},
                                                          {48000, 0, "0:00.0"},
                                                          {-48000, 48000, "0:00.0"},
                                                          {48000 * 75 + 17760, 48000, "1:15.3"}};
    for (auto [frames, rate, text] : rows) {
        StudioInputMeter m;
        m.capturedFrames = frames;
        m.sampleRate = rate;
        s.inputMeter = m;
        adopt(s);
        EXPECT_TRUE(bar->controls().has("timer"));
        EXPECT_EQ(bar->levelFaces().timerText, text);
    }
}

TEST_F(BarFixture, CountInChipsSelectTheChoiceAndLockWhileBusy) {
    adopt(armedIdle());
    // Marks the selected chip with an asterisk, so one comparison covers the titles, their order
    // and the selection.
    auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& c : bar->controls().countInChips)
            out.push_back(c.title + (c.selected ? "*" : ""));
        return out;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"Off", "1", "2", "4*"}));
    EXPECT_EQ(bar->controls().countInChips[0].label, "Count-in off");
    EXPECT_EQ(bar->controls().countInChips[1].label, "Count-in 1 beats");
    EXPECT_EQ(bar->controls().countInChips[3].label, "Count-in 4 beats");
    bar->chooseCountIn(0);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Off*", "1", "2", "4"}));
    // The argument is a number of beats, not a chip index; as an index, 3 would have picked the
    // "4" chip.
    bar->chooseCountIn(3);  // not offered
    EXPECT_EQ(vm->countInBeats(), 0);
    vm->setCountInRemaining(2);
    EXPECT_FALSE(bar->controls().countInEnabled);
    // 2 is an offered value, so only the running count-in can be the reason it is ignored.
    bar->chooseCountIn(2);
    EXPECT_EQ(vm->countInBeats(), 0);
    vm->setCountInRemaining(0);
    EXPECT_TRUE(bar->controls().countInEnabled);
    auto s = armedIdle();
    s.transport.recording = true;
    adopt(s);
    EXPECT_FALSE(bar->controls().countInEnabled);
}

TEST_F(BarFixture, LoopTitleCountsPassesAndNeedsARegion) {
    adopt(armedIdle());
    EXPECT_FALSE(bar->controls().loopEnabled);
    // Without a region the toggle does nothing, so the flag stays off.
    bar->toggleLoop();
    EXPECT_FALSE(vm->loopRecord());
    vm->setSelection({{}, StudioRegionSelection{0, 3840 * 4, {}}});
    EXPECT_TRUE(bar->controls().loopEnabled);
    bar->toggleLoop();
    EXPECT_TRUE(vm->loopRecord());
    struct Row {
        int pass;
        // Passes count from 0 and are shown from 1 after a middle dot: pass 1 reads 2. The first
        // pass keeps the plain title.
        const char* title;
    } rows[] = {{0, "Loop"}, {1, "Loop \u00B7 2"}, {2, "Loop \u00B7 3"}};
    for (const auto& r : rows) {
        vm->setLoopPass(r.pass);
        EXPECT_EQ(bar->controls().loopTitle, r.title);
    }
    // Off during pass 3: plain at once.
    bar->toggleLoop();
    EXPECT_EQ(bar->controls().loopTitle, "Loop");
    // On without a region: keeps its on look but cannot be switched.
    bar->toggleLoop();
    vm->setSelection({});
    EXPECT_TRUE(bar->controls().loopOn);
    EXPECT_FALSE(bar->controls().loopEnabled);
    // The lock works in both directions: a loop that is on cannot be switched off until a region
    // exists again.
    bar->toggleLoop();
    EXPECT_TRUE(vm->loopRecord());
}

// Levels change with each meter reading, while menus, labels and items need not be rebuilt for
// them. The two update counters show that the paths stay apart.
TEST_F(BarFixture, AMovingMeterChangesOnlyTheLevels) {
    auto s = armedIdle();
    s.transport.inputOpen = true;
    s.transport.recording = true;
    s.inputMeter = meter(-20, 2);
    adopt(s);
    // Counts are compared with this baseline because the first adopt() may already have updated
    // both.
    const int controls0 = bar->controlsUpdates(), levels0 = bar->levelsUpdates();
    for (int i = 1; i <= 10; ++i) {
        // Each peak differs from the last, so ten snapshots give ten level updates. The channel
        // count stays at 2, as a change there would alter the items and so the controls.
        s.inputMeter = meter(-20 - i, 2);
        s.inputMeter->capturedFrames = 4800 * i;
        s.revision = uint64_t(i);
        adopt(s);
    }
    EXPECT_EQ(bar->controlsUpdates(), controls0);
    EXPECT_EQ(bar->levelsUpdates(), levels0 + 10);
    // An unchanged snapshot changes nothing at all.
    adopt(s);
    EXPECT_EQ(bar->levelsUpdates(), levels0 + 10);
}

// Hiding the bar drops the lamp, the hold mark and the scope trace, so an old clip does not
// reappear when a track is armed again.
TEST_F(BarFixture, MeterStateStartsAfreshWhenTheBarComesBack) {
    auto s = armedIdle();
    // A quiet reading has to come first, since a clip in the very first reading would not latch.
    s.inputMeter = meter(-20);
    adopt(s);
    s.inputMeter = meter(-0.1);  // a clip latches
    adopt(s);
    s.inputMeter = meter(-30);
    adopt(s);
    EXPECT_TRUE(bar->levelState().lampLit());
    // The current peak of -30 dB is exactly 0.5, so a larger value proves that the mark still
    // hangs near the earlier clip, at about 0.98.
    EXPECT_GT(bar->levelState().hold(), 0.5);
    s.tracks[0].armed = false;
    adopt(s);
    EXPECT_FALSE(bar->shown());
    s.tracks[0].armed = true;
    // The meter still reads -30 dB, but as the first reading after the reset it moves nothing, so
    // the mark is 0.
    adopt(s);
    EXPECT_FALSE(bar->levelState().lampLit());
    EXPECT_EQ(bar->levelState().hold(), 0);
    EXPECT_EQ(bar->scope().samples(), std::vector<double>(120, 0.0));
}

// Bars and speech treat bad values separately. NaN and minus infinity both draw empty, yet one is
// "no signal" and the other "silent"; anything above full scale draws full and is spoken as 0
// dBFS.
TEST_F(BarFixture, BadMeterReadingsDrawClampedAndSpeakSensibly) {
    auto s = armedIdle();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::tuple<double, double, const char*> rows[] = {
        {nan, 0.0, "no signal"}, {inf, 1.0, "0 dBFS"},     {-inf, 0.0, "silent"},
        {6.0, 1.0, "0 dBFS"},    {-12.0, 0.8, "-12 dBFS"}, {-120, 0.0, "silent"}};
    for (auto [dB, fraction, spoken] : rows) {
        s.inputMeter = meter(dB);
        adopt(s);
        EXPECT_DOUBLE_EQ(bar->levelFaces().reading.peakFraction, fraction) << dB;
        EXPECT_DOUBLE_EQ(bar->levelFaces().scopeLevel, fraction) << dB;
        EXPECT_EQ(bar->levelFaces().meterSpoken, spoken) << dB;
    }
    // Without a meter the bar counts the input as inactive, so it says "no signal" and not
    // "silent".
    s.inputMeter.reset();
    adopt(s);
    EXPECT_EQ(bar->levelFaces().meterSpoken, "no signal");
    EXPECT_FALSE(bar->levelFaces().meterActive);
}

TEST_F(BarFixture, TheScopeTicksOnlyWhileRunningAndRepaintsOnlyOnChange) {
    auto s = armedIdle();
    s.inputMeter = meter(0);
    adopt(s);
    int repaints = 0;
    QObject::connect(bar.get(), &StudioRecordBarPresenter::scopeChanged, [&] { ++repaints; });
    // Simulated time passes before setScopeRunning(true), so a timer started too early would show
    // up as a repaint.
    scheduler.advance(1.0);
    EXPECT_EQ(repaints, 0) << "not on screen: no ticks";
    bar->setScopeRunning(true);
    scheduler.advance(StudioInputScope::kTickSeconds);
    // One tick gives one repaint, and the 0 dB peak arrives as a full-scale sample at the newest
    // end.
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(bar->scope().samples().back(), 1.0);
    // The input closes: the trace sinks from full scale to zero in 13 ticks.
    s.inputMeter.reset();
    adopt(s);
    int ticks = 0;
    // The limit of 100 ends the loop if the trace never sinks; the check for 13 then fails instead
    // of the test hanging.
    while (bar->scope().samples().back() > 0 && ticks < 100) {
        scheduler.advance(StudioInputScope::kTickSeconds);
        ++ticks;
    }
    EXPECT_EQ(ticks, 13);
    // Once every sample is zero the scope stops repainting.
    scheduler.advance(5.0);
    // The newest sample reached zero earlier, but older ones still had to move out of the
    // 120-sample history, and each such shift repaints. The count is taken only after that.
    const int settled = repaints;
    EXPECT_EQ(bar->scope().samples(), std::vector<double>(120, 0.0));
    scheduler.advance(1.0);
    EXPECT_EQ(repaints, settled);
    // The tick timer keeps running while the trace is flat, so that a new signal can be picked up.
    // Stopping the scope must remove exactly that one timer.
    const size_t pending = scheduler.pendingTimers();
    bar->setScopeRunning(false);
    EXPECT_EQ(scheduler.pendingTimers(), pending - 1);
}

}  // namespace
}  // namespace velkor::studio::testing
