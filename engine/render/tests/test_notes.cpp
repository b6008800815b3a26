/*
 * Checks how clip notes become frame-stamped on/off events and how a cursor plays those events
 * frame by frame. The first tests go through `bake`, which turns tick-based notes into events and
 * reads them back from a lane, and also look at the keys that tie a note-off to its note-on. The
 * cursor tests build lanes by hand and advance a cursor over them, some through `serve`, which
 * tags what comes out with its frame. A cursor remembers its last frame and its sounding notes
 * between calls, so the order of the frames fed to it is part of what is tested.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "velkor/render/baked_notes.hpp"

namespace vr = velkor::render;
using vr::BakeNote;
using vr::NoteEvent;

namespace {

// One tick per frame keeps expectations readable.
const vr::TickToFrame kIdentity = [](std::uint64_t t) { return t; };

// `pos` is the timeline tick where the content window `ws`..`we` lands. Each call starts a new key
// table, so no test depends on ids baked by another.
std::vector<NoteEvent> bake(const std::vector<BakeNote>& notes, std::uint64_t pos, std::uint64_t ws,
                            std::uint64_t we) {
    vr::NoteKeys keys;
    std::vector<NoteEvent> ev;
    vr::bake_clip_notes(notes, pos, ws, we, kIdentity, keys, ev);
    vr::NoteLane lane(std::move(ev));
    return {lane.events().begin(), lane.events().end()};
}

}  // namespace

TEST(BakedNotes, SamePitchOverlapIsCutAndOffSortsBeforeOn) {
    // a spans 0..960 and b 480..1440 on one pitch, so a is cut to 480 and the frames come out as
    // 0, 480, 480, 1440.
    auto ev = bake({{"a", 60, 0, 960, 100}, {"b", 60, 480, 960, 100}}, 0, 0, 100000);
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].frame, 0u);
    EXPECT_TRUE(ev[0].on);
    EXPECT_EQ(ev[1].frame, 480u);
    EXPECT_FALSE(ev[1].on);  // a's note-off first
    // A new table gives the same key for "a", so keys agree between separate bakes.
    EXPECT_EQ(ev[1].key, vr::NoteKeys().key_for("a"));
    EXPECT_EQ(ev[2].frame, 480u);
    EXPECT_TRUE(ev[2].on);
    EXPECT_EQ(ev[3].frame, 1440u);
}

TEST(BakedNotes, WindowEdgesAndVelocityTable) {
    struct Case {
        BakeNote note;
        // Either 0 or 2, an on with its off; the two fields below are read only for 2.
        std::size_t events;
        std::uint64_t off_frame;
        float velocity;
    };
    // An uncut note of length 10 at 500 ends at 510 - 500 + 100 = 110. Velocity is divided by 127
    // and held to 0..1, with NaN giving 0.
    const std::vector<Case> cases = {
        {{"end", 60, 1000, 10, 64}, 0, 0, 0},  // starts at the window end: dropped
        {{"last", 60, 999, 10, 64}, 2, 1000 - 500 + 100, 64.0f / 127.0f},  // cut at window end
        {{"before", 60, 400, 200, 64}, 0, 0, 0},  // starts before the window: dropped
        {{"loud", 61, 500, 10, 200}, 2, 110, 1.0f},
        {{"neg", 62, 500, 10, -5}, 2, 110, 0.0f},
        {{"nan", 63, 500, 10, std::nan("")}, 2, 110, 0.0f},
        {{"zero", 64, 500, 0, 90}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.note.id));
        // Window 500..1000 of the content lands at timeline tick 100.
        auto ev = bake({c.note}, 100, 500, 1000);
        // Must be an ASSERT, since the indexing below needs both events to exist.
        ASSERT_EQ(ev.size(), c.events);
        if (c.events == 2) {
            EXPECT_FLOAT_EQ(ev[0].velocity, c.velocity);
            EXPECT_EQ(ev[1].frame, c.off_frame);
            EXPECT_EQ(ev[1].velocity, 0.0f);
        }
    }
}

TEST(BakedNotes, KeysOfBakedAndLiveNotesNeverMeet) {
    // FNV-1a 64 of "" is the offset basis; bit 63 is the live namespace.
    EXPECT_EQ(vr::fnv1a64(""), 14695981039346656037ull);
    EXPECT_EQ(vr::baked_note_key(""), 14695981039346656037ull & ~vr::kLiveNoteBit);
    for (unsigned p = 0; p < 128; ++p) {
        EXPECT_TRUE(vr::is_live_note_key(vr::preview_note_key(static_cast<std::uint8_t>(p))));
    }
    // The old 32-bit scheme let a baked id hash onto 0xF0000000 + pitch; now a
    // baked key is never in the live half.
    vr::NoteKeys keys;
    // One table serves all the ids, so keys handed out while it fills up are covered too.
    for (int i = 0; i < 2000; ++i)
        EXPECT_FALSE(vr::is_live_note_key(keys.key_for(std::to_string(i))));
}

TEST(BakedNotes, CollidingIdsGetDistinctStableKeys) {
    // A hash that puts every id on one key shows the collision path.
    vr::NoteKeys keys(
        [](std::string_view, std::uint32_t salt) -> std::uint64_t { return 7 + salt; });
    // The hash ignores the id, so a different key can only come from a different salt.
    const auto a = keys.key_for("a");
    const auto b = keys.key_for("b");
    const auto c = keys.key_for("c");
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
    // Asked again in another order: the table has to remember its answers, as this hash can't tell
    // the ids apart.
    EXPECT_EQ(keys.key_for("b"), b);
    EXPECT_EQ(keys.key_for("a"), a);
}

namespace {
struct Served {
    std::uint64_t frame;
    std::uint8_t pitch;
    bool on;
    vr::NoteKey key;
};
// The cursor is taken by reference, so a second call carries on from the first one's last frame
// and sounding notes. `buf` is reused, so its events are copied out before the next advance.
std::vector<Served> serve(vr::NoteCursor& c, const vr::NoteLane& lane,
                          std::initializer_list<std::uint64_t> frames) {
    std::vector<Served> out;
    vr::NoteOut buf;
    for (auto f : frames) {
        c.advance(lane, f, buf);
        for (const auto& e : buf.view())
            out.push_back({f, e.pitch, e.on, e.key});
    }
    return out;
}
}  // namespace

TEST(NoteCursor, JumpBackReleasesSoundingPitchesInOrderFirst) {
    // Fields are frame, velocity, key, pitch, on. Pitch 72 starts at frame 0, which the first pass
    // skips by starting at 10.
    vr::NoteLane lane({{0, 1.0f, 5, 72, true},
                       {10, 1.0f, 1, 64, true},
                       {11, 1.0f, 2, 60, true},
                       {5000, 0, 1, 64, false},
                       {5000, 0, 2, 60, false}});
    vr::NoteCursor c;
    serve(c, lane, {10, 11});
    auto out = serve(c, lane, {0});
    ASSERT_EQ(out.size(), 3u);
    // Releases go by ascending pitch, not by start: 64 began first, yet 60 is released before it.
    // The note-on at the target frame follows them.
    EXPECT_EQ(out[0].pitch, 60);
    EXPECT_FALSE(out[0].on);
    EXPECT_EQ(out[1].pitch, 64);
    EXPECT_FALSE(out[1].on);
    EXPECT_EQ(out[2].pitch, 72);
    EXPECT_TRUE(out[2].on);
}

TEST(NoteCursor, SameFrameTwiceCountsAsAJump) {
    vr::NoteLane lane({{3, 1.0f, 9, 50, true}, {9, 0, 9, 50, false}});
    vr::NoteCursor c;
    auto first = serve(c, lane, {3});
    // Only the frame after the last one continues playback. Serving 3 after 3 therefore releases
    // pitch 50 and then starts it again.
    auto again = serve(c, lane, {3});
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_FALSE(again[0].on);
    EXPECT_TRUE(again[1].on);
}

TEST(NoteCursor, RetriggerReleasesOlderNoteAndStaleOffDoesNotCutSuccessor) {
    // Two overlapping clips on one track: A 0..1000 and B 500..1500 on pitch 60.
    vr::NoteLane lane({{0, 1.0f, 1, 60, true},
                       {500, 1.0f, 2, 60, true},
                       {1000, 0, 1, 60, false},
                       {1500, 0, 2, 60, false}});
    vr::NoteCursor c;
    vr::NoteOut buf;
    std::vector<Served> out;
    for (std::uint64_t f = 0; f <= 1600; ++f) {
        c.advance(lane, f, buf);
        for (const auto& e : buf.view())
            out.push_back({f, e.pitch, e.on, e.key});
    }
    // The total equals the lane's own four events, but the off at 500 is made by the cursor and
    // the lane's off at 1000 is swallowed, because key 1 no longer holds the pitch.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[1].frame, 500u);  // retrigger: A off
    EXPECT_FALSE(out[1].on);
    EXPECT_EQ(out[1].key, 1u);
    EXPECT_EQ(out[2].key, 2u);  // B on
    // A's own note-off at 1000 is stale; B sounds on until its note-off.
    EXPECT_EQ(out[3].frame, 1500u);
    EXPECT_EQ(out[3].key, 2u);
    EXPECT_FALSE(out[3].on);
}

TEST(NoteCursor, AtMost256EventsPerFrame) {
    std::vector<NoteEvent> ev;
    for (unsigned i = 0; i < 300; ++i)
        ev.push_back({7, 1.0f, i, static_cast<std::uint8_t>(i % 128), true});
    vr::NoteLane lane(std::move(ev));
    vr::NoteCursor c;
    vr::NoteOut buf;
    c.advance(lane, 7, buf);
    EXPECT_EQ(buf.count, vr::NoteOut::kCapacity);
    // The sounding set was still updated for events past the cap.
    EXPECT_TRUE(c.sounding(127));
}

TEST(NoteCursor, TakeOverKeepsHeldNoteAndReleasesVanishedOne) {
    vr::NoteLane old_lane({{0, 1.0f, 1, 60, true},
                           {0, 1.0f, 2, 64, true},
                           {100, 0, 1, 60, false},
                           {100, 0, 2, 64, false}});
    vr::NoteCursor old;
    vr::NoteOut buf;
    for (std::uint64_t f = 0; f < 50; ++f)
        old.advance(old_lane, f, buf);
    // The rebuilt lane still has note 1 but note 2 was deleted.
    vr::NoteLane new_lane({{0, 1.0f, 1, 60, true}, {100, 0, 1, 60, false}});
    vr::NoteCursor cur;
    // Has to come before the first advance: `cur` then continues from frame 49 with both notes
    // sounding, and 50 is no jump.
    cur.take_over(old);
    auto out = serve(cur, new_lane, {50});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].pitch, 64);
    EXPECT_FALSE(out[0].on);
    // Held without a second note-on: `out` has just the release of 64.
    EXPECT_TRUE(cur.sounding(60));
    std::vector<Served> rest;
    for (std::uint64_t f = 51; f <= 100; ++f) {
        cur.advance(new_lane, f, buf);
        for (const auto& e : buf.view())
            rest.push_back({f, e.pitch, e.on, e.key});
    }
    // Key 1 is the same in both lanes, so the new lane's off at 100 still ends the note started
    // from the old one.
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].frame, 100u);
    EXPECT_EQ(rest[0].pitch, 60);
}
