// The Record button over the real engine on the virtual scheduler: what the
// engine hears and in which order, the count-in read-out, the punch-out and
// loop-pass timers, the permission, the stop path's restoring, and the
// arming and input controls.

#include "record_fixture.hpp"

namespace velkor::studio::testing {
namespace {

// The names heard, without the engine's own reads.
std::vector<std::string> record_names_after(size_t from) {
    // `from` is the number of names already checked. A start beyond the end gives an empty list,
    // so the comparison fails cleanly instead of forming an invalid range.
    std::vector<std::string> all = heard_names();
    if (from > all.size()) return {};
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
}

// Gives the first match only. "record.inputListen" crosses once at the start and once at the stop,
// so this returns the starting one; the tests read the later one from the back of the list. A name
// not heard gives a null value.
Json record_params_of(const std::string& name) {
    for (const auto& c : heard())
        if (c.name == name) return c.params;
    return Json();
}

bool record_heard(const std::string& name) {
    for (const auto& n : heard_names())
        if (n == name) return true;
    return false;
}

class RecordTest : public RecordFixture {
  protected:
    // A snapshot of the engine's project with the transport as given.
    void transportAs(bool playing, int64_t position, bool listening) {
        // Starts from the engine's project so that the tracks stay. Only the view model receives
        // the changed transport; the engine is not told.
        StudioProjectSnapshot s = current();
        s.transport.isPlaying = playing;
        s.transport.positionTicks = position;
        // Stamped with the scheduler's present time, so that the given position counts as being of
        // this moment.
        s.transport.capturedAtHostTime = scheduler.uptime();
        s.transport.inputListening = listening;
        // A bar of 3840 ticks lasts 2 s at 120 BPM, so 100 bars last 200 s, well beyond the 30 s
        // an unpunched capture is left running.
        s.lengthBars = std::max<int64_t>(s.lengthBars, 100);  // no stop at the project's end
        vm->setSnapshot(s);
    }
};

TEST_F(RecordTest, CountInThenPlayThenPunchedCaptureThenTheStopPath) {
    // A track with an instrument records notes, so the capture can start although no sound server
    // is there.
    instrumentTrack("Keys", true);
    adopt();
    selectRegion(3840, 7680);  // one bar at 120 BPM: 2 s
    clear_heard();
    vm->toggleRecord();
    settle();
    // At the press only the preparation crosses: the seek to the region, listening on, and the
    // clicks. Play and record.start must wait for the end of the count-in.
    EXPECT_EQ(names(), (std::vector<std::string>{"transport:seek", "record.inputListen",
                                                 "tool:studio_metronome_set"}));
    EXPECT_EQ(record_params_of("transport:seek")["positionTicks"], 3840);
    EXPECT_EQ(record_params_of("record.inputListen")["enabled"], true);
    EXPECT_EQ(record_params_of("tool:studio_metronome_set"), (Json{{"countInBeats", 4}}));
    EXPECT_EQ(vm->countInRemaining(), 4);
    // A beat lasts 0.5 s at 120 BPM. The first advance stops 1 ms short and must still show the
    // old number; the second reaches the beat. Four rounds make the 2 s count-in.
    for (int next : {3, 2, 1, 0}) {
        scheduler.advance(0.499);
        settle();
        EXPECT_EQ(vm->countInRemaining(), next + 1) << "too early for " << next;
        scheduler.advance(0.001);
        settle();
        EXPECT_EQ(vm->countInRemaining(), next);
    }
    // Three names were heard at the press, so what follows index 3 came from the end of the
    // count-in. That adds two more, and the stop path is read from index 5.
    const size_t started = 3;
    EXPECT_EQ(record_names_after(started),
              (std::vector<std::string>{"transport:play", "record.start"}));
    const Json start = record_params_of("record.start");
    EXPECT_EQ(start["startTicks"], 3840);
    EXPECT_EQ(start["punchOutTicks"], 7680);
    // The punch-out: the region's 2 s and 0.1 s more.
    scheduler.advance(2.09);
    settle();
    EXPECT_FALSE(record_heard("record.stop"));
    scheduler.advance(0.02);
    settle();
    EXPECT_EQ(record_names_after(started + 2),
              (std::vector<std::string>{"record.stop", "transport:stop", "record.inputListen"}));
    // Listening was off before the capture, so the stop path switches it off again.
    EXPECT_EQ(heard().back().params["enabled"], false);
    EXPECT_EQ(permission->asked, 1);
}

TEST_F(RecordTest, WhatTheStartSendsDependsOnCountInTransportAndRegion) {
    struct Case {
        const char* what;
        int countIn;
        bool playing;
        int64_t playhead;
        bool region;  // bars 2 (3840…7680)
        std::vector<std::string> heard;
        bool punched;
        double punchSeconds;  // from record start to the stop; 0: never
        bool stopsTransport;
    };
    // The times come from 1920 ticks a second. From rest, the capture runs from 3840 to 7680,
    // which is 2 s, plus 0.1 s. Already playing at 1920 there are 5760 ticks left to the region's
    // end, 3 s, plus 0.1 s. At 9000 the region has passed, so no punch applies. While playing, the
    // count-in of 4 is ignored and the stop leaves the song running.
    const Case cases[] = {
        {"no count-in, no region",
         0,
         false,
         0,
         false,
         {"transport:play", "record.start"},
         false,
         0,
         true},
        {"no count-in, a region",
         0,
         false,
         0,
         true,
         {"transport:seek", "transport:play", "record.start"},
         true,
         2.1,
         true},
        {"playing before the region", 4, true, 1920, true, {"record.start"}, true, 3.1, false},
        {"playing past the region", 4, true, 9000, true, {"record.start"}, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeEngine(false);
        instrumentTrack("Keys " + std::string(c.what), true);
        adopt();
        // Must follow adopt, which would replace this transport with the engine's own.
        transportAs(c.playing, c.playhead, false);
        vm->setCountInBeats(c.countIn);
        if (c.region) selectRegion(3840, 7680);
        clear_heard();
        vm->toggleRecord();
        settle();
        EXPECT_EQ(names(), c.heard);
        EXPECT_EQ(vm->countInRemaining(), 0);
        const Json start = record_params_of("record.start");
        EXPECT_EQ(start.contains("punchOutTicks"), c.punched) << start.dump();
        if (c.punched) {
            // Holds for the row playing from 1920 too: the capture is marked from the region's
            // start, not from the playhead.
            EXPECT_EQ(start["startTicks"], 3840);
            EXPECT_EQ(start["punchOutTicks"], 7680);
            // Looks 0.01 s before the expected stop and then 0.01 s after it.
            scheduler.advance(c.punchSeconds - 0.01);
            settle();
            EXPECT_FALSE(record_heard("record.stop"));
            scheduler.advance(0.02);
            settle();
            EXPECT_TRUE(record_heard("record.stop"));
            EXPECT_EQ(record_heard("transport:stop"), c.stopsTransport);
        } else {
            scheduler.advance(30);
            settle();
            EXPECT_FALSE(record_heard("record.stop")) << "an unpunched capture runs until stopped";
            // While a capture is live, the same button stops it.
            vm->toggleRecord();
            settle();
            EXPECT_TRUE(record_heard("record.stop"));
            EXPECT_EQ(record_heard("transport:stop"), c.stopsTransport);
        }
    }
}

TEST_F(RecordTest, LoopRecordRotatesEachPassUntilTurnedOff) {
    instrumentTrack("Loop", true);
    adopt();
    // One bar, so a pass lasts 2 s.
    selectRegion(0, 3840);
    vm->setLoopRecord(true);
    clear_heard();
    vm->toggleRecord();
    settle();
    // Loop record neither seeks, counts in nor starts the song.
    EXPECT_EQ(names(), (std::vector<std::string>{"record.start"}));
    // At 2.1 s the first pass has ended, and at 4.1 s the second; each end rotates the take and
    // raises the count by one.
    scheduler.advance(2.1);
    settle();
    EXPECT_EQ(vm->loopPass(), 1);
    scheduler.advance(2.0);
    settle();
    EXPECT_EQ(vm->loopPass(), 2);
    EXPECT_EQ(record_names_after(1), (std::vector<std::string>{"record.rotate", "record.rotate"}));
    // Turning the loop off does not cut the pass short. The pass under way runs to its end, and
    // there the timer stops the capture instead of rotating. The start and two rotations make the
    // three names skipped below.
    vm->setLoopRecord(false);
    scheduler.advance(2.0);
    settle();
    EXPECT_EQ(record_names_after(3),
              (std::vector<std::string>{"record.stop", "transport:stop", "record.inputListen"}));
    EXPECT_EQ(vm->loopPass(), 0);
}

TEST_F(RecordTest, RecordDuringTheCountInEndsItAndSilencesTheClicks) {
    instrumentTrack("Keys", true);
    adopt();
    selectRegion(3840, 7680);
    vm->toggleRecord();
    settle();
    // One beat, so the count falls from 4 to 3 and the second press lands in the middle of the
    // count-in.
    scheduler.advance(0.5);
    settle();
    ASSERT_EQ(vm->countInRemaining(), 3);
    clear_heard();
    vm->toggleRecord();
    // Read before settling: the number must vanish at the press itself, not when the engine has
    // answered.
    EXPECT_EQ(vm->countInRemaining(), 0);
    settle();
    // The clicks are silenced first, by a count-in of 0; then the ordinary stop path runs,
    // although record.start was never sent.
    EXPECT_EQ(names(), (std::vector<std::string>{"tool:studio_metronome_set", "record.stop",
                                                 "transport:stop", "record.inputListen"}));
    EXPECT_EQ(record_params_of("tool:studio_metronome_set"), (Json{{"countInBeats", 0}}));
    // Only 1.5 s of the count-in were left, so 10 s would bring out any timer that had outlived
    // the cancel.
    scheduler.advance(10);
    settle();
    EXPECT_FALSE(record_heard("record.start"));
    EXPECT_FALSE(record_heard("transport:play"));
    // Idle again: the next press starts afresh.
    vm->setCountInBeats(0);
    clear_heard();
    vm->toggleRecord();
    settle();
    EXPECT_TRUE(record_heard("record.start"));
}

TEST_F(RecordTest, ThePermissionCanBeCancelledRefusedOrGranted) {
    instrumentTrack("Keys", true);
    adopt();
    vm->setCountInBeats(0);
    // Leaves the request open, so the second press meets a start that is still waiting for its
    // answer.
    permission->mode = ScriptedPermission::Mode::wait;
    clear_heard();
    vm->toggleRecord();
    vm->toggleRecord();  // cancels the pending request
    EXPECT_EQ(permission->asked, 1);
    permission->answer(true);
    settle();
    // Gives a wrongly revived start time to show itself before the list is checked.
    scheduler.advance(5);
    settle();
    EXPECT_TRUE(names().empty()) << "a grant after the cancel started something";

    // A refusal must leave the button idle: the later press under a grant has to ask again and
    // start, and it also clears the message.
    permission->mode = ScriptedPermission::Mode::refuse;
    vm->toggleRecord();
    settle();
    EXPECT_EQ(vm->microphoneAccessMessage(),
              std::optional<std::string>("Microphone access is off for Velkor's Music Studio"));
    EXPECT_TRUE(names().empty());
    vm->toggleInputListen();
    settle();
    EXPECT_TRUE(names().empty()) << "listening asked for no permission";

    permission->mode = ScriptedPermission::Mode::grant;
    vm->toggleRecord();
    settle();
    EXPECT_FALSE(vm->microphoneAccessMessage().has_value());
    // Neither a seek nor a metronome call, since there is no region and the count-in is 0.
    EXPECT_EQ(names(), (std::vector<std::string>{"transport:play", "record.start"}));
}

TEST_F(RecordTest, ARequestCancelledThenAskedAgainStartsOnlyOnce) {
    instrumentTrack("Keys", true);
    adopt();
    vm->setCountInBeats(0);
    permission->mode = ScriptedPermission::Mode::wait;
    clear_heard();
    // Three presses ask, cancel and ask again, which leaves two requests waiting.
    vm->toggleRecord();
    vm->toggleRecord();
    vm->toggleRecord();        // a new request
    permission->answer(true);  // the cancelled one
    settle();
    // The new request is still open here, so the old grant must not be taken for its answer.
    EXPECT_TRUE(names().empty());
    permission->answer(true);
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"transport:play", "record.start"}));
}

