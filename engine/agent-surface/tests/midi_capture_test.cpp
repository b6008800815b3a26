/*
 * Drives MidiCapture through the life of a take: notes open and close against an anchor and an
 * optional punch end, finished notes are capped and trimmed, and the rest become note specs
 * relative to a clip start. Notes are given as pitch, velocity and tick, and move from the open
 * map, keyed by pitch, to the completed list. Time is in ticks, 960 to a beat, and wall time comes
 * from a clock the test moves by hand.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "velkor/agent_surface/record/midi_capture.hpp"

namespace velkor::agent_surface {
namespace {

using Clock = std::chrono::steady_clock;

// The time sits behind a shared_ptr so that the function handed to a capture reads the same value
// that advance() changes later; capturing the time itself would freeze it.
struct ManualClock {
    std::shared_ptr<Clock::time_point> now = std::make_shared<Clock::time_point>();
    MonoClock fn() const {
        return [now = now] { return *now; };
    }
    void advance(std::chrono::nanoseconds d) { *now += d; }
};

MidiCapture capture(std::uint64_t anchor = 0, bool punch = false, std::uint64_t punch_end = 0) {
    return MidiCapture("t1", anchor, punch, punch_end, 120, 1);
}

TEST(MidiCapture, NoteEdges) {
    auto c = capture();
    c.note_on(60, 90, 100);
    c.note_off(60, 100);
    ASSERT_EQ(c.completed.size(), 1u);
    // On and off at the same tick still give a note one tick long, never an empty one.
    EXPECT_EQ(c.completed[0], (CapturedNote{100, 101, 60, 90}));

    auto twice = capture();
    twice.note_on(60, 80, 0);
    twice.note_on(60, 70, 480);
    ASSERT_EQ(twice.completed.size(), 1u);
    // A second note-on for a sounding pitch ends the first note at that tick and opens a new one
    // with the new velocity.
    EXPECT_EQ(twice.completed[0], (CapturedNote{0, 480, 60, 80}));
    EXPECT_EQ(twice.open.at(60), (std::pair<std::uint64_t, std::uint8_t>{480, 70}));

    auto zero = capture();
    zero.note_on(64, 0, 10);
    // Velocity 0 opens a note at velocity 100 here; it is not taken as a note-off.
    EXPECT_EQ(zero.open.at(64).second, 100);

    auto early = capture(1000);
    early.note_on(60, 90, 999);  // before the anchor
    early.note_off(61, 2000);    // never opened
    EXPECT_TRUE(early.open.empty());
    EXPECT_TRUE(early.completed.empty());
}

TEST(MidiCapture, PunchClipsNotes) {
    auto c = capture(0, true, 1920);
    EXPECT_TRUE(c.punch_active);
    c.note_on(60, 90, 1920);  // at the punch end: ignored
    EXPECT_TRUE(c.open.empty());
    c.note_on(61, 90, 1000);
    c.note_off(61, 3000);
    // The punch end is exclusive for starts and a ceiling for ends, so the release at 3000 is cut
    // to 1920. The same ceiling applies when close_all_at(5000) ends held notes.
    EXPECT_EQ(c.completed.back(), (CapturedNote{1000, 1920, 61, 90}));
    c.note_on(62, 90, 1500);
    c.note_on(63, 90, 1919);
    c.close_all_at(5000);
    ASSERT_EQ(c.completed.size(), 3u);
    EXPECT_EQ(c.completed[1], (CapturedNote{1500, 1920, 62, 90}));
    EXPECT_EQ(c.completed[2], (CapturedNote{1919, 1920, 63, 90}));

    // A punch end at or before the anchor leaves no range to record, so the punch is off from the
    // start.
    EXPECT_FALSE(capture(2000, true, 2000).punch_active);
    EXPECT_FALSE(capture(2000, true, 100).punch_active);
}

TEST(MidiCapture, CapTrimReanchorClear) {
    auto c = capture();
    for (int i = 0; i < 4097; ++i)
        c.completed.push_back({std::uint64_t(4097 - i), std::uint64_t(5000 + i), 60, 90});
    c.completed.push_back({1, 2, 59, 90});  // the same earliest start, lower pitch
    // The list holds 4098 notes, with starts running backwards from 4097 to 1 and then the extra
    // one. One must go: the note at pitch 59 is dropped, and the other note starting at 1 comes to
    // the front although it was added near the end.
    c.cap_completed(4097);
    ASSERT_EQ(c.completed.size(), 4097u);
    EXPECT_EQ(c.completed.front(), (CapturedNote{1, 5000 + 4096, 60, 90}));

    auto t = capture();
    t.completed = {{0, 10, 60, 1}, {0, 100, 61, 1}, {5, 50, 62, 1}};
    // Trimming looks at the end tick, not the start: the note ending at 10 goes, while those
    // ending at 100 and exactly at 50 stay.
    t.trim_completed_before(50);
    ASSERT_EQ(t.completed.size(), 2u);
    EXPECT_EQ(t.completed[0].pitch, 61);
    EXPECT_EQ(t.completed[1].pitch, 62);

    auto r = capture(0, true, 960);
    r.note_on(60, 90, 10);
    // An open note blocks the move, and a refused call must leave anchor and punch untouched.
    // After clear() it succeeds, and the punch is off even though 960 lies past the new anchor.
    EXPECT_FALSE(r.reanchor(500));
    EXPECT_EQ(r.anchor_ticks, 0u);
    EXPECT_TRUE(r.punch_active);
    r.clear();
    EXPECT_TRUE(r.reanchor(500));
    EXPECT_EQ(r.anchor_ticks, 500u);
    EXPECT_FALSE(r.punch_active);
}

TEST(MidiCapture, WallClockAtTheCaptureTempo) {
    struct Case {
        std::uint32_t num, den;
        std::chrono::nanoseconds after;
        std::uint64_t ticks;
    };
    const Case cases[] = {
        {120, 1, std::chrono::milliseconds(500), 960},
        {90, 1, std::chrono::seconds(1), 1440},
        {241, 2, std::chrono::seconds(2), 3856},        // 120.5 BPM as an exact fraction
        {120, 1, std::chrono::nanoseconds(260417), 1},  // 0.5 tick and a bit rounds up
    };
    for (const auto& c : cases) {
        ManualClock clock;
        MidiCapture cap("t1", 7000, false, 0, c.num, c.den, clock.fn());
        EXPECT_EQ(cap.wall_now_ticks(), 7000u);
        // Elapsed beats times 960 are added to the anchor: at 90 BPM one second is 1.5 beats, or
        // 1440 ticks, so the reading is 8440.
        clock.advance(c.after);
        EXPECT_EQ(cap.wall_now_ticks(), 7000u + c.ticks) << c.num << "/" << c.den;
    }
    ManualClock clock;
    MidiCapture zero("t1", 0, false, 0, 0, 0, clock.fn());  // parts of 0 read as 1
    EXPECT_EQ(zero.tempo_num, 1u);
    EXPECT_EQ(zero.tempo_den, 1u);
    clock.advance(std::chrono::seconds(60));
    // A tempo of 1/1 is one beat a minute, so 60 seconds make 960 ticks, with no division by zero.
    EXPECT_EQ(zero.wall_now_ticks(), 960u);
}

TEST(MidiCapture, NoteSpecsAreRelativeAndOrdered) {
    auto c = capture();
    c.completed = {{4000, 4480, 64, 100}, {3000, 3100, 60, 90}, {4000, 4100, 62, 80}};
    // Specs come out by start and then pitch, whatever the order of completed: 3000 first, then
    // pitch 62 before 64, both at 4000 - 3840 = 160.
    const auto specs = c.to_note_specs(3840, "record");
    ASSERT_EQ(specs.size(), 3u);
    EXPECT_EQ(specs[0]["startTicks"], 0);  // before the clip start: 0
    EXPECT_EQ(specs[1]["startTicks"], 160);
    EXPECT_EQ(specs[1]["pitch"], 62);
    EXPECT_EQ(specs[2]["lengthTicks"], 480);
    EXPECT_TRUE(specs[0]["noteId"].get<std::string>().starts_with("record_"));
}

}  // namespace
}  // namespace velkor::agent_surface
