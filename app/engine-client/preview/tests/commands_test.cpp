// Typed commands on the demo song: the edge cases of each, as one table.
#include <algorithm>
#include <cmath>
#include <functional>

#include "preview_world.hpp"

namespace velkor::engine_client {
namespace {

using preview_testing::PreviewWorld;
using World = PreviewWorld;

// Sends typed commands to the demo song through `send` and checks the reply, the revision and the
// resulting state. Each table row has its own world, an optional setup, a builder for the command,
// the expected verdict and an optional check. The runner holds all rows to the same contract: an
// accepted command adds exactly one revision and has no message, a refused one adds none and
// leaves the tracks equal. Positions are in ticks, 960 to a quarter note, so a 4/4 bar is 3840 and
// the 92-bar demo ends at 353280.
constexpr int64_t kDemoEnd = 92 * 3840;

struct CommandCase {
    const char* label;
    // Setups send commands of their own and so raise the revision; the runner reads its starting
    // revision only afterwards.
    std::function<void(World&)> setup;
    std::function<StudioEngineCommand(World&)> command;
    bool ok;
    // Runs last, after the runner has compared the revision, so it may send further commands or
    // advance the clock.
    std::function<void(World&)> check;
};

// This is more than a plain read: taking a snapshot works out the playhead from the clock, and can
// stop the transport when the end is reached.
int64_t position(World& w) {
    return w.engine.currentSnapshot().transport.positionTicks;
}

// An empty track at the end, for edits that must not meet a demo clip.
Uuid add_empty_track(World& w) {
    // A fixed id, so this can be called only once per world; a second track with the same id would
    // be refused.
    const Uuid id = preview_testing::counting_uuid(777777);
    // Index 99 is past the last track and therefore appends. EXPECT is used since ASSERT can't be
    // used in a function that returns a value.
    EXPECT_TRUE(w.accepted(cmd::TrackAdd{id.text(), "Scratch", 99}));
    return id;
}

// A clip of its own on a track of its own: start 3840, length 3840, fades 100.
Uuid own_clip(World& w) {
    const Uuid track = add_empty_track(w);
    // Fetched before the move: afterwards the first clip of track 0 is a different one.
    const Uuid source = w.clipID(0, 0);
    EXPECT_TRUE(w.accepted(cmd::ClipMove{source, track, 3840}));
    // The start stays at 3840, so only the length changes and the source offset keeps its value.
    EXPECT_TRUE(w.accepted(cmd::ClipTrim{source, 3840, 3840}));
    // Trimming leaves fades alone, so the fades of the demo clip would still be there without this
    // line.
    EXPECT_TRUE(w.accepted(cmd::ClipFadeSet{source, 100, 100}));
    return source;
}

// Drops the returned id. Rows find the clip again as the only one on the last track.
std::function<void(World&)> own_clip_setup() {
    return [](World& w) { own_clip(w); };
}

// `at` throws on a bad index, where `[]` would be undefined. The reference points into the engine,
// so fetch it again after a command.
const StudioClipSnapshot& clip_at(World& w, int track, int index) {
    return w.track(track).clips.at(index);
}

int last_track(World& w) {
    return static_cast<int>(w.engine.tracks().size()) - 1;
}

// Built once on first use and kept. The lambdas hold no world, they are handed one, so the table
// can be shared.
const std::vector<CommandCase>& command_cases() {
    static const std::vector<CommandCase> cases{
        {"seek below 0",
         {},
         [](World&) { return cmd::TransportSeek{-100}; },
         true,
         [](World& w) { EXPECT_EQ(position(w), 0); }},
        {"seek past the end",
         {},
         [](World&) { return cmd::TransportSeek{kDemoEnd + 5000}; },
         true,
         [](World& w) { EXPECT_EQ(position(w), kDemoEnd); }},
        {"one second at 120 BPM",
         [](World& w) { ASSERT_TRUE(w.accepted(cmd::ProjectSetTempo{120})); },
         [](World&) { return cmd::TransportPlay{}; }, true,
         [](World& w) {
             w.advance(1.0);
             // At 120 BPM a second is two quarter notes, 2 * 960 ticks.
             EXPECT_EQ(position(w), 1920);
             EXPECT_TRUE(w.engine.isPlaying());
         }},
        {"the end stops the transport once",
         [](World& w) { ASSERT_TRUE(w.accepted(cmd::TransportSeek{kDemoEnd - 100})); },
         [](World&) { return cmd::TransportPlay{}; }, true,
         [](World& w) {
             // Read again here because play itself was an accepted command and has already added a
             // revision.
             const uint64_t rev = w.engine.revision();
             // Two seconds at 92 BPM are 2944 ticks, far more than the 100 that remain, so the
             // position has to be held at the end.
             w.advance(2.0);
             auto at_end = w.engine.currentSnapshot();
             EXPECT_TRUE(at_end.transport.isPlaying);  // this reading still says playing
             EXPECT_EQ(at_end.transport.positionTicks, kDemoEnd);
             // The revision rises during the reading, with no command sent. A poller that compares
             // revisions thereby learns that the transport stopped.
             EXPECT_EQ(w.engine.revision(), rev + 1);
             auto after = w.engine.currentSnapshot();
             EXPECT_FALSE(after.transport.isPlaying);
             EXPECT_EQ(after.transport.positionTicks, kDemoEnd);
             // A second reading at the end must not count as another stop, or every poll would
             // publish a new revision.
             EXPECT_EQ(w.engine.revision(), rev + 1);
         }},
        {"a loop of no length",
         {},
         [](World&) {
             return cmd::TransportLoopSet{1920, 1920};
         },
         false,
         [](World& w) { EXPECT_FALSE(w.engine.loopRegion()); }},
        {"a loop from below 0",
         {},
         [](World&) {
             return cmd::TransportLoopSet{-500, 3840};
         },
         true,
         [](World& w) {
             // The start is raised to 0 and the end stays, so the loop gets shorter; it isn't
             // shifted as a whole.
             EXPECT_EQ(w.engine.loopRegion(), (StudioMockEngine::TickLoop{0, 3840}));
             EXPECT_EQ(w.engine.currentSnapshot().transport.loopRegion, (StudioTickRange{0, 3840}));
         }},
        {"a loop ending below 0",
         {},
         [](World&) {
             // With the start raised to 0, the end at -10 no longer lies after it. That makes this
             // a refusal, unlike the row above.
             return cmd::TransportLoopSet{-900, -10};
         },
         false,
         [](World& w) { EXPECT_FALSE(w.engine.loopRegion()); }},
        {"trim to 239 ticks",
         {},
         [](World& w) {
             // The shortest clip allowed is 240 ticks. One tick less is refused and not rounded
             // up, so the clip keeps its seven bars.
             return cmd::ClipTrim{w.clipID(0, 0), 3840, 239};
         },
         false,
         [](World& w) { EXPECT_EQ(clip_at(w, 0, 0).lengthTicks, 7 * 3840); }},
        {"trim to 240 ticks",
         {},
         [](World& w) {
             return cmd::ClipTrim{w.clipID(0, 0), 3840, 240};
         },
         true,
         [](World& w) {
             EXPECT_EQ(clip_at(w, 0, 0).lengthTicks, 240);
             EXPECT_EQ(clip_at(w, 0, 0).sourceOffsetTicks, 0);
         }},
        {"trim the start 480 later",
         {},
         [](World& w) {
             // The start moves from 3840 to 4320, and the offset into the source moves by the same
             // 480, so the material stays in place in the song.
             return cmd::ClipTrim{w.clipID(0, 0), 3840 + 480, 3840};
         },
         true,
         [](World& w) {
             EXPECT_EQ(clip_at(w, 0, 0).sourceOffsetTicks, 480);
             EXPECT_EQ(clip_at(w, 0, 0).startTicks, 4320);
             EXPECT_EQ(clip_at(w, 0, 0).fadeInTicks, 120);  // fades are not re-clamped
         }},
        {"trim the start earlier than the source",
         {},
         [](World& w) {
             // Going back from 3840 to 0 would put the offset at -3840. It is held at 0 and the
             // trim is still accepted.
             return cmd::ClipTrim{w.clipID(0, 0), 0, 3840};
         },
         true,
         [](World& w) { EXPECT_EQ(clip_at(w, 0, 0).sourceOffsetTicks, 0); }},
        {"trim before 0",
         {},
         [](World& w) {
             // A negative start is refused here, while a seek or a loop start below 0 is raised to
             // 0.
             return cmd::ClipTrim{w.clipID(0, 0), -1, 3840};
         },
         false,
         [](World& w) { EXPECT_EQ(clip_at(w, 0, 0).startTicks, 3840); }},
        {"split at the clip's start",
         {},
         [](World& w) {
             // The cut is given in song ticks, not relative to the clip, and must lie strictly
             // inside it. At the start the left part would have no length.
             return cmd::ClipSplit{w.clipID(0, 0), 3840};
         },
         false,
         [](World& w) { EXPECT_EQ(w.track(0).clips.size(), 12u); }},
        {"split at the clip's end",
         {},
         [](World& w) {
             // The clip runs from 3840 for seven bars and so ends at 8 * 3840; a cut there would
             // leave nothing on the right.
             return cmd::ClipSplit{w.clipID(0, 0), 8 * 3840};
         },
         false,
         [](World& w) { EXPECT_EQ(w.track(0).clips.size(), 12u); }},
        {"split inside drops the fades at the cut",
         {},
         [](World& w) {
             // The cut at 4840 leaves 1000 ticks on the left and 25880 on the right. The right
             // part also begins 1000 ticks into the source, so that it goes on where the left one
             // stops.
             return cmd::ClipSplit{w.clipID(0, 0), 3840 + 1000};
         },
         true,
         [](World& w) {
             // Guards the index 1 below: without a split that would be some other demo clip.
             ASSERT_EQ(w.track(0).clips.size(), 13u);
             const auto& left = clip_at(w, 0, 0);
             const auto& right = clip_at(w, 0, 1);
             EXPECT_EQ(left.lengthTicks, 1000);
             EXPECT_EQ(left.fadeInTicks, 120);
             // Each part keeps only its outer fade. A fade at the cut would make a dip where the
             // material runs on.
             EXPECT_EQ(left.fadeOutTicks, 0);
             EXPECT_EQ(right.startTicks, 4840);
             EXPECT_EQ(right.lengthTicks, 7 * 3840 - 1000);
             EXPECT_EQ(right.sourceOffsetTicks, 1000);
             EXPECT_EQ(right.fadeInTicks, 0);
             EXPECT_EQ(right.fadeOutTicks, 120);
             EXPECT_EQ(right.waveformSeed, left.waveformSeed);
             EXPECT_NE(right.id, left.id);
         }},
        {"a fade in longer than the clip", own_clip_setup(),
         [](World& w) {
             return cmd::ClipFadeSet{clip_at(w, last_track(w), 0).id, 9999, 500};
         },
         true,
         [](World& w) {
             // The fade in is served first and takes the full 3840 ticks. Nothing is left for the
             // fade out, so the requested 500 becomes 0.
             EXPECT_EQ(clip_at(w, last_track(w), 0).fadeInTicks, 3840);
             EXPECT_EQ(clip_at(w, last_track(w), 0).fadeOutTicks, 0);
         }},
        {"fades below 0", own_clip_setup(),
         [](World& w) {
             return cmd::ClipFadeSet{clip_at(w, last_track(w), 0).id, -5, 1000};
         },
         true,
         [](World& w) {
             EXPECT_EQ(clip_at(w, last_track(w), 0).fadeInTicks, 0);
             EXPECT_EQ(clip_at(w, last_track(w), 0).fadeOutTicks, 1000);
         }},
        {"a move to no track",
         {},
         [](World& w) {
             // The target is checked before the clip is taken from its track, so a bad id can't
             // lose the clip.
             return cmd::ClipMove{w.clipID(0, 0), preview_testing::counting_uuid(424242), 0};
         },
         false,
         [](World& w) { EXPECT_EQ(clip_at(w, 0, 0).startTicks, 3840); }},
        {"a move past the end stops at the end",
         {},
         [](World& w) {
             // The clip's end, not its start, is kept within the song: 353280 - 26880 puts the
             // start at 326400.
             return cmd::ClipMove{w.clipID(0, 0), w.trackID(1), kDemoEnd};
         },
         true,
         [](World& w) {
             EXPECT_EQ(w.track(0).clips.size(), 11u);
             ASSERT_EQ(w.track(1).clips.size(), 13u);
             // Found by length and name, as its place in the new track depends on the start times
             // there.
             const auto& moved = *std::find_if(
                 w.track(1).clips.begin(), w.track(1).clips.end(),
                 [&](const auto& c) { return c.lengthTicks == 7 * 3840 && c.name == "vocals"; });
             EXPECT_EQ(moved.startTicks, kDemoEnd - 7 * 3840);
             // Clips in the receiving track stay ordered by start, so a move has to insert in
             // order and not just append.
             EXPECT_TRUE(std::is_sorted(
                 w.track(1).clips.begin(), w.track(1).clips.end(),
                 [](const auto& a, const auto& b) { return a.startTicks < b.startTicks; }));
         }},
        {"a track with clips is not removable",
         {},
         [](World& w) { return cmd::TrackRemove{w.trackID(0)}; },
         false,
         [](World& w) { EXPECT_EQ(w.engine.tracks().size(), 8u); }},
        {"an emptied track is removable",
         [](World& w) {
             // Removes the first clip each time, since the next one takes its place. The ASSERT
             // leaves the lambda on a refusal, which keeps the loop from running forever.
             while (!w.track(2).clips.empty())
                 ASSERT_TRUE(w.accepted(cmd::ClipRemove{w.clipID(2, 0)}));
         },
         [](World& w) { return cmd::TrackRemove{w.trackID(2)}; }, true,
         [](World& w) {
             EXPECT_EQ(w.engine.tracks().size(), 7u);
             // The tracks below move up by one, so index 2 now names the next track.
             EXPECT_EQ(w.track(2).name, "Percussion");
         }},
        {"a track without a name or a UUID",
         {},
         [](World&) {
             // An id that can't be parsed doesn't stop the track from being added; an id that
             // parses but is taken does, as a later row shows.
             return cmd::TrackAdd{"not-a-uuid", "", 1};
         },
         true,
         [](World& w) {
             ASSERT_EQ(w.engine.tracks().size(), 9u);
             const auto& t = w.track(1);
             EXPECT_EQ(t.name, "Audio 1");
             EXPECT_EQ(t.kind, StudioStemKind::imported);
             EXPECT_EQ(t.eq, StudioEqBand::defaults());
             EXPECT_TRUE(t.clips.empty());
             EXPECT_FALSE(t.takeLane);
         }},
        {"index 99 appends",
         [](World& w) {
             // The index is clamped at both ends: -4 goes first, 99 goes last. The empty id is
             // accepted too.
             ASSERT_TRUE(w.accepted(cmd::TrackAdd{"", "A", -4}));
             EXPECT_EQ(w.track(0).name, "A");  // a negative index inserts first
         },
         [](World&) {
             return cmd::TrackAdd{"", "Last", 99};
         },
         true, [](World& w) { EXPECT_EQ(w.track(last_track(w)).name, "Last"); }},
        {"a taken track id",
         {},
         [](World& w) {
             return cmd::TrackAdd{w.trackID(3).text(), "x", 0};
         },
         false,
         [](World& w) { EXPECT_EQ(w.engine.tracks().size(), 8u); }},
        {"33/4",
         {},
         [](World&) {
             // Refused at 33 beats and, further down, at 0. Below the line, 16 and 1 are refused
             // while 4 and 8 are in use.
             return cmd::ProjectSetTimeSig{33, 4};
         },
         false,
         [](World& w) {
             EXPECT_EQ(w.engine.timeSignature(), (StudioTimeSignature{4, 4}));
         }},
        {"3/16",
         {},
         [](World&) {
             return cmd::ProjectSetTimeSig{3, 16};
         },
         false,
         {}},
        {"3/1",
         {},
         [](World&) {
             return cmd::ProjectSetTimeSig{3, 1};
         },
         false,
         {}},
        {"0/4",
         {},
         [](World&) {
             return cmd::ProjectSetTimeSig{0, 4};
         },
         false,
         {}},
        {"7/8 moves the end",
         {},
         [](World&) {
             return cmd::ProjectSetTimeSig{7, 8};
         },
         true,
         [](World& w) {
             // The song keeps its number of bars, not its length in ticks.
             EXPECT_EQ(w.engine.lengthBars(), 92);
             ASSERT_TRUE(w.accepted(cmd::TransportSeek{kDemoEnd}));
             // An eighth is 480 ticks, so a 7/8 bar has 3360 and the song ends at 309120. The old
             // 4/4 end now lies beyond that, and the seek is clamped.
             EXPECT_EQ(position(w), 92 * 7 * 480);
         }},
        {"tempo 19.9",
         {},
         [](World&) { return cmd::ProjectSetTempo{19.9}; },
         false,
         [](World& w) { EXPECT_EQ(w.engine.tempoBPM(), 92.0); }},
        {"tempo 300 without a jump",
         [](World& w) {
             ASSERT_TRUE(w.accepted(cmd::TransportPlay{}));
             w.advance(1.5);
         },
         [](World&) { return cmd::ProjectSetTempo{300}; }, true,
         [](World& w) {
             // The time already played must be settled at the old tempo before the new one
             // applies. Counting all 1.5 seconds at 300 BPM would put the playhead at 7200.
             EXPECT_EQ(position(w), 2208);  // 1.5 s at 92 BPM
             w.advance(0.5);
             // Half a second at 300 BPM is 2.5 quarter notes, 2400 ticks, added to the settled
             // position.
             EXPECT_EQ(position(w), 2208 + 2400);
         }},
        {"tempo not a number",
         {},
         [](World&) { return cmd::ProjectSetTempo{std::nan("")}; },
         false,
         [](World& w) { EXPECT_EQ(w.engine.tempoBPM(), 92.0); }},
        {"an empty key",
         {},
         [](World&) { return cmd::ProjectSetKey{""}; },
         false,
         [](World& w) { EXPECT_EQ(w.engine.key(), "A min"); }},
        {"record on a track that is not armed",
         {},
         [](World& w) {
             return cmd::RecordStart{w.trackID(0), {}, {}, {}};
         },
         false,
         [](World& w) { EXPECT_FALSE(w.engine.recording()); }},
        {"record while playing starts at the playhead",
         [](World& w) {
             // Arming has to come before recording, which is refused on an unarmed track. One
             // second at 120 BPM then puts the playhead at 1920.
             ASSERT_TRUE(w.accepted(cmd::ProjectSetTempo{120}));
             ASSERT_TRUE(w.accepted(cmd::TrackArm{w.trackID(0), true}));
             ASSERT_TRUE(w.accepted(cmd::TransportPlay{}));
             w.advance(1.0);
         },
         [](World& w) {
             // Asks for a start at 7680 without a punch-out. With the transport running, the
             // request gives way to the playhead.
             return cmd::RecordStart{w.trackID(0), "mic", 7680, std::nullopt};
         },
         true,
         [](World& w) {
             EXPECT_TRUE(w.engine.recording());
             EXPECT_EQ(w.engine.recordStartTicks(), 1920);
             auto t = w.engine.currentSnapshot().transport;
             EXPECT_TRUE(t.recording);
             EXPECT_TRUE(t.inputOpen);
             EXPECT_EQ(t.recordingTrackID, w.trackID(0));
         }},
        {"a punch starts at its punch-in",
         [](World& w) {
             ASSERT_TRUE(w.accepted(cmd::TrackArm{w.trackID(0), true}));
             ASSERT_TRUE(w.accepted(cmd::TransportPlay{}));
             w.advance(1.0);
         },
         [](World& w) {
             // With a punch-out present the requested start counts, even though the transport is
             // playing and its playhead is only at 1472.
             return cmd::RecordStart{w.trackID(0), std::nullopt, 7680, 11520};
         },
         true,
         [](World& w) {
             EXPECT_EQ(w.engine.recordStartTicks(), 7680);
             EXPECT_EQ(w.engine.recordPunchOutTicks(), 11520);
         }},
        {"listening while recording stays off",
         [](World& w) {
             ASSERT_TRUE(w.accepted(cmd::TrackArm{w.trackID(0), true}));
             ASSERT_TRUE(w.accepted(cmd::RecordStart{w.trackID(0), {}, {}, {}}));
         },
         [](World&) {
             // The command is accepted and adds a revision, but listening doesn't turn on, so
             // success alone doesn't tell the caller that the state changed.
             return cmd::RecordInputListen{true, std::nullopt};
         },
         true, [](World& w) { EXPECT_FALSE(w.engine.inputListening()); }},
        {"cancel while not recording still clears",
         [](World& w) {
             ASSERT_TRUE(w.accepted(cmd::RecordInputListen{true, std::nullopt}));
         },
         [](World&) { return cmd::RecordCancel{}; }, false,
         [](World& w) {
             // Though refused, the cancel has turned listening off. The runner compares only
             // tracks and revision on a refusal, so it takes this check to see it.
             EXPECT_FALSE(w.engine.inputListening());
             EXPECT_FALSE(w.engine.recordPunchOutTicks());
         }},
        {"cancel while recording",
         [](World& w) {
             ASSERT_TRUE(w.accepted(cmd::TrackArm{w.trackID(0), true}));
             ASSERT_TRUE(w.accepted(cmd::RecordStart{w.trackID(0), {}, 0, 3840}));
         },
         [](World&) { return cmd::RecordCancel{}; }, true,
         [](World& w) {
             EXPECT_FALSE(w.engine.recording());
             EXPECT_FALSE(w.engine.recordPunchOutTicks());
             // The pass is thrown away: the track still has the twelve clips of the demo.
             EXPECT_EQ(w.track(0).clips.size(), 12u);
         }},
        {"a stop lands the pass up to the punch-out and ends it",
         [](World& w) {
             ASSERT_TRUE(w.accepted(cmd::TrackArm{w.trackID(0), true}));
             // Records from 0 with a punch-out at 3840. The clock never moves in this row, so the
             // length of the clip comes from the punch-out and not from time played.
             ASSERT_TRUE(w.accepted(cmd::RecordStart{w.trackID(0), {}, 0, 3840}));
         },
         [](World&) { return cmd::RecordStop{}; }, true,
         [](World& w) {
             EXPECT_FALSE(w.engine.recording());
             EXPECT_FALSE(w.engine.recordPunchOutTicks());
             EXPECT_FALSE(w.engine.currentSnapshot().transport.recordingTrackID);
             EXPECT_EQ(w.track(0).clips.back().name, "Recording");
             EXPECT_EQ(w.track(0).clips.back().lengthTicks, 3840);
         }},
        {"a rotation lands a pass and keeps recording",
         [](World& w) {
             ASSERT_TRUE(w.accepted(cmd::TrackArm{w.trackID(0), true}));
             ASSERT_TRUE(w.accepted(cmd::RecordStart{w.trackID(0), {}, {}, {}}));
         },
         [](World&) { return cmd::RecordRotate{}; }, true,
         [](World& w) {
             EXPECT_TRUE(w.engine.recording());
             // ASSERT first, because the take lane is optional and is dereferenced on the next
             // line.
             ASSERT_TRUE(w.track(0).takeLane);
             EXPECT_EQ(w.track(0).takeLane->takes.size(), 1u);
         }},
        {"a stop with nothing recording",
         {},
         [](World&) { return cmd::RecordStop{}; },
         false,
         [](World& w) { EXPECT_FALSE(w.engine.recording()); }},
        {"a taken point id",
         {},
         [](World& w) {
             // The id already belongs to one of the five seeded points. The add is refused and
             // doesn't overwrite that point.
             return cmd::AutopointAdd{w.trackID(7), StudioAutoTarget::volume, "seed-v2", 10, 1};
         },
         false,
         [](World& w) { EXPECT_EQ(w.track(7).volumeAutomation.size(), 5u); }},
        {"equal ticks ordered by id",
         [](World& w) {
             // The point with the later id goes in first, so the expected order can only come from
             // sorting equal ticks by id.
             ASSERT_TRUE(w.accepted(
                 cmd::AutopointAdd{w.trackID(0), StudioAutoTarget::pan, "p-b", 960, 0.5}));
         },
         [](World& w) {
             return cmd::AutopointAdd{w.trackID(0), StudioAutoTarget::pan, "p-a", 960, -0.5};
         },
         true,
         [](World& w) {
             const auto& lane = w.track(0).panAutomation;
             ASSERT_EQ(lane.size(), 2u);
             EXPECT_EQ(lane[0].id, "p-a");
             EXPECT_EQ(lane[1].id, "p-b");
             // The flag is kept in step with the lane: it is set once points exist and drops when
             // the lane is cleared.
             EXPECT_TRUE(w.track(0).hasPanAutomation);
         }},
        {"a point moves and re-sorts",
         {},
         [](World& w) {
             return cmd::AutopointMove{w.trackID(7), StudioAutoTarget::volume, "seed-v0", 50000,
                                       1.5};
         },
         true,
         [](World& w) {
             const auto& lane = w.track(7).volumeAutomation;
             // The point is now third, so two of the other points come before tick 50000. Without
             // a new sort it would be out of order.
             EXPECT_EQ(lane[2].id, "seed-v0");
             EXPECT_EQ(lane[2].positionTicks, 50000);
         }},
        {"clearing a lane drops its flag",
         {},
         [](World& w) {
             return cmd::AutolaneClear{w.trackID(7), StudioAutoTarget::volume};
         },
         true,
         [](World& w) {
             EXPECT_TRUE(w.track(7).volumeAutomation.empty());
             EXPECT_FALSE(w.track(7).hasVolumeAutomation);
         }},
        {"send 1.7",
         {},
         [](World& w) {
             return cmd::MixSend{w.trackID(1), StudioSendBus::b, 1.7};
         },
         true,
         [](World& w) {
             EXPECT_EQ(w.track(1).sendB, 1.0);
             // Only the bus named in the command changes.
             EXPECT_EQ(w.track(1).sendA, 0.0);
         }},
        {"the EQ band equal to the count",
         {},
         [](World& w) {
             // There are four bands, 0 to 3. A band out of range is refused, while values out of
             // range are clamped, as the next row shows.
             return cmd::MixEq{w.trackID(1), 4, 1000, 3, 1};
         },
         false,
         {}},
        {"an EQ band clamps",
         {},
         [](World& w) {
             // Each value is clamped on its own: 1e6 to 20000, -90 to -24 and 0 to 0.05.
             return cmd::MixEq{w.trackID(1), 2, 1e6, -90, 0};
         },
         true,
         [](World& w) {
             EXPECT_EQ(w.track(1).eq[2], (StudioEqBand{2, 20000, -24, 0.05}));
         }},
        {"gain clamps",
         {},
         [](World& w) {
             return cmd::MixGain{w.trackID(1), 40};
         },
         true,
         [](World& w) { EXPECT_EQ(w.track(1).volumeDB, 12.0); }},
        {"gain not a number",
         {},
         [](World& w) {
             // NaN compares false with either bound, so a plain clamp could let it through. It
             // needs a refusal of its own.
             return cmd::MixGain{w.trackID(1), std::nan("")};
         },
         false,
         [](World& w) { EXPECT_EQ(w.track(1).volumeDB, -4.5); }},
        {"limiter clamps",
         {},
         [](World&) {
             // Both numbers are out of range, one below and one above, and come back as -6 and
             // 1000.
             return cmd::MixLimiterSet{true, -20, 5000};
         },
         true,
         [](World& w) {
             EXPECT_TRUE(w.engine.master().limiterEnabled);
             EXPECT_EQ(w.engine.master().limiterCeilingDBTP, -6.0);
             EXPECT_EQ(w.engine.master().limiterReleaseMs, 1000.0);
         }},
        {"a negative input channel",
         {},
         [](World& w) {
             return cmd::TrackSetInputChannel{w.trackID(1), -3};
         },
         true,
         [](World& w) { EXPECT_EQ(w.track(1).inputChannel, 0); }},
        {"a device id taken on the track",
         [](World& w) {
             ASSERT_TRUE(w.accepted(cmd::DeviceAdd{w.trackID(1), "dev1", "synth"}));
         },
         [](World& w) {
             return cmd::DeviceAdd{w.trackID(1), "dev1", "sampler"};
         },
         false, [](World& w) { EXPECT_EQ(w.track(1).devices.size(), 1u); }},
        {"a duplicate follows its clip",
         {},
         [](World& w) { return cmd::ClipDuplicate{w.clipID(0, 0)}; },
         true,
         [](World& w) {
             // The original starts at 3840 and is seven bars long, so the copy begins right where
             // it ends, at 8 * 3840.
             EXPECT_EQ(clip_at(w, 0, 1).startTicks, 8 * 3840);
             // The copy shares the seed, and with it the waveform, but has its own id so that
             // commands can tell the two apart.
             EXPECT_EQ(clip_at(w, 0, 1).waveformSeed, clip_at(w, 0, 0).waveformSeed);
             EXPECT_NE(clip_at(w, 0, 1).id, clip_at(w, 0, 0).id);
         }},
    };
    return cases;
}

TEST(PreviewCommands, EdgeCases) {
    for (const CommandCase& c : command_cases()) {
        SCOPED_TRACE(c.label);
        World w;
        if (c.setup) c.setup(w);
        // Ends the whole table if a setup failed, since the command would then meet a state the
        // row didn't intend.
        if (testing::Test::HasFatalFailure()) return;
        const StudioEngineCommand command = c.command(w);
        const uint64_t rev = w.engine.revision();
        // `auto` makes this a copy. A reference would follow the engine's changes and always
        // compare equal.
        const auto tracksBefore = w.engine.tracks();
        const auto result = w.send(command);
        EXPECT_EQ(result.ok, c.ok);
        if (c.ok) {
            EXPECT_FALSE(result.message);
            // Exactly one revision per accepted command, whether its values were clamped or had no
            // effect.
            EXPECT_EQ(w.engine.revision(), rev + 1);
        } else {
            // The reply carries the command's catalogue name, so a caller can tell which command
            // was refused.
            EXPECT_EQ(result.message, catalogName(command) + ": rejected");
            EXPECT_EQ(w.engine.revision(), rev);
            EXPECT_EQ(w.engine.tracks(), tracksBefore);
        }
        if (c.check) c.check(w);
    }
}

}  // namespace
}  // namespace velkor::engine_client