TEST_F(RecordTest, ListeningIsPutBackAsItWasBeforeTheCapture) {
    for (const bool wasListening : {true, false}) {
        SCOPED_TRACE(wasListening ? "was listening" : "was not listening");
        makeEngine(false);
        instrumentTrack(wasListening ? "On" : "Off", true);
        adopt();
        // Sets what the view model takes as the state before the capture, which is what the stop
        // path has to restore.
        transportAs(false, 0, wasListening);
        vm->setCountInBeats(0);
        vm->toggleRecord();
        settle();
        // Cleared after the start, so the last name heard can come only from the stop.
        clear_heard();
        vm->stopRecording();
        settle();
        ASSERT_FALSE(heard().empty());
        EXPECT_EQ(heard().back().name, "record.inputListen");
        EXPECT_EQ(heard().back().params["enabled"], wasListening);
    }
}

TEST_F(RecordTest, ARefusedStartStopsWhatItStartedAndSaysWhy) {
    // An input track with no sound server to record from: the engine refuses.
    audioInputTrack("Voice");
    adopt();
    selectRegion(3840, 7680);
    // The count-in was not changed, so the four half-second steps below are needed before
    // record.start is sent.
    vm->toggleRecord();
    settle();
    for (int i = 0; i < 4; ++i) {
        scheduler.advance(0.5);
        settle();
    }
    std::vector<std::string> all = heard_names();
    const auto at = std::find(all.begin(), all.end(), "record.start");
    ASSERT_NE(at, all.end());
    // No record.stop appears, as the engine never began a capture; only the transport and the
    // listening are undone.
    EXPECT_EQ(std::vector<std::string>(at + 1, all.end()),
              (std::vector<std::string>{"transport:stop", "record.inputListen"}));
    EXPECT_EQ(heard().back().params["enabled"], false);
    EXPECT_EQ(toastText(), kNothingAltered);
    EXPECT_EQ(toastStyle(), foundation::ToastStyle::Warning);
    EXPECT_EQ(toastSeconds(), 5);
    ASSERT_FALSE(logs.empty());
    // rfind with position 0 matches only at the beginning, so this tests a prefix. The line after
    // it makes sure the engine's reason was passed along.
    EXPECT_EQ(logs.back().rfind("Studio: record.start refused: ", 0), 0u) << logs.back();
    EXPECT_EQ(logs.back().find("no detail"), std::string::npos) << logs.back();
    // Nothing is live: the next press starts again rather than stopping.
    clear_heard();
    vm->setCountInBeats(0);
    vm->toggleRecord();
    settle();
    // One request for each press, which shows that the second press went down the starting path.
    EXPECT_EQ(permission->asked, 2);
    EXPECT_TRUE(record_heard("record.start"));
    EXPECT_FALSE(record_heard("record.stop"));
}

