// Moving, trimming, splitting, duplicating, removing and shaping clips.

#include <algorithm>
#include <functional>
#include <limits>
#include <tuple>

#include <gtest/gtest.h>

#include "apply/clip_edits.hpp"
#include "apply_check.hpp"
#include "apply_clips_fixture.hpp"

namespace velkor::timeline_core::testing {
namespace {

using K = CommandErrorKind;

// The one delta a trim cannot undo: the inverse of clip.trim carries the negated delta, and the
// negation of -2^63 does not fit in a signed 64-bit number.
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
// Top of the tick range, used to build lengths where adding a delta wraps around or where the
// right piece of a split is longer than a signed delta can express.
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// A clip found by all_clips, together with the track it sits on. The id and track are copies, but
// clip points into the project, so a ClipRef is good only while the project's tracks and clip
// lists stay as they are.
struct ClipRef {
    std::string id;
    std::string track;
    const Clip* clip;
};

// Lists clips in track order, then in their order on the track. The order is part of the seeded
// sequence: pick draws an index, so a different order would turn the same seed into different
// commands. The result is empty for a project without clips, which callers must check before they
// pick from it.
std::vector<ClipRef> all_clips(const Project& p) {
    std::vector<ClipRef> out;
    for (const Track& t : p.tracks)
        for (const Clip& c : t.clips)
            out.push_back({c.id, t.id, &c});
    return out;
}

// Two of the thirty draws are deltas that clip.trim refuses, 0 and kI64Min. The rest are usable
// sizes in either direction, with the sign decided by a fair coin.
std::int64_t random_delta(Rng& rng) {
    switch (uniform(rng, 0, 29)) {
        case 0:
            return 0;
        case 1:
            return kI64Min;
        default: {
            // Multiples of 240 from 240 to 1920, the grid that the split points and fades below
            // use too, so trims can land exactly on another edge or take a 1920-tick clip down to
            // nothing. The cast comes before the negation because negating an unsigned value would
            // wrap.
            const auto mag = static_cast<std::int64_t>(uniform(rng, 1, 8) * 240);
            return chance(rng, 0.5) ? -mag : mag;
        }
    }
}

// Two draws in ten, 12.5 and -61, lie just outside the accepted range [-60, 12]. The others are
// accepted and vary the number's shape between float, unsigned and signed, since an undo has to
// give back the shape as well as the value.
Num random_gain(Rng& rng) {
    switch (uniform(rng, 0, 9)) {
        case 0:
            return f64(12.5);
        case 1:
            return i64(-61);
        case 2:
            return f64(-3.5);
        case 3:
            return u64(0);
        default:
            // Whole values from 0 - 60 = -60 to 72 - 60 = 12, both limits included. The cast to
            // signed must happen before 60 is subtracted, or small draws would wrap to huge
            // numbers.
            return i64(static_cast<std::int64_t>(uniform(rng, 0, 72)) - 60);
    }
}

// Mixes a missing ratio, 0 and -1, which ratio mode refuses, with usable ones. Integer 1 and float
// 1.0 are separate draws because they are treated differently: a clip holding 1.0 counts as warped
// and gets a restore step, while integer 1 is the default.
std::optional<Num> random_ratio(Rng& rng) {
    switch (uniform(rng, 0, 6)) {
        case 0:
            return std::nullopt;
        case 1:
            return u64(1);
        case 2:
            return f64(1.0);
        case 3:
            return u64(0);
        case 4:
            return i64(-1);
        case 5:
            return f64(0.5);
        default:
            return u64(2);
    }
}

FadeCurve random_curve(Rng& rng) {
    const FadeCurve curves[] = {FadeCurve::Linear, FadeCurve::EqualPower, FadeCurve::Exponential,
                                FadeCurve::Logarithmic};
    // The upper bound is inclusive and must stay at the number of curves minus one when the array
    // changes.
    return curves[uniform(rng, 0, 3)];
}

// Aims mostly at clips that exist, at joints that touch and at split points
// inside the clip, so that accepted edits and their undos are exercised as
// well as the refusals.
std::optional<Cmd> random_clip_edit_cmd(const Project& p, Rng& rng) {
    const auto clips = all_clips(p);
    // A rename aimed at an id with the prefix x. It is also the only offer for a project without
    // clips, and returning here keeps the picks below away from an empty list, for which pick has
    // no valid index.
    if (clips.empty() || chance(rng, 0.05)) return ClipRename{pooled_id(rng, "x", 3), "ghost"};
    // The audio clips alone, for the commands that refuse note clips and for the search for
    // joints. It may be empty, which wants_audio checks before picking from it.
    std::vector<ClipRef> audio;
    for (const ClipRef& r : clips)
        if (r.clip->kind == ClipKind::Audio) audio.push_back(r);
    // Fifteen equally likely draws. Trim, split and crossfade own two numbers each, so they come
    // up twice as often as the other commands.
    const std::uint64_t which = uniform(rng, 0, 14);
    // The audio-only commands mostly get an audio clip.
    const bool wants_audio = which >= 9 && which <= 12 && !audio.empty() && chance(rng, 0.85);
    // The reference points into one of the two local lists, both of which outlive it. In the
    // remaining 15 percent of audio-only draws the clip comes from the full list, so the refusal
    // for note clips is reached too.
    const ClipRef& c = wants_audio ? pick(audio, rng) : pick(clips, rng);
    // One time in twenty the target is t9, which base_project does not have, to reach the
    // unknown-track refusal. Picking from p.tracks needs no check of its own: a clip was found, so
    // there is at least one track.
    const std::string track = chance(rng, 0.05) ? "t9" : pick(p.tracks, rng).id;
    const std::uint64_t len = c.clip->length_ticks;
    // Often right after another clip, so that joints for crossfades appear.
    auto some_start = [&](const std::string& on_track) {
        // One clip is tried, not searched for: if it is on another track or is the clip being
        // edited, the draw falls through to the grid. With a clip at 1920 of length 1920 on the
        // right track the result is 3840, an exact joint.
        if (chance(rng, 0.4)) {
            const ClipRef& o = pick(clips, rng);
            if (o.track == on_track && o.id != c.id)
                return o.clip->start_ticks + o.clip->length_ticks;
        }
        // A grid start from 0 to 24 * 480 = 11520 ticks. Nothing here looks for free space, so
        // moves and duplicates also run into overlaps.
        return uniform(rng, 0, 24) * 480;
    };
    switch (which) {
        case 0:
            return ClipMove{c.id, track, some_start(track)};
        case 1:
        case 2:
            return ClipTrim{c.id, chance(rng, 0.5) ? TrimEdgeWire::Start : TrimEdgeWire::End,
                            random_delta(rng)};
        case 3:
        case 4: {
            // Points on the 240 grid counted from the clip's start. For a length of 1920 the draw
            // runs from 0 to 8, so offsets 0 and 1920 come up as well; both are refused, because a
            // split point must lie strictly inside. One draw in ten takes the exact end, whatever
            // the length.
            const std::uint64_t at =
                c.clip->start_ticks + (chance(rng, 0.9) ? uniform(rng, 0, len / 240) * 240 : len);
            // Reusing the clip's own id gives a certain duplicate-id refusal. The pool of eight
            // names also starts to collide by itself as earlier splits fill it.
            return ClipSplit{c.id, at, chance(rng, 0.1) ? c.id : pooled_id(rng, "s", 8)};
        }
        case 5:
            // Four times in ten the copy goes directly behind its source, which creates a new
            // joint for the crossfade cases unless something already stands there.
            return ClipDuplicate{
                c.id, chance(rng, 0.1) ? c.id : pooled_id(rng, "d", 6),
                chance(rng, 0.4) ? c.clip->start_ticks + len : some_start(c.track)};
        case 6:
            return ClipRemove{c.id};
        case 7:
            return ClipSetGain{c.id, random_gain(rng)};
        case 8: {
            // Left unset in seven of ten draws. An unset flag and an explicit false are different
            // commands: the first leaves the clip's offline state alone, the second clears it.
            std::optional<bool> offline;
            if (chance(rng, 0.3)) offline = chance(rng, 0.5);
            return ClipMute{c.id, chance(rng, 0.5), offline};
        }
        case 9:
            // A fade may be as long as the clip, so len + 1 is the smallest length that is
            // refused. The other lengths run from 0 to the last multiple of 240 that fits.
            return ClipFadeSet{c.id, chance(rng, 0.5) ? FadeEdge::In : FadeEdge::Out,
                               chance(rng, 0.1) ? len + 1 : uniform(rng, 0, len / 240) * 240,
                               random_curve(rng)};
        case 10:
        case 11: {
            // Mostly a joint: an audio clip and the one that starts where it ends.
            std::vector<std::pair<std::string, std::string>> joints;
            // Tries ordered pairs, so a joint is stored as the clip that ends, then the clip that
            // starts there. The id comparison is needed for a clip of length 0, whose end equals
            // its own start and which would otherwise pair with itself.
            for (const ClipRef& x : audio)
                for (const ClipRef& y : audio)
                    if (x.track == y.track &&
                        x.clip->start_ticks + x.clip->length_ticks == y.clip->start_ticks &&
                        x.id != y.id)
                        joints.emplace_back(x.id, y.id);
            // The fallback pair is unfiltered: the second clip may be a note clip, sit on another
            // track or be the same clip. These draws feed the refusals of clip.crossfade.set.
            std::string a = c.id, b = pick(clips, rng).id;
            if (!joints.empty() && chance(rng, 0.8)) {
                std::tie(a, b) = pick(joints, rng);
                // Swapping a real joint gives the pair in the wrong order, which is refused as not
                // adjacent rather than quietly turned around.
                if (chance(rng, 0.1)) std::swap(a, b);
            }
            std::optional<FadeCurve> shape;
            if (chance(rng, 0.5)) shape = random_curve(rng);
            // Length 0 asks for the crossfade to be removed, whether or not the pair has one. The
            // other lengths are 120, 240, 360 or 480 ticks.
            return ClipCrossfadeSet{a, b, chance(rng, 0.2) ? 0 : uniform(rng, 1, 4) * 120, shape};
        }
        case 12:
            // Mode and ratio are drawn independently on purpose: conform accepts a draw that ratio
            // mode refuses, such as 0 or no ratio, and leaves the stored ratio as it was.
            return ClipWarpSet{c.id, chance(rng, 0.3) ? WarpMode::Conform : WarpMode::Ratio,
                               random_ratio(rng)};
        case 13:
            return ClipPhaseAnchorSet{c.id, uniform(rng, 0, 3) * 120};
        default:
            // Renaming a clip to its own id takes it back to the default name, a state that
            // splits, duplicates and restores treat differently from a real label.
            return ClipRename{c.id, chance(rng, 0.3) ? c.id : pooled_id(rng, "label", 3)};
    }
}
// Exists for its constructor, which runs during static initialization and enters the generator in
// the registry before the tests start. The sequence test can then use it without naming this
// function.
const CmdGenRegistration reg_clip_edits("clip_edits", &random_clip_edit_cmd);

// base_project with source s1 of 96000 frames (3840 ticks at 120 bpm); on t1
// audio clips a1 [0, 1920) and a2 [1920, 3840) reading s1 from offsets 0 and
// 1920; on t2 note clip m1 [0, 3840) with notes n1 at 0, n2 at 480, n3 at 960;
// t3 empty.
Project edits_project() {
    Project p = base_project();
    // At 120 bpm and 48 kHz one tick is 25 frames, so 96000 frames are 3840 ticks. The frame
    // numbers expected in the tests below follow from this factor.
    p.sources.push_back(Source{"s1", "audio/s1.wav", 96000});
    put_clip(p, "t1", Clip::new_catalog("a1", "s1", 0, 1920, 0));
    // Ends exactly where the source ends: offset 1920 plus length 1920 is 3840 ticks. One more
    // tick would read up to frame 3841 * 25 = 96025, the number in the refusal for trimming past
    // the source.
    put_clip(p, "t1", Clip::new_catalog("a2", "s1", 1920, 1920, 1920));
    Clip m1 = Clip::new_midi("m1", 0, 3840);
    // Note starts count from the clip's start, not from tick 0 of the timeline. n1 is given no
    // velocity here, and the restore test expects it back as 100.
    m1.notes = {make_note("n1", 0, 480, 60), make_note("n2", 480, 480, 64, u64(90)),
                make_note("n3", 960, 240, 67, u64(80))};
    put_clip(p, "t2", std::move(m1));
    return p;
}

// Brings the derived fields of every clip in line after a fixture edits the
// records directly, as the reader of a stored project does.
void settle(Project& p) {
    // gain is the stored number with its shape and gain_db a float computed from it, so a test
    // that writes gain directly must refresh the copy.
    for (Track& t : p.tracks)
        for (Clip& c : t.clips)
            c.gain_db = static_cast<float>(c.gain.as_f64());
    p.rematerialize_all();
}

// The assertion returns from this helper before error() is read on an accepted result, but it does
// not stop the calling test, so a table goes on with its next case. Kind and payload are compared
// separately, so a failure shows which of the two differs.
void expect_error(const ApplyResult& r, const CommandError& want) {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind_name(), want.kind_name());
    EXPECT_EQ(r.error().payload(), want.payload());
}

// The id must name an existing clip. The reference points into a track's clip list, so take a new
// one after a command that may add, move or remove clips.
Clip& clip_of(Project& p, std::string_view id) {
    Clip* c = p.clip(id);
    EXPECT_NE(c, nullptr) << id;
    return *c;
}

// Many cases break two rules at once, and the expected error tells which check comes first. Moving
// zz to t9 has neither a clip nor a track, and the clip is reported. Since refusals go through
// check_apply, a command that changed something before refusing would fail as well.
TEST(ApplyClipEdits, RefusalsInOrder) {
    struct Case {
        const char* what;
        std::function<void(Project&)> prepare;
        Cmd cmd;
        CommandError error;
    };
    auto none = [](Project&) {};
    // Spans are half-open, so touching clips do not overlap: a1 moved to 3000 covers [3000, 4920)
    // and hits m1, which ends at 3840. Several cases sit one step past a limit that is itself
    // accepted. With a fade of 960, trimming 1920 by 961 leaves 959, one tick too few; the
    // largest-tick case adds 10 to a length that has room for 5 more.
    const std::vector<Case> cases{
        {"move unknown clip before unknown track",
         none,
         ClipMove{"zz", "t9", 0},
         {K::UnknownClip, "zz"}},
        {"move to unknown track", none, ClipMove{"a1", "t9", 0}, {K::UnknownTrack, "t9"}},
        {"move onto another clip",
         none,
         ClipMove{"a1", "t2", 3000},
         {K::Overlap, "[3000, 4920) overlaps clip m1 [0, 3840)"}},
        {"move onto a neighbour",
         none,
         ClipMove{"a1", "t1", 1000},
         {K::Overlap, "[1000, 2920) overlaps clip a2 [1920, 3840)"}},
        {"trim unknown clip", none, ClipTrim{"zz", TrimEdgeWire::End, 0}, {K::UnknownClip, "zz"}},
        {"trim by zero before the edge",
         none,
         ClipTrim{"m1", TrimEdgeWire::Start, 0},
         {K::InvalidParams, "deltaTicks must be nonzero"}},
        {"trim whose negation overflows",
         none,
         ClipTrim{"a1", TrimEdgeWire::End, kI64Min},
         {K::OutOfRange,
          "clip.trim: deltaTicks -9223372036854775808 has no negation in signed 64 bits, so the "
          "trim could not be undone"}},
        {"end trim by minus the length",
         none,
         ClipTrim{"a1", TrimEdgeWire::End, -1920},
         {K::OutOfRange, "trim leaves no clip length"}},
        {"end trim past the largest tick",
         [](Project& p) { clip_of(p, "a2").length_ticks = kU64Max - 5; },
         ClipTrim{"a2", TrimEdgeWire::End, 10},
         {K::OutOfRange, "trim leaves no clip length"}},
        {"start trim of a note clip",
         none,
         ClipTrim{"m1", TrimEdgeWire::Start, 10},
         {K::InvalidParams,
          "clip.trim: clip m1 is note-backed; E1 supports the end edge only (a start-edge trim "
          "would move note "
          "positions relative to the clip)"}},
        {"start trim before tick 0",
         none,
         ClipTrim{"a1", TrimEdgeWire::Start, -10},
         {K::OutOfRange, "trim pushes clip start before tick 0"}},
        {"start trim before source content",
         [](Project& p) { clip_of(p, "a2").source_offset_ticks = 5; },
         ClipTrim{"a2", TrimEdgeWire::Start, -10},
         {K::OutOfRange, "start trim extends before source content"}},
        {"start trim by the whole length",
         none,
         ClipTrim{"a1", TrimEdgeWire::Start, 1920},
         {K::OutOfRange, "trim leaves no clip length"}},
        {"trim below a fade",
         [](Project& p) { clip_of(p, "a1").fade_in.length_ticks = 960; },
         ClipTrim{"a1", TrimEdgeWire::End, -961},
         {K::OutOfRange, "trim would leave a fade longer than the clip; shrink fades first"}},
        {"trim into a neighbour",
         none,
         ClipTrim{"a1", TrimEdgeWire::End, 1},
         {K::Overlap, "[0, 1921) overlaps clip a2 [1920, 3840)"}},
        {"trim past the source",
         none,
         ClipTrim{"a2", TrimEdgeWire::End, 1},
         {K::OutOfRange, "clip reads past source end (96025 > 96000 frames of s1)"}},
        {"split with an id in use", none, ClipSplit{"zz", 0, "a2"}, {K::DuplicateId, "a2"}},
        {"split unknown clip", none, ClipSplit{"zz", 0, "s1"}, {K::UnknownClip, "zz"}},
        {"split at the start",
         none,
         ClipSplit{"a2", 1920, "s1"},
         {K::OutOfRange, "split point 1920 must be strictly inside (1920, 3840)"}},
        {"split at the end",
         none,
         ClipSplit{"a2", 3840, "s1"},
         {K::OutOfRange, "split point 3840 must be strictly inside (1920, 3840)"}},
        {"split through a fade-in",
         [](Project& p) {
             // Both fades are too long for their pieces: 961 against a left piece of 960, and 1920
             // against a right piece of 960. The fade-in is the one reported.
             clip_of(p, "a1").fade_in.length_ticks = 961;
             clip_of(p, "a1").fade_out.length_ticks = 1920;
         },
         ClipSplit{"a1", 960, "s1"},
         {K::OutOfRange, "fade-in longer than the left piece; shrink it first"}},
        {"split through a fade-out",
         [](Project& p) { clip_of(p, "a1").fade_out.length_ticks = 961; },
         ClipSplit{"a1", 960, "s1"},
         {K::OutOfRange, "fade-out longer than the right piece; shrink it first"}},
        {"duplicate with an id in use", none, ClipDuplicate{"zz", "m1", 0}, {K::DuplicateId, "m1"}},
        {"duplicate unknown clip", none, ClipDuplicate{"zz", "d1", 0}, {K::UnknownClip, "zz"}},
        {"duplicate onto the source",
         none,
         ClipDuplicate{"a1", "d1", 1919},
         {K::Overlap, "[1919, 3839) overlaps clip a1 [0, 1920)"}},
        {"remove unknown clip", none, ClipRemove{"zz"}, {K::UnknownClip, "zz"}},
        {"remove a promoted clip",
         [](Project& p) {
             // The clip gets a promoted take and an unknown key, each enough to refuse the
             // removal. The take must be reported first, because discarding it is something the
             // user can do.
             TakeRecord take;
             take.take_id = "k1";
             take.status = TakeStatus::Promoted;
             take.promoted_into = "a1";
             p.takes.push_back(take);
             clip_of(p, "a1").extra["x"] = 1;
         },
         ClipRemove{"a1"},
         {K::TakeState, "clip a1 carries promoted take k1; take.discard it first"}},
        {"remove a clip with unknown keys before its notes",
         [](Project& p) {
             // The clip and its first note both carry an unknown key. The message has to name the
             // clip, which shows that the clip is checked before its notes.
             clip_of(p, "m1").extra["x"] = 1;
             clip_of(p, "m1").notes[0].extra["y"] = 2;
         },
         ClipRemove{"m1"},
         {K::InvalidParams,
          "clip.remove: clip m1 carries 1 unknown field(s) that no catalog command in this build "
          "can restore, so "
          "removing it would not be undoable"}},
        {"remove a clip whose note has unknown keys",
         [](Project& p) {
             // Two keys on the second note, so the message must find the right note and count its
             // keys rather than report a fixed 1.
             clip_of(p, "m1").notes[1].extra["y"] = 2;
             clip_of(p, "m1").notes[1].extra["z"] = 3;
         },
         ClipRemove{"m1"},
         {K::InvalidParams,
          "clip.remove: note n2 carries 2 unknown field(s) that no catalog command in this build "
          "can restore, so "
          "removing it would not be undoable"}},
        {"gain above the range before the clip",
         none,
         ClipSetGain{"zz", f64(12.5)},
         {K::OutOfRange, "clip.setGain: gainDb 12.5 outside [-60, 12]"}},
        {"gain below the range",
         none,
         ClipSetGain{"a1", i64(-61)},
         {K::OutOfRange, "clip.setGain: gainDb -61 outside [-60, 12]"}},
        {"gain of unknown clip", none, ClipSetGain{"zz", u64(0)}, {K::UnknownClip, "zz"}},
        {"mute unknown clip", none, ClipMute{"zz", true, std::nullopt}, {K::UnknownClip, "zz"}},
        {"anchor of unknown clip", none, ClipPhaseAnchorSet{"zz", 1}, {K::UnknownClip, "zz"}},
        {"rename unknown clip", none, ClipRename{"zz", "x"}, {K::UnknownClip, "zz"}},
        {"fade on a note clip",
         none,
         ClipFadeSet{"m1", FadeEdge::In, 0, FadeCurve::Linear},
         {K::InvalidParams, "clip.fade.set: clip m1 is note-backed; this operation is audio-only"}},
        {"fade longer than the clip",
         none,
         ClipFadeSet{"a1", FadeEdge::Out, 1921, FadeCurve::Linear},
         {K::OutOfRange, "fade of 1921 ticks exceeds clip length 1920"}},
        {"warp of a note clip",
         none,
         ClipWarpSet{"m1", WarpMode::Ratio, std::nullopt},
         {K::InvalidParams, "clip.warp.set: clip m1 is note-backed; this operation is audio-only"}},
        {"ratio mode without ratio",
         none,
         ClipWarpSet{"a1", WarpMode::Ratio, std::nullopt},
         {K::InvalidParams, "mode 'ratio' requires stretchRatio"}},
        {"ratio 0",
         none,
         ClipWarpSet{"a1", WarpMode::Ratio, u64(0)},
         {K::OutOfRange, "stretchRatio must be > 0, got 0"}},
        {"ratio -0.5",
         none,
         ClipWarpSet{"a1", WarpMode::Ratio, f64(-0.5)},
         {K::OutOfRange, "stretchRatio must be > 0, got -0.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new project for each case keeps one preparation from leaking into the next. The order
        // is fixed: prepare writes records directly, settle refreshes what is derived from them,
        // and only then does the command see the project.
        Project p = edits_project();
        c.prepare(p);
        settle(p);
        expect_error(check_apply(p, c.cmd), c.error);
    }
}

TEST(ApplyClipEdits, MoveWithinAndBetweenTracks) {
    Project p = edits_project();
    // Onto a span that overlaps only its own old extent.
    auto r = check_apply(p, ClipMove{"a1", "t1", 0});
    ASSERT_TRUE(r.has_value());
    // The move starts and ends on t1, and the track is reported once, not once as source and once
    // as target.
    EXPECT_EQ(r->changes, std::vector<ChangeScope>{ChangeScope::clips("t1")});

    r = check_apply(p, ClipMove{"a2", "t3", 960});
    ASSERT_TRUE(r.has_value());
    // With two tracks involved, the one the clip leaves comes before the one it arrives on.
    EXPECT_EQ(r->changes,
              (std::vector<ChangeScope>{ChangeScope::clips("t1"), ChangeScope::clips("t3")}));
    // The inverse of a move is a move to the old track and the old start, so both have to be read
    // before the clip is changed.
    EXPECT_EQ(r->inverse, Cmd(ClipMove{"a2", "t1", 1920}));
    ASSERT_EQ(p.tracks[2].clips.size(), 1u);
    EXPECT_EQ(p.tracks[2].clips[0].start_ticks, 960u);
    // 960 ticks * 25 frames = 24000. The move has to refresh the frame fields, not just the ticks.
    EXPECT_EQ(p.tracks[2].clips[0].start_frame, 24000u);
}

TEST(ApplyClipEdits, TrimEdges) {
    Project p = edits_project();
    // Sets up the limit case: cutting 960 from 1920 leaves a clip exactly as long as its fade,
    // which is accepted. The refusal table covers one tick more.
    clip_of(p, "a1").fade_in.length_ticks = 960;
    settle(p);
    // Exactly as long as its fade-in.
    auto r = check_apply(p, ClipTrim{"a1", TrimEdgeWire::End, -960});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->inverse, Cmd(ClipTrim{"a1", TrimEdgeWire::End, 960}));
    EXPECT_EQ(clip_of(p, "a1").len_frames, 24000u);

    r = check_apply(p, ClipTrim{"a2", TrimEdgeWire::Start, 480});
    ASSERT_TRUE(r.has_value());
    const Clip& a2 = clip_of(p, "a2");
    // A start trim moves three fields together so that the remaining audio stays in place on the
    // timeline: start and source offset go up by 480 to 2400, length goes down by 480 to 1440.
    // Changing the start without the offset would shift the sound. In frames the offset is 2400 *
    // 25 = 60000.
    EXPECT_EQ(a2.start_ticks, 2400u);
    EXPECT_EQ(a2.source_offset_ticks, 2400u);
    EXPECT_EQ(a2.length_ticks, 1440u);
    EXPECT_EQ(a2.offset_frames, 60000u);

    // A note clip trims at its end; a stretched clip may run past its source.
    ASSERT_TRUE(check_apply(p, ClipTrim{"m1", TrimEdgeWire::End, 480}).has_value());
    // A float 1.0 is enough to make the clip count as stretched, which lifts the source-end check
    // for trims. The next trim makes it 1440 + 4800 = 6240 ticks long from offset 2400, far beyond
    // the 3840 ticks of s1, and is still accepted.
    ASSERT_TRUE(check_apply(p, ClipWarpSet{"a2", WarpMode::Ratio, f64(1.0)}).has_value());
    EXPECT_TRUE(check_apply(p, ClipTrim{"a2", TrimEdgeWire::End, 4800}).has_value());
}

// A split table: what each piece holds afterwards; every accepted split is
// undone by check_apply and must give the clip back whole.
TEST(ApplyClipEdits, SplitTable) {
    // What one half of a split must hold. Audio and note clips divide differently: the right audio
    // piece starts further into the source, while the right note piece keeps offset 0 and has its
    // note starts reduced by the left piece's length.
    struct Piece {
        std::string id;
        std::uint64_t start, length, offset;
        std::string name;
        FadeSpec fade_in, fade_out;
        std::vector<std::pair<std::string, std::uint64_t>> notes;  // id, start
    };
    // undo_steps is 2 when the undo just removes the right piece and trims the left one back. It
    // is 3 when the right piece also took a fade-out or notes, which then need a command of their
    // own.
    struct Case {
        const char* what;
        std::function<void(Project&)> prepare;
        ClipSplit cmd;
        Piece left, right;
        std::size_t undo_steps;
    };
    const FadeSpec none{};
    // The two fades differ in both length and curve, so a split that mixed up the edges could not
    // pass by accident.
    const FadeSpec out480{480, FadeCurve::Exponential};
    const FadeSpec in240{240, FadeCurve::Logarithmic};
    auto nothing = [](Project&) {};
    // Notes go by their start alone. Splitting m1 at 100 leaves n1 on the left with its full
    // length of 480, although the piece is 100 ticks long, and moves n2 from 480 to 380 and n3
    // from 960 to 860.
    const std::vector<Case> cases{
        {"audio, one tick inside the start",
         nothing,
         {"a2", 1921, "r"},
         {"a2", 1920, 1, 1920, "a2", none, none, {}},
         {"r", 1921, 1919, 1921, "r", none, none, {}},
         2},
        {"audio, one tick before the end",
         nothing,
         {"a2", 3839, "r"},
         {"a2", 1920, 1919, 1920, "a2", none, none, {}},
         {"r", 3839, 1, 3839, "r", none, none, {}},
         2},
        {"audio with fades and a label",
         [&](Project& p) {
             // The fade-in must stay with the left piece and the fade-out go to the right one,
             // leaving no fade at the cut. The label stays on the left, the right piece is named
             // after its new id, and the mute applies to both.
             Clip& c = clip_of(p, "a1");
             c.fade_in = in240;
             c.fade_out = out480;
             c.name = "Intro";
             c.muted = true;
         },
         {"a1", 960, "r"},
         {"a1", 0, 960, 0, "Intro", in240, none, {}},
         {"r", 960, 960, 960, "r", none, out480, {}},
         3},
        {"note clip at start + 480",
         nothing,
         {"m1", 480, "r"},
         {"m1", 0, 480, 0, "m1", none, none, {{"n1", 0}}},
         {"r", 480, 3360, 0, "r", none, none, {{"n2", 0}, {"n3", 480}}},
         3},
        {"note clip, a note running past the split stays whole",
         nothing,
         {"m1", 100, "r"},
         {"m1", 0, 100, 0, "m1", none, none, {{"n1", 0}}},
         {"r", 100, 3740, 0, "r", none, none, {{"n2", 380}, {"n3", 860}}},
         3},
        {"note clip after every note",
         nothing,
         {"m1", 2000, "r"},
         {"m1", 0, 2000, 0, "m1", none, none, {{"n1", 0}, {"n2", 480}, {"n3", 960}}},
         {"r", 2000, 1840, 0, "r", none, none, {}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p = edits_project();
        c.prepare(p);
        settle(p);
        // A copy, not a reference: the split changes this very clip, and the loop below compares
        // both pieces with the state before it.
        const Clip before = clip_of(p, c.cmd.clip_id);
        auto r = check_apply(p, c.cmd);
        ASSERT_TRUE(r.has_value());
        // No single command undoes a split, so inverse just repeats the command; the undo itself
        // is in undo_sequence.
        EXPECT_EQ(r->inverse, Cmd(c.cmd));
        ASSERT_EQ(r->undo_sequence.size(), c.undo_steps);
        // The right piece has to go first, since growing the left one back while r is still there
        // would be refused as an overlap. For a2 split at 1921 the undo removes r, then trims the
        // end of a2 by +1919.
        EXPECT_EQ(r->undo_sequence[0], Cmd(ClipRemove{"r"}));
        EXPECT_EQ(r->undo_sequence[1], Cmd(ClipTrim{c.cmd.clip_id, TrimEdgeWire::End,
                                                    static_cast<std::int64_t>(c.right.length)}));
        for (const Piece* want : {&c.left, &c.right}) {
            SCOPED_TRACE(want->id);
            const Clip& got = clip_of(p, want->id);
            EXPECT_EQ(got.start_ticks, want->start);
            EXPECT_EQ(got.length_ticks, want->length);
            EXPECT_EQ(got.source_offset_ticks, want->offset);
            EXPECT_EQ(got.name, want->name);
            EXPECT_EQ(got.fade_in, want->fade_in);
            EXPECT_EQ(got.fade_out, want->fade_out);
            EXPECT_EQ(got.muted, before.muted);
            EXPECT_EQ(got.kind, before.kind);
            // Collected in list order and compared as a list, so a split that kept the right notes
            // but reordered them would fail.
            std::vector<std::pair<std::string, std::uint64_t>> notes;
            for (const Note& n : got.notes)
                notes.emplace_back(n.id, n.startTicks);
            EXPECT_EQ(notes, want->notes);
            // Recomputes the frame fields on a copy from the ticks, tempo and sample rate. If the
            // split had set the ticks and left old frame values behind, the copy would differ from
            // the stored clip.
            Clip fresh = got;
            fresh.rematerialize(p.tempo, p.sample_rate);
            EXPECT_EQ(fresh, got) << "frame fields are stale";
        }
    }
}

TEST(ApplyClipEdits, SplitUndoGivesBackFadeOutAndNotes) {
    Project p = edits_project();
    clip_of(p, "a1").fade_out = FadeSpec{480, FadeCurve::Exponential};
    settle(p);
    auto r = check_apply(p, ClipSplit{"a1", 960, "r"});
    ASSERT_TRUE(r.has_value());
    // The fade-out returns after the trim because a fade may not be longer than its clip: one that
    // fits the whole clip might not fit the shortened left piece.
    EXPECT_EQ(r->undo_sequence[2],
              Cmd(ClipFadeSet{"a1", FadeEdge::Out, 480, FadeCurve::Exponential}));

    r = check_apply(p, ClipSplit{"m1", 480, "q"});
    ASSERT_TRUE(r.has_value());
    // The notes are restored at their positions in m1, 480 and 960, not at the 0 and 480 they have
    // in the right piece. One note.add carries both, and the velocities keep their number shape.
    EXPECT_EQ(
        r->undo_sequence[2],
        Cmd(NoteAdd{
            "m1", {NoteSpec{"n2", 480, 480, 64, u64(90)}, NoteSpec{"n3", 960, 240, 67, u64(80)}}}));
}

// A name equal to the clip's id counts as no label. A copy therefore keeps Intro, but a copy of
// the unlabelled m1 is named d2 rather than m1. A split does not pass on even a real label.
TEST(ApplyClipEdits, DuplicateKeepsALabelButNotItsDefault) {
    Project p = edits_project();
    clip_of(p, "a1").name = "Intro";
    // Unknown keys stay with the original. If the copy had them, clip.remove would refuse it, and
    // removing the copy is how a duplicate is undone.
    clip_of(p, "a1").extra["x"] = 1;
    ASSERT_TRUE(check_apply(p, ClipDuplicate{"a1", "d1", 7680}).has_value());
    EXPECT_EQ(clip_of(p, "d1").name, "Intro");
    EXPECT_TRUE(clip_of(p, "d1").extra.empty());
    // m1 ends at 3840, so the copy starts exactly where the span is free again.
    ASSERT_TRUE(check_apply(p, ClipDuplicate{"m1", "d2", 3840}).has_value());
    EXPECT_EQ(clip_of(p, "d2").name, "d2");
    EXPECT_EQ(clip_of(p, "d2").notes.size(), 3u);
    ASSERT_TRUE(check_apply(p, ClipSplit{"a1", 960, "d3"}).has_value());
    EXPECT_EQ(clip_of(p, "d3").name, "d3");
}

// The restore sequence: which command puts back which setting, in order.
TEST(ApplyClipEdits, RemoveRestoreOrder) {
    // undo is compared as a whole, so an additional step, a missing step or a changed order fails
    // the case.
    struct Case {
        const char* what;
        std::string clip;
        std::function<void(Clip&)> prepare;
        std::vector<Cmd> undo;
    };
    const std::string s1 = "s1";
    // The placing command comes first, because the others address the clip by its id. After it
    // comes a step for each setting that differs from what a newly placed clip has; a plain clip
    // needs no more than the placement.
    const std::vector<Case> cases{
        {"plain audio clip", "a1", [](Clip&) {}, {ClipPlace{"a1", "t1", s1, 0, 1920, 0}}},
        {"every audio setting",
         "a2",
         [](Clip& c) {
             c.name = "Outro";
             c.gain = f64(-3.5);
             c.muted = true;
             c.fade_in = {240, FadeCurve::Linear};
             // Length 0 with a curve other than Linear still differs from the default, so the
             // restore includes a step for a fade that has no audible length.
             c.fade_out = {0, FadeCurve::Logarithmic};
             c.warp.stretch_ratio = u64(2);
             c.phase_anchor_ticks = 120;
         },
         {ClipPlace{"a2", "t1", s1, 1920, 1920, 1920}, ClipRename{"a2", "Outro"},
          ClipSetGain{"a2", f64(-3.5)}, ClipMute{"a2", true, std::nullopt},
          ClipFadeSet{"a2", FadeEdge::In, 240, FadeCurve::Linear},
          ClipFadeSet{"a2", FadeEdge::Out, 0, FadeCurve::Logarithmic},
          ClipWarpSet{"a2", WarpMode::Ratio, u64(2)}, ClipPhaseAnchorSet{"a2", 120}}},
        {"gain 0.0 is not the default, ratio 1.0 is warped",
         "a1",
         [](Clip& c) {
             // Equal in value to the default gain but not in shape: a project written with 0.0
             // differs from one written with 0, and the undo must give back the same text. The
             // same goes for the ratio of 1.0 in this case.
             c.gain = f64(0.0);
             c.warp.stretch_ratio = f64(1.0);
         },
         {ClipPlace{"a1", "t1", s1, 0, 1920, 0}, ClipSetGain{"a1", f64(0.0)},
          ClipWarpSet{"a1", WarpMode::Ratio, f64(1.0)}}},
        {"conform keeps its ratio",
         "a1",
         [](Clip& c) {
             // Takes two steps, in this order. Conform ignores a ratio given to it and keeps the
             // stored one, so ratio mode has to store 1.5 before the mode is switched.
             c.warp = {WarpMode::Conform, f64(1.5)};
         },
         {ClipPlace{"a1", "t1", s1, 0, 1920, 0}, ClipWarpSet{"a1", WarpMode::Ratio, f64(1.5)},
          ClipWarpSet{"a1", WarpMode::Conform, std::nullopt}}},
        {"conform at ratio 1",
         "a1",
         [](Clip& c) { c.warp.mode = WarpMode::Conform; },
         {ClipPlace{"a1", "t1", s1, 0, 1920, 0},
          ClipWarpSet{"a1", WarpMode::Conform, std::nullopt}}},
        {"offline rides on clip.mute",
         "a1",
         [](Clip& c) { c.offline = true; },
         {ClipPlace{"a1", "t1", s1, 0, 1920, 0}, ClipMute{"a1", false, true}}},
        {"relabelled note clip with notes",
         "m1",
         [](Clip& c) { c.name = "Riff"; },
         {ClipPlaceMidi{"m1", "t2", 0, 3840},
          NoteAdd{"m1",
                  {NoteSpec{"n1", 0, 480, 60, u64(100)}, NoteSpec{"n2", 480, 480, 64, u64(90)},
                   NoteSpec{"n3", 960, 240, 67, u64(80)}}},
          ClipRename{"m1", "Riff"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p = edits_project();
        c.prepare(clip_of(p, c.clip));
        settle(p);
        // Copied before the removal, which destroys the record that the expected inverse is built
        // from.
        const Clip removed = clip_of(p, c.clip);
        auto r = check_apply(p, ClipRemove{c.clip});
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->undo_sequence, c.undo);
        const Track& track = *p.track(removed.kind == ClipKind::Midi ? "t2" : "t1");
        // The inverse is a ClipPlace even for the note clip, whose sequence starts with
        // ClipPlaceMidi instead. Undoing a removal therefore relies on undo_sequence, not on
        // inverse.
        EXPECT_EQ(r->inverse,
                  Cmd(ClipPlace{removed.id, track.id, removed.source_id, removed.start_ticks,
                                removed.length_ticks, removed.source_offset_ticks}));
        EXPECT_EQ(p.clip(c.clip), nullptr);
    }
}

TEST(ApplyClipEdits, OfflineClipComesBackOffline) {
    Project p = edits_project();
    clip_of(p, "a1").offline = true;
    settle(p);
    // A copy of the whole project, so the comparison after the undo also covers fields that a look
    // at the one clip would miss.
    const Project before = p;
    auto r = check_apply(p, ClipRemove{"a1"});
    ASSERT_TRUE(r.has_value());
    // check_apply tries the undo on a copy. Here the steps run on the project itself, which also
    // puts a1 back for the second half of the test.
    for (const Cmd& step : r->undo_sequence)
        ASSERT_TRUE(p.apply_cmd(step).has_value());
    EXPECT_TRUE(clip_of(p, "a1").offline);
    EXPECT_TRUE(p == before);

    // clip.mute leaves the flag alone unless it is given.
    r = check_apply(p, ClipMute{"a1", true, std::nullopt});
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(clip_of(p, "a1").offline);
    // A flag that the command did not give is left out of the inverse too, so undoing a mute
    // cannot change the offline state.
    EXPECT_EQ(r->inverse, Cmd(ClipMute{"a1", false, std::nullopt}));
    r = check_apply(p, ClipMute{"a1", true, false});
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(clip_of(p, "a1").offline);
    // Once the flag is given, the inverse records both old values: a1 was already muted by the
    // step before and was still offline.
    EXPECT_EQ(r->inverse, Cmd(ClipMute{"a1", true, true}));
}

// Commands whose undo would be refused part way are refused before they
// change anything.
TEST(ApplyClipEdits, RefusedWhenTheUndoWouldBeRefused) {
    struct Case {
        const char* what;
        std::function<void(Project&)> prepare;
        Cmd cmd;
        CommandError error;
    };
    // Builds a clip that a stretch allows but clip.place would not take back. The check ignores
    // the ratio: offset 1920 plus length 3840 is 5760 ticks, or 144000 frames, against the 96000
    // of s1.
    auto stretch_past_source = [](Project& p) {
        Clip& c = clip_of(p, "a2");
        c.warp.stretch_ratio = u64(2);
        c.length_ticks = 3840;
        c.rematerialize(p.tempo, p.sample_rate);
    };
    // Splits and duplicates are undone by removing the new clip, so they inherit the refusals of
    // clip.remove, and the message wraps the inner reason in the outer command. What counts is the
    // part that moves: splitting m1 at 240 sends n2 with its velocity of 90.5 to r, and that piece
    // is the one that could not be removed and put back.
    const std::vector<Case> cases{
        {"note clip split taking notes with unknown keys",
         [](Project& p) { clip_of(p, "m1").notes[2].extra["y"] = 1; },
         ClipSplit{"m1", 480, "r"},
         {K::InvalidParams,
          "clip.split: note n3 carries 1 unknown field(s) that no catalog command in this build "
          "can restore, so "
          "removing it would not be undoable"}},
        {"split of a stored clip already past its source end",
         [](Project& p) {
             // Without a stretch, only a stored project can hold such a clip. The right piece
             // starts at 4800 with offset 4800 and length 960, so it ends at 5760 ticks, again
             // 144000 frames.
             clip_of(p, "a2").length_ticks = 3840;
             clip_of(p, "a2").rematerialize(p.tempo, p.sample_rate);
         },
         ClipSplit{"a2", 4800, "r"},
         {K::InvalidParams,
          "clip.split: its undo removes clip r with clip.remove, which would be refused "
          "(clip.remove: clip r reads "
          "past source end (144000 > 96000 frames of s1), which clip.place would refuse when "
          "putting it back, so "
          "removing it would not be undoable), so clip.split would not be undoable"}},
        {"remove of a stretched clip longer than its source",
         stretch_past_source,
         ClipRemove{"a2"},
         {K::InvalidParams,
          "clip.remove: clip a2 reads past source end (144000 > 96000 frames of s1), which "
          "clip.place would refuse "
          "when putting it back, so removing it would not be undoable"}},
        {"split of a stretched clip longer than its source",
         stretch_past_source,
         ClipSplit{"a2", 2880, "r"},
         {K::InvalidParams,
          "clip.split: its undo removes clip r with clip.remove, which would be refused "
          "(clip.remove: "
          "clip r reads past source end (144000 > 96000 frames of s1), which clip.place would "
          "refuse when putting it "
          "back, so removing it would not be undoable), so clip.split would not be undoable"}},
        {"duplicate of a stretched clip longer than its source",
         stretch_past_source,
         ClipDuplicate{"a2", "d", 9600},
         {K::InvalidParams,
          "clip.duplicate: its undo removes clip d with clip.remove, which would be refused ("
          "clip.remove: clip d reads past source end (144000 > 96000 frames of s1), which "
          "clip.place would refuse when "
          "putting it back, so removing it would not be undoable), so clip.duplicate would not be "
          "undoable"}},
        {"split whose right piece is longer than one trim can give back",
         [](Project& p) {
             Clip& c = clip_of(p, "m1");
             // Splitting at 1 leaves 18446744073709551613 ticks on the right. The undo would need
             // them as one trim delta, which is signed and ends at 9223372036854775807.
             c.length_ticks = kU64Max - 1;
         },
         ClipSplit{"m1", 1, "r"},
         {K::OutOfRange,
          "clip.split: the right piece would be 18446744073709551613 ticks long, more than one "
          "clip.trim can give back "
          "(at most 9223372036854775807), so the split would not be undoable"}},
        {"split whose new id a promoted take already names",
         [](Project& p) {
             // The take names r before that clip exists. The split would create it, and its undo
             // could then not remove it, so the future id has to be checked against the takes.
             // Setting promoted_into is enough for this; the status stays at its default.
             TakeRecord take;
             take.take_id = "k1";
             take.promoted_into = "r";
             p.takes.push_back(take);
         },
         ClipSplit{"a1", 960, "r"},
         {K::InvalidParams,
          "clip.split: its undo removes clip r with clip.remove, which would be refused (clip r "
          "carries "
          "promoted take k1; take.discard it first), so clip.split would not be undoable"}},
        {"split of a note clip taking a note note.add refuses",
         [](Project& p) { clip_of(p, "m1").notes[1].velocity = f64(90.5); },
         ClipSplit{"m1", 240, "r"},
         {K::InvalidParams,
          "clip.split: its undo removes clip r with clip.remove, which would be refused "
          "(clip.remove: "
          "clip r holds note n2 with float-shaped velocity 90.5, which note.add would refuse when "
          "putting it back, so "
          "removing it would not be undoable), so clip.split would not be undoable"}},
        {"split of a note clip whose stored ids repeat across the split",
         [](Project& p) { clip_of(p, "m1").notes[2].id = "n1"; },
         ClipSplit{"m1", 480, "r"},
         {K::InvalidParams,
          "clip.split: clip m1 holds two notes with id n1, which note.add would refuse to give "
          "back, so the split "
          "would not be undoable"}},
        {"remove of a clip whose gain clip.setGain refuses",
         [](Project& p) { clip_of(p, "a1").gain = u64(20); },
         ClipRemove{"a1"},
         {K::InvalidParams,
          "clip.remove: clip a1 stores gainDb 20, outside [-60, 12], which clip.setGain would "
          "refuse when putting it "
          "back, so removing it would not be undoable"}},
        {"remove of a zero-length clip",
         [](Project& p) { clip_of(p, "a1").length_ticks = 0; },
         ClipRemove{"a1"},
         {K::InvalidParams,
          "clip.remove: clip a1 has length 0, which clip.place would refuse when putting it back, "
          "so removing it "
          "would not be undoable"}},
        {"remove of a note clip with a fade",
         [](Project& p) { clip_of(p, "m1").fade_in.length_ticks = 10; },
         ClipRemove{"m1"},
         {K::InvalidParams,
          "clip.remove: clip m1 is note-backed but has a fade-in, which clip.fade.set would refuse "
          "when putting it "
          "back, so removing it would not be undoable"}},
        {"remove of a note clip that holds a promoted asset",
         [](Project& p) { clip_of(p, "m1").source_id = "h1"; },
         ClipRemove{"m1"},
         {K::InvalidParams,
          "clip.remove: clip m1 is note-backed but holds asset 'h1' at offset 0 (left by a take "
          "promotion), which clip.placeMidi cannot put back, so removing it would not be undoable; "
          "discard that take first (take.discard)"}},
        {"split of a note clip that holds a promoted asset",
         [](Project& p) { clip_of(p, "m1").source_id = "h1"; },
         ClipSplit{"m1", 480, "r"},
         {K::InvalidParams,
          "clip.split: its undo removes clip r with clip.remove, which would be refused "
          "(clip.remove: clip r is note-backed but holds asset 'h1' at offset 0 (left by a take "
          "promotion), which clip.placeMidi cannot put back, so removing it would not be undoable; "
          "discard that take first (take.discard)), so clip.split would not be undoable"}},
        {"duplicate of a note clip whose note has unknown keys",
         [](Project& p) { clip_of(p, "m1").notes[0].extra["y"] = 1; },
         ClipDuplicate{"m1", "d", 3840},
         {K::InvalidParams,
          "clip.duplicate: its undo removes clip d with clip.remove, which would be refused "
          "(clip.remove: note n1 carries 1 unknown field(s) that no catalog command in this build "
          "can restore, so removing it would not be undoable), so clip.duplicate would not be "
          "undoable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p = edits_project();
        c.prepare(p);
        // Also needed for the cases that have already called rematerialize themselves, since it
        // brings gain_db in line with a gain written directly.
        settle(p);
        expect_error(check_apply(p, c.cmd), c.error);
    }
}

TEST(ApplyClipEdits, StretchedClipWithinItsSourceIsRemovableAndSplittable) {
    Project p = edits_project();
    ASSERT_TRUE(check_apply(p, ClipWarpSet{"a2", WarpMode::Ratio, u64(2)}).has_value());
    ASSERT_TRUE(check_apply(p, ClipSplit{"a2", 2880, "r"}).has_value());
    EXPECT_TRUE(check_apply(p, ClipRemove{"r"}).has_value());
}

TEST(ApplyClipEdits, GainFadeWarpAnchorAndRename) {
    Project p = edits_project();
    // Both limits, 12 and -60, are accepted, and gain works on a note clip, unlike fades and warp.
    // The number is stored with the shape it was given in, while gain_db follows as a float.
    for (Num gain : {u64(12), i64(-60), f64(-6.5)}) {
        auto r = check_apply(p, ClipSetGain{"m1", gain});
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(clip_of(p, "m1").gain, gain);
        EXPECT_EQ(clip_of(p, "m1").gain_db, static_cast<float>(gain.as_f64()));
    }
    // A fade over the full length is the longest one accepted: 1920 * 25 = 48000 frames.
    auto r = check_apply(p, ClipFadeSet{"a1", FadeEdge::Out, 1920, FadeCurve::Linear});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(clip_of(p, "a1").fade_out_frames, 48000u);
    EXPECT_EQ(clip_of(p, "a1").fade_shape, FadeShape::Linear);
    // The clip already has a fade-out of 1920. Each fade is measured against the clip's length by
    // itself, so the two may overlap completely.
    r = check_apply(p, ClipFadeSet{"a1", FadeEdge::In, 1920, FadeCurve::Exponential});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->inverse, Cmd(ClipFadeSet{"a1", FadeEdge::In, 0, FadeCurve::Linear}));

    // Conform with a ratio of -1: accepted, the ratio stays.
    r = check_apply(p, ClipWarpSet{"a1", WarpMode::Conform, i64(-1)});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(clip_of(p, "a1").warp, (Warp{WarpMode::Conform, u64(1)}));
    // One step is enough here, because the command changed the mode and left the ratio at 1.
    EXPECT_EQ(r->undo_sequence, (std::vector<Cmd>{ClipWarpSet{"a1", WarpMode::Ratio, u64(1)}}));

    ASSERT_TRUE(check_apply(p, ClipPhaseAnchorSet{"m1", 240}).has_value());
    EXPECT_EQ(clip_of(p, "m1").phase_anchor_ticks, 240u);
    r = check_apply(p, ClipRename{"m1", "Riff"});
    ASSERT_TRUE(r.has_value());
    // The clip had no label, so its old name is its id. Renaming changes the label alone, and m1
    // can still be found under its id afterwards.
    EXPECT_EQ(r->inverse, Cmd(ClipRename{"m1", "m1"}));
    EXPECT_NE(p.clip("m1"), nullptr);
}

// Mode conform keeps a ratio that mode ratio replaces: the undo gives it back
// before returning to conform.
TEST(ApplyClipEdits, WarpUndoRestoresTheRatioUnderConform) {
    Project p = edits_project();
    clip_of(p, "a1").warp = {WarpMode::Conform, u64(2)};
    auto r = check_apply(p, ClipWarpSet{"a1", WarpMode::Ratio, u64(3)});
    ASSERT_TRUE(r.has_value());
    // Going back to conform alone would leave the new ratio 3 behind. Ratio mode first stores 2
    // again, and conform without a ratio then keeps it.
    EXPECT_EQ(r->undo_sequence,
              (std::vector<Cmd>{ClipWarpSet{"a1", WarpMode::Ratio, u64(2)},
                                ClipWarpSet{"a1", WarpMode::Conform, std::nullopt}}));
    r = check_apply(p, ClipWarpSet{"a1", WarpMode::Conform, std::nullopt});
    ASSERT_TRUE(r.has_value());
    // Here the ratio was not replaced, so the undo needs a single command that returns to ratio
    // mode with 3.
    EXPECT_EQ(r->undo_sequence, (std::vector<Cmd>{ClipWarpSet{"a1", WarpMode::Ratio, u64(3)}}));
    ASSERT_TRUE(check_apply(p, ClipWarpSet{"a1", WarpMode::Ratio, u64(3)}).has_value());
}

// The crossfade pair is ordered: A is the clip that ends where B starts.
TEST(ApplyClipEdits, CrossfadePairOrder) {
    // For a refused command after stays empty and is not compared; check_apply already makes sure
    // the list is unchanged.
    struct Case {
        const char* what;
        ClipCrossfadeSet cmd;
        std::optional<CommandError> error;
        std::vector<Crossfade> after;
    };
    // The entry the accepted commands replace or remove. Its length and shape differ from the new
    // ones, so the inverse can be told apart from the command.
    const Crossfade existing{"a1", "a2", 100, FadeCurve::Linear};
    // a0 is no clip in the fixture. The entry must survive edits to another pair, and its place in
    // front shows that the list is ordered by the second id when the first is equal.
    const Crossfade other{"a1", "a0", 50, FadeCurve::Exponential};  // sorts first, by B
    const Crossfade reverse{"a2", "a1", 70,
                            FadeCurve::Logarithmic};  // the other order is another pair
    // A pair without a shape gets EqualPower. The limit is the length of the clips: 1920 is
    // accepted, 1921 is not. a1 and m1 are on different tracks as well, but the refusal for the
    // note clip is the one reported.
    const std::vector<Case> cases{
        {"A then B",
         {"a1", "a2", 240, std::nullopt},
         std::nullopt,
         {other, Crossfade{"a1", "a2", 240, FadeCurve::EqualPower}, reverse}},
        {"B before A",
         {"a2", "a1", 240, std::nullopt},
         CommandError(K::NotAdjacent, "a2 must end exactly where a1 starts"),
         {}},
        {"different tracks",
         {"a1", "m1", 240, std::nullopt},
         CommandError(K::InvalidParams,
                      "clip.crossfade.set: clip m1 is note-backed; this operation is audio-only"),
         {}},
        {"unknown A before B",
         {"zz", "m1", 240, std::nullopt},
         CommandError(K::UnknownClip, "zz"),
         {}},
        {"longer than one clip",
         {"a1", "a2", 1921, std::nullopt},
         CommandError(K::OutOfRange, "crossfade longer than one of the clips"),
         {}},
        {"length 0 removes", {"a1", "a2", 0, FadeCurve::Linear}, std::nullopt, {other, reverse}},
        {"shape kept as given",
         {"a1", "a2", 1920, FadeCurve::Logarithmic},
         std::nullopt,
         {other, Crossfade{"a1", "a2", 1920, FadeCurve::Logarithmic}, reverse}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p = edits_project();
        // The list is kept sorted by A, then B, by bytes.
        p.crossfades = {other, existing, reverse};
        auto r = check_apply(p, c.cmd);
        if (c.error) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error(), *c.error);
            continue;
        }
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(p.crossfades, c.after);
        // Shared by the accepted cases, removal included: each starts from the same a1, a2 entry,
        // and undoing means setting that entry again with its old length and shape.
        EXPECT_EQ(r->inverse, Cmd(ClipCrossfadeSet{"a1", "a2", 100, FadeCurve::Linear}));
        EXPECT_EQ(r->changes,
                  (std::vector<ChangeScope>{ChangeScope::crossfades(), ChangeScope::clips("t1")}));
    }
}

TEST(ApplyClipEdits, CrossfadeOnTwoTracksAndWithoutAPrevious) {
    Project p = edits_project();
    // b1 starts at 1920, exactly where a1 ends, so the ticks would allow a crossfade and the
    // different tracks are the sole reason for the refusal.
    put_clip(p, "t3", Clip::new_catalog("b1", "s1", 1920, 960, 0));
    auto r = check_apply(p, ClipCrossfadeSet{"a1", "b1", 10, std::nullopt});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), CommandError(K::NotAdjacent, "a1 and b1 are on different tracks"));

    // Length 0 on a pair without crossfade: nothing changes, still recorded.
    r = check_apply(p, ClipCrossfadeSet{"a1", "a2", 0, FadeCurve::Exponential});
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(p.crossfades.empty());
    EXPECT_TRUE(r->mutated);
    // There was no earlier entry, so the inverse is another removal. It has no shape, because the
    // Exponential given with length 0 was not stored anywhere.
    EXPECT_EQ(r->inverse, Cmd(ClipCrossfadeSet{"a1", "a2", 0, std::nullopt}));

    // Moving or removing a clip leaves its crossfade entries as they were.
    ASSERT_TRUE(check_apply(p, ClipCrossfadeSet{"a1", "a2", 480, std::nullopt}).has_value());
    ASSERT_TRUE(check_apply(p, ClipMove{"a2", "t3", 4800}).has_value());
    ASSERT_TRUE(check_apply(p, ClipRemove{"a1"}).has_value());
    // a2 now sits on t3 and a1 is gone, yet the entry remains. Moves and removals do not clean up
    // crossfades, which is why their undo does not have to restore any.
    EXPECT_EQ(p.crossfades, (std::vector<Crossfade>{{"a1", "a2", 480, FadeCurve::EqualPower}}));
}

}  // namespace
}  // namespace velkor::timeline_core::testing