TEST_F(RecordTest, ArmingAndInputChannelReachTheEngine) {
    const Uuid armed = instrumentTrack("Armed", true);
    adopt();
    // Unknown to the adopted project, known to the engine.
    const Uuid later = instrumentTrack("Later", false);
    struct Case {
        const char* what;
        Uuid track;
        bool sent;
    };
    // An armed track is sent false. For a track the view model cannot find there is no state to
    // flip, and the press is taken as a wish to arm.
    for (const Case c :
         {Case{"armed: disarms", armed, false}, Case{"unknown: arms", later, true}}) {
        clear_heard();
        vm->toggleArm(c.track);
        settle();
        ASSERT_EQ(names(), (std::vector<std::string>{"track.arm"})) << c.what;
        EXPECT_EQ(heard().front().params["armed"], c.sent) << c.what;
    }
    // Negative channels are raised to 0, so -3 is sent as 0, while 2 goes through as it is.
    for (const auto& [given, sent] : std::vector<std::pair<int, int>>{{-3, 0}, {2, 2}}) {
        clear_heard();
        vm->setInputChannel(armed, given);
        settle();
        ASSERT_EQ(names(), (std::vector<std::string>{"track.setInputChannel"}));
        EXPECT_EQ(heard().front().params["channel"], sent) << given;
    }
}

TEST_F(RecordTest, ReadOutsFollowTheSnapshot) {
    EXPECT_EQ(vm->inputChannelCount(), 4);
    // Nothing is armed yet, so recording is not possible.
    EXPECT_FALSE(vm->canRecord());
    const Uuid first = instrumentTrack("First", true);
    instrumentTrack("Unarmed", false);
    instrumentTrack("Second", true);
    adopt();
    // The unarmed track between the two armed ones is passed over, so two of the three count and
    // the first in track order leads.
    ASSERT_TRUE(vm->firstArmedTrack());
    EXPECT_EQ(vm->firstArmedTrack()->id, first);
    EXPECT_EQ(vm->armedTracks().size(), 2u);
    EXPECT_TRUE(vm->canRecord());
    EXPECT_FALSE(vm->punchRegion());
    selectRegion(0, 3840);
    EXPECT_EQ(vm->punchRegion(), vm->selection().region);
    // Works on a copy of the adopted snapshot, because the recording state is only pretended and
    // the engine is not recording.
    StudioProjectSnapshot s = *vm->snapshot();
    s.transport.recording = true;
    s.transport.recordingTrackID = first;
    vm->setSnapshot(s);
    // While a recording runs, no new one can start and the selected region no longer counts as a
    // punch, even though it is still selected.
    EXPECT_FALSE(vm->canRecord());
    EXPECT_FALSE(vm->punchRegion());
    // Found through the recording track's id, not by taking any armed track.
    ASSERT_TRUE(vm->recordingTrack());
    EXPECT_EQ(vm->recordingTrack()->name, "First");
}

}  // namespace
}  // namespace velkor::studio::testing
