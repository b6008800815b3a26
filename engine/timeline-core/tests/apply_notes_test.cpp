// Adding, removing, moving, resizing, duplicating, re-timing and quantizing
// the notes of note clips.

#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "apply/clips.hpp"
#include "apply_check.hpp"
#include "apply_clips_fixture.hpp"

namespace velkor::timeline_core::testing {
namespace {

using K = CommandErrorKind;

// This value has no positive counterpart in 64 bits, since the largest is one short of it. A delta
// of this size cannot be negated, and so cannot be undone by a command of the same kind.
constexpr std::int64_t kI64Lowest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
// One more than kI64Max: a valid unsigned tick that no longer fits the signed range in which the
// quantize grid is worked out.
constexpr std::uint64_t kTwo63 = std::uint64_t{1} << 63;

// ---- random commands -----------------------------------------------------

std::int64_t signed_between(Rng& rng, std::int64_t lo, std::int64_t hi) {
    // Both bounds are included, and lo must not be greater than hi.
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
}

// Mostly ids the clip holds; now and then a repeat, an unknown id or none.
std::vector<std::string> some_note_ids(const Clip* clip, Rng& rng) {
    // A null clip counts as holding nothing, so its ids come from the pool. Otherwise up to five
    // draws are made. A repeat is usually skipped without another draw, so the list can be shorter
    // than n, but it is never empty past the early return: the first draw has nothing to repeat.
    std::vector<std::string> ids;
    if (chance(rng, 0.03)) return ids;
    const std::size_t held = clip ? clip->notes.size() : 0;
    const std::size_t n = uniform(rng, 1, std::max<std::size_t>(1, std::min<std::size_t>(held, 5)));
    for (std::size_t i = 0; i < n; ++i) {
        if (held == 0 || chance(rng, 0.04)) {
            ids.push_back(pooled_id(rng, "n", 40));
            continue;
        }
        std::string id = pick(clip->notes, rng).id;
        if (std::find(ids.begin(), ids.end(), id) != ids.end() && chance(rng, 0.8)) continue;
        ids.push_back(std::move(id));
    }
    return ids;
}

// Builds mostly valid notes with a few deliberate faults: length 0, a pitch of 128 to 255, which
// fits the byte but not the allowed range, and velocities refused for their shape (100.0) or their
// range (128 and -1). Several faults can meet in one note, so the order of the checks is exercised
// as well.
NoteSpec random_spec(Rng& rng) {
    NoteSpec s;
    s.note_id = pooled_id(rng, "n", 40);
    // Most starts fall on a multiple of 120, which makes notes with equal starts common and puts
    // the tie-breaking by pitch and id to work. The remainder are shifted by up to 119 ticks.
    s.start_ticks = uniform(rng, 0, 16) * 120 + (chance(rng, 0.3) ? uniform(rng, 0, 119) : 0);
    s.length_ticks = chance(rng, 0.04) ? 0 : uniform(rng, 1, 16) * 60;
    s.pitch = static_cast<std::uint8_t>(chance(rng, 0.04) ? uniform(rng, 128, 255)
                                                          : uniform(rng, 36, 96));
    switch (uniform(rng, 0, 29)) {
        case 0:
            s.velocity = f64(100.0);
            break;
        case 1:
            s.velocity = u64(128);
            break;
        case 2:
            s.velocity = Num::from_i64(-1);
            break;
        default:
            s.velocity = u64(uniform(rng, 0, 127));
    }
    return s;
}

// Kinds 0 to 2 all add notes and 8 and 9 both set timing, which weights the draw towards those
// commands; the values past 9 quantize. Clips are held by pointer into p, which is fine here
// because p stays unchanged and the command receives copies of the ids.
std::optional<Cmd> random_notes_cmd(const Project& p, Rng& rng) {
    const auto kind = uniform(rng, 0, 11);
    // Mostly note clips, and for the edits mostly clips that hold notes; an
    // audio clip now and then for its refusal.
    std::vector<const Clip*> clips, with_notes;
    for (const Track& t : p.tracks)
        for (const Clip& c : t.clips) {
            if (c.kind == ClipKind::Midi || chance(rng, 0.1)) clips.push_back(&c);
            if (!c.notes.empty()) with_notes.push_back(&c);
        }
    // From kind 3 on the command edits existing notes, so it is mostly aimed at a clip that has
    // some. Without this many edits would hit empty clips and just be refused for unknown notes.
    if (kind >= 3 && !with_notes.empty() && chance(rng, 0.85)) clips = with_notes;
    const Clip* clip = clips.empty() || chance(rng, 0.05) ? nullptr : pick(clips, rng);
    // With no clip to choose from, most draws give up and the caller skips the step. The others go
    // on to name c404, so that the unknown clip is still tried.
    if (!clip && clips.empty() && !chance(rng, 0.2)) return std::nullopt;
    const std::string clip_id = clip ? clip->id : "c404";
    // The rare lowest value checks that a delta without a negation is refused. Ordinary moves
    // reach 2400 ticks either way, enough to push early notes below tick 0.
    auto dt = [&] { return chance(rng, 0.02) ? kI64Lowest : signed_between(rng, -2400, 2400); };
    auto dp = [&] {
        return static_cast<std::int32_t>(chance(rng, 0.05) ? signed_between(rng, -127, 127)
                                                           : signed_between(rng, -12, 12));
    };
    switch (kind) {
        case 0:
        case 1:
        case 2: {
            NoteAdd add{clip_id, {}};
            const std::size_t n = chance(rng, 0.03) ? 0 : uniform(rng, 1, 4);
            for (std::size_t i = 0; i < n; ++i)
                add.notes.push_back(random_spec(rng));
            return add;
        }
        case 3:
            return NoteRemove{clip_id, some_note_ids(clip, rng)};
        case 4:
            // Values in a braced list are evaluated from left to right, so the ids, the tick delta
            // and the pitch delta take their random draws in this order. Plain function arguments
            // would not promise that, and a seed could then give other commands with another
            // compiler.
            return NoteMove{clip_id, some_note_ids(clip, rng), dt(), dp()};
        case 5:
            return NoteResize{clip_id, some_note_ids(clip, rng),
                              chance(rng, 0.5) ? NoteEdge::Leading : NoteEdge::Trailing,
                              chance(rng, 0.02) ? kI64Lowest : signed_between(rng, -600, 600)};
        case 6:
            return NoteVelocitySet{clip_id, some_note_ids(clip, rng), signed_between(rng, -60, 60)};
        case 7: {
            NoteDuplicate dup{clip_id, some_note_ids(clip, rng), {}, dt(), dp()};
            // New ids are paired with source ids by position, so the counts must agree. One time
            // in twenty an extra id is added to provoke that refusal. The new ids may also clash
            // with each other or with notes already in the clip.
            std::size_t n = dup.note_ids.size();
            if (chance(rng, 0.05)) n += 1;
            for (std::size_t i = 0; i < n; ++i)
                dup.new_note_ids.push_back(pooled_id(rng, "n", 40));
            return dup;
        }
        case 8:
        case 9: {
            NoteTimingSet set{clip_id, {}};
            // The ids may contain a repeat or an unknown note, and a length is now and then 0, so
            // refusals for the batch and for single entries both occur.
            for (const std::string& id : some_note_ids(clip, rng))
                set.notes.push_back(NoteTiming{id, uniform(rng, 0, 3840),
                                               chance(rng, 0.04) ? 0 : uniform(rng, 1, 960)});
            return set;
        }
        default: {
            // Grid 0 is refused. Grid 1 puts a line on every tick, so nothing moves, and 7 does
            // not divide the usual positions, which brings out the rounding when the strength is
            // partial.
            const std::uint64_t grids[] = {0, 1, 7, 240, 480, 960, 1440};
            return NoteQuantize{
                clip_id, some_note_ids(clip, rng), grids[uniform(rng, 0, 6)],
                static_cast<std::uint32_t>(chance(rng, 0.05) ? 101 : uniform(rng, 0, 100)),
                chance(rng, 0.5)};
        }
    }
}
// The same registration as for the mixer commands, here under the name "notes". The test below
// calls the generator directly and does not depend on it.
const CmdGenRegistration reg_notes("notes", &random_notes_cmd);

// The shared sequence test starts from empty tracks, where note clips exist
// only once placements have a working undo; this one starts from clips.
TEST(ApplyNotes, RandomNoteCommandsUndoAndRefuseCleanly) {
    // Each seed starts again from clips_project, so a failure can be repeated from the seed and
    // step in the trace without running the other seeds.
    for (std::uint64_t seed : {11u, 12u, 13u, 14u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Rng rng(seed);
        Project project = clips_project();
        std::vector<Cmd> issued;
        std::size_t accepted = 0, refused = 0;
        // The loop ends at the first failure, because later steps would build on a project that is
        // already wrong and bury the first message.
        for (int step = 0; step < 500 && !::testing::Test::HasFailure(); ++step) {
            std::optional<Cmd> cmd = random_notes_cmd(project, rng);
            if (!cmd) continue;
            SCOPED_TRACE("step " + std::to_string(step) + " " + cmd->envelope().dump());
            (check_apply(project, *cmd) ? accepted : refused) += 1;
            // Refused commands are kept too. The replay below then shows that a refusal leaves
            // nothing behind. The move comes last because the trace and the check still need the
            // command.
            issued.push_back(std::move(*cmd));
        }
        // Floors on both counts guard the test itself: a generator that drifted towards refusing
        // or accepting nearly everything would otherwise pass while checking little.
        EXPECT_GT(accepted, 150u);
        EXPECT_GT(refused, 50u);
        std::size_t notes = 0;
        for (const Track& t : project.tracks)
            for (const Clip& c : t.clips)
                notes += c.notes.size();
        // A project drained of notes would make the later edits meaningless, so some must be left
        // at the end.
        EXPECT_GT(notes, 10u);

        // The first project went through check_apply and this one goes through apply_cmd alone.
        // Equal results mean that whatever check_apply does besides applying the command leaves no
        // trace in the project.
        Project replay = clips_project();
        for (const Cmd& cmd : issued)
            (void)replay.apply_cmd(cmd);
        EXPECT_TRUE(replay == project);
    }
}

// ---- refusals ----------------------------------------------------------------

Note& note_of(Project& p, std::string_view clip, std::string_view note) {
    return *p.clip(clip)->note(note);
}

// Each row gives a starting change, a command and the exact error. Rows with two faults fix which
// one is reported: length 0 with pitch 200 reports the length, grid 0 with no ids reports the
// grid, and a missing id given twice reports the missing note and not the repeat.
TEST(ApplyNotes, RefusalsInOrder) {
    const std::string float_text =
        "velocity 100.0 is float-shaped; velocities are integers on the wire (a JSON Schema "
        "`integer` accepts 100.0, "
        "so this is enforced here)";
    // Adding, moving and duplicating share this text, which names neither the command nor the
    // note.
    const std::string pitch128 =
        "pitch 128 outside [0, 127] — the engine refuses the whole batch rather than clamping, "
        "because clamping is not "
        "invertible and would collapse a chord onto the boundary";
    // Shared by adding, resizing from either edge and setting the timing.
    const std::string zero_len = "lengthTicks must be > 0; a zero-length note is never stored";
    // Velocity defaults to 100 so that a row states one only when velocity is its subject.
    auto spec = [](std::string id, std::uint64_t start, std::uint64_t len, std::uint8_t pitch,
                   Num vel = u64(100)) {
        return NoteSpec{std::move(id), start, len, pitch, vel};
    };
    using Setup = std::function<void(Project&)>;
    // An empty setup means the project is used as clips_project makes it. The loop tests for that,
    // because calling an empty std::function throws.
    struct Case {
        const char* what;
        Setup setup;
        Cmd cmd;
        CommandError error;
    };
    // The numbers lean on clip m1 of clips_project, given as start, length, pitch, velocity: n1 is
    // 0, 480, 60, 100; n2 is 480, 480, 64, 90; n3 is 960, 240, 67, 80. Moving n3 by 61 semitones
    // gives 128, one too many. Pulling its leading edge by 240 leaves length 0 and by 241 a
    // negative length, which are two different errors. On a 1920 grid its start 960 and its end
    // 1200 both go to 1920, so no length remains.
    const std::vector<Case> cases{
        {"unknown clip", {}, NoteAdd{"c9", {spec("x", 0, 1, 60)}}, {K::UnknownClip, "c9"}},
        {"audio clip",
         {},
         NoteMove{"a1", {"n1"}, 1, 0},
         {K::InvalidParams,
          "note.move: clip a1 is audio-backed; notes live only on clips created by "
          "clip.placeMidi"}},
        {"add nothing",
         {},
         NoteAdd{"m1", {}},
         {K::InvalidParams, "note.add: notes must not be empty"}},
        {"chord with pitch 128 third",
         {},
         NoteAdd{"m1", {spec("x", 0, 1, 60), spec("y", 0, 1, 64), spec("z", 0, 1, 128)}},
         {K::OutOfRange, pitch128}},
        {"length before pitch",
         {},
         NoteAdd{"m1", {spec("x", 0, 0, 200)}},
         {K::InvalidParams, zero_len}},
        {"velocity 100.0",
         {},
         NoteAdd{"m1", {spec("x", 0, 1, 60, f64(100.0))}},
         {K::InvalidParams, float_text}},
        {"velocity 128",
         {},
         NoteAdd{"m1", {spec("x", 0, 1, 60, u64(128))}},
         {K::OutOfRange, "velocity 128 outside [0, 127]"}},
        {"velocity -1",
         {},
         NoteAdd{"m1", {spec("x", 0, 1, 60, Num::from_i64(-1))}},
         {K::OutOfRange, "velocity -1 outside [0, 127]"}},
        {"id twice in the batch",
         {},
         NoteAdd{"m1", {spec("x", 0, 1, 60), spec("x", 5, 1, 61)}},
         {K::DuplicateId, "x"}},
        {"id held by the clip", {}, NoteAdd{"m1", {spec("n2", 0, 1, 60)}}, {K::DuplicateId, "n2"}},

        {"empty batch", {}, NoteRemove{"m1", {}}, {K::InvalidParams, "noteIds must not be empty"}},
        {"repeat of a held id", {}, NoteRemove{"m1", {"n1", "n1"}}, {K::DuplicateId, "n1"}},
        {"repeat of a missing id", {}, NoteRemove{"m1", {"n9", "n9"}}, {K::UnknownNote, "n9"}},
        {"removed note with an unknown key",
         [](Project& p) { note_of(p, "m1", "n2").extra["tie"] = true; },
         NoteRemove{"m1", {"n1", "n2"}},
         {K::InvalidParams,
          "note.remove: note n2 carries 1 unknown field(s) that no catalog command in this build "
          "can "
          "restore, so removing it would not be undoable"}},

        {"move names the first note in clip order",
         {},
         NoteMove{"m1", {"n3", "n1", "n2"}, -1, 0},
         {K::OutOfRange, "note.move: note n1 would start before tick 0"}},
        {"move past the last tick",
         [](Project& p) { note_of(p, "m1", "n3").startTicks = ~std::uint64_t{0}; },
         NoteMove{"m1", {"n3"}, 1, 0},
         {K::OutOfRange, "note.move: note n3 would start before tick 0"}},
        {"pitch 67 + 61", {}, NoteMove{"m1", {"n3"}, 0, 61}, {K::OutOfRange, pitch128}},

        {"leading by the length",
         {},
         NoteResize{"m1", {"n3"}, NoteEdge::Leading, 240},
         {K::InvalidParams, zero_len}},
        {"leading by one more",
         {},
         NoteResize{"m1", {"n3"}, NoteEdge::Leading, 241},
         {K::OutOfRange, "note.resize: note n3 would have negative length"}},
        {"leading before tick 0",
         {},
         NoteResize{"m1", {"n2", "n1"}, NoteEdge::Leading, -1},
         {K::OutOfRange, "note.resize: note n1 would start before tick 0"}},
        {"trailing by minus the length",
         {},
         NoteResize{"m1", {"n3"}, NoteEdge::Trailing, -240},
         {K::InvalidParams, zero_len}},
        {"trailing below zero",
         {},
         NoteResize{"m1", {"n3"}, NoteEdge::Trailing, -241},
         {K::OutOfRange, "note.resize: note n3 would have negative length"}},

        {"stored velocity 90.5",
         [](Project& p) { note_of(p, "m1", "n2").velocity = f64(90.5); },
         NoteVelocitySet{"m1", {"n2"}, 0},
         {K::InvalidParams,
          "note.velocity.set: note n2 has a non-integer velocity; velocities are integers on the "
          "wire"}},
        {"velocity past 127",
         {},
         NoteVelocitySet{"m1", {"n1", "n2"}, 28},
         {K::OutOfRange, "note.velocity.set: note n1 would reach velocity 128, outside [0, 127]"}},
        {"velocity below 0",
         {},
         NoteVelocitySet{"m1", {"n3"}, -81},
         {K::OutOfRange, "note.velocity.set: note n3 would reach velocity -1, outside [0, 127]"}},

        {"two sources, one new id",
         {},
         NoteDuplicate{"m1", {"n1", "n2"}, {"d1"}, 0, 0},
         {K::InvalidParams,
          "note.duplicate: 2 source ids but 1 new ids; they are positionally paired"}},
        {"empty pair of lists",
         {},
         NoteDuplicate{"m1", {}, {}, 0, 0},
         {K::InvalidParams, "noteIds must not be empty"}},
        {"new id is a source id",
         {},
         NoteDuplicate{"m1", {"n1"}, {"n1"}, 0, 0},
         {K::DuplicateId, "n1"}},
        {"new id twice",
         {},
         NoteDuplicate{"m1", {"n1", "n2"}, {"d1", "d1"}, 0, 0},
         {K::DuplicateId, "d1"}},
        {"copy before tick 0",
         {},
         NoteDuplicate{"m1", {"n2", "n1"}, {"d1", "d2"}, -1, 0},
         {K::OutOfRange, "note.duplicate: copy of n1 would start before tick 0"}},
        {"copy pitch", {}, NoteDuplicate{"m1", {"n1"}, {"d1"}, 0, 68}, {K::OutOfRange, pitch128}},

        {"set nothing",
         {},
         NoteTimingSet{"m1", {}},
         {K::InvalidParams, "note.timing.set: notes must not be empty"}},
        {"set one note twice",
         {},
         NoteTimingSet{"m1", {{"n1", 0, 10}, {"n1", 5, 10}}},
         {K::DuplicateId, "n1"}},
        {"set a missing note",
         {},
         NoteTimingSet{"m1", {{"n1", 0, 10}, {"n9", 0, 10}}},
         {K::UnknownNote, "n9"}},
        {"set length 0", {}, NoteTimingSet{"m1", {{"n1", 0, 0}}}, {K::InvalidParams, zero_len}},

        {"grid 0 before the batch",
         {},
         NoteQuantize{"m1", {}, 0, 100, false},
         {K::InvalidParams, "note.quantize: gridTicks must be > 0"}},
        {"strength 101",
         {},
         NoteQuantize{"m1", {"n1"}, 960, 101, false},
         {K::InvalidParams, "note.quantize: strengthPercent 101 is outside [0, 100]"}},
        {"quantize a missing note",
         {},
         NoteQuantize{"m1", {"n9"}, 960, 100, false},
         {K::UnknownNote, "n9"}},
        {"start and end on one line",
         {},
         NoteQuantize{"m1", {"n3"}, 1920, 100, true},
         {K::OutOfRange,
          "note.quantize: note n3 would be squeezed to 0 ticks; the whole batch is refused rather "
          "than "
          "clamped, because a clamped note has no exact way back"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p = clips_project();
        if (c.setup) c.setup(p);
        auto r = check_apply(p, c.cmd);
        // An unexpected success ends the whole test here, since there would be no error to read. A
        // wrong error is only recorded, and the remaining rows still run.
        ASSERT_FALSE(r.has_value()) << c.cmd.envelope().dump();
        EXPECT_EQ(r.error(), c.error) << r.error().message();
    }
}

// Commands whose undo would be refused are refused up front, and so are
// deltas whose negation, or quantize shifts whose arithmetic, would overflow.
TEST(ApplyNotes, RefusedWhenTheUndoWouldBeRefused) {
    using Setup = std::function<void(Project&)>;
    // Returns a setup that edits one note of m1 directly, which is how values get in that no
    // command would store. The id is copied into a string so that the setup owns it for as long as
    // the table lives.
    auto stored = [](std::string_view note, std::function<void(Note&)> change) -> Setup {
        return [note = std::string(note), change](Project& p) { change(note_of(p, "m1", note)); };
    };
    // Puts a second n2 at tick 3000, behind the three existing notes. Sorting afterwards keeps the
    // clip in the order that the commands and their inverses count on.
    const Setup repeated_n2 = [](Project& p) {
        Clip& c = *p.clip("m1");
        c.notes.push_back(make_note("n2", 3000, 10, 50));
        sort_notes(c.notes);
    };
    // The note starts at 2 to the power 63. A delta of kI64Lowest would bring it exactly to tick
    // 0, a valid place, so that the missing negation is the one reason left to refuse. Being later
    // than the others, it can go at the end without sorting.
    const Setup far_note = [](Project& p) {
        p.clip("m1")->notes.push_back(make_note("far", kTwo63, 10, 60));
    };
    struct Case {
        const char* what;
        Setup setup;
        Cmd cmd;
        CommandError error;
    };
    // In most rows the command itself would succeed and the undo is what fails. Moving a stored
    // pitch 200 down by 100 gives a valid 100, but the way back to 200 would be refused. A
    // duplicate is undone by a removal, and that removal must be undoable in turn, so a stored
    // velocity of 90.5 stops it already here. The largest velocity delta is reported as
    // 9223372036854775907, which is 100 more than kI64Max, so the sum in the message has not
    // wrapped.
    const std::vector<Case> cases{
        {"remove a float velocity",
         stored("n2", [](Note& n) { n.velocity = f64(90.5); }),
         NoteRemove{"m1", {"n2"}},
         {K::InvalidParams,
          "note.remove: note n2 is stored with float-shaped velocity 90.5, which note.add refuses, "
          "so the change could "
          "not be undone"}},
        {"remove a whole-valued float velocity",
         stored("n2", [](Note& n) { n.velocity = f64(90.0); }),
         NoteRemove{"m1", {"n1", "n2"}},
         {K::InvalidParams,
          "note.remove: note n2 is stored with float-shaped velocity 90.0, which note.add refuses, "
          "so the change could "
          "not be undone"}},
        {"remove velocity 200",
         stored("n1", [](Note& n) { n.velocity = u64(200); }),
         NoteRemove{"m1", {"n1"}},
         {K::InvalidParams,
          "note.remove: note n1 is stored with velocity 200 outside [0, 127], which note.add "
          "refuses, "
          "so the change could not be undone"}},
        {"remove pitch 200",
         stored("n1", [](Note& n) { n.pitch = 200; }),
         NoteRemove{"m1", {"n1"}},
         {K::InvalidParams,
          "note.remove: note n1 is stored with pitch 200 outside [0, 127], which note.add refuses, "
          "so "
          "the change could not be undone"}},
        {"remove length 0",
         stored("n3", [](Note& n) { n.lengthTicks = 0; }),
         NoteRemove{"m1", {"n3"}},
         {K::InvalidParams,
          "note.remove: note n3 is stored with length 0, which note.add refuses, so the change "
          "could not be undone"}},
        {"remove a repeated id",
         repeated_n2,
         NoteRemove{"m1", {"n2"}},
         {K::InvalidParams,
          "note.remove: clip m1 holds more than one note with id n2, which note.add cannot tell "
          "apart, so the change could not be undone"}},

        {"duplicate a float velocity",
         stored("n2", [](Note& n) { n.velocity = f64(90.5); }),
         NoteDuplicate{"m1", {"n2"}, {"d2"}, 960, 0},
         {K::InvalidParams,
          "note.duplicate: note n2 is stored with float-shaped velocity 90.5, so its copy could "
          "not "
          "be removed undoably and the duplicate could not be undone"}},
        {"duplicate length 0",
         stored("n3", [](Note& n) { n.lengthTicks = 0; }),
         NoteDuplicate{"m1", {"n3"}, {"d3"}, 960, 0},
         {K::InvalidParams,
          "note.duplicate: note n3 is stored with length 0, so its copy could not be removed "
          "undoably "
          "and the duplicate could not be undone"}},

        {"move deltaTicks without a negation",
         far_note,
         NoteMove{"m1", {"far"}, kI64Lowest, 0},
         {K::OutOfRange,
          "note.move: deltaTicks -9223372036854775808 has no negation in signed 64 bits, so the "
          "change could not be "
          "undone"}},
        {"move deltaPitch without a negation",
         {},
         NoteMove{"m1", {"n1"}, 0, std::numeric_limits<std::int32_t>::min()},
         {K::OutOfRange,
          "note.move: deltaPitch -2147483648 has no negation in signed 32 bits, so the change "
          "could not be undone"}},
        {"move a stored pitch 200 down into range",
         stored("n1", [](Note& n) { n.pitch = 200; }),
         NoteMove{"m1", {"n1"}, 0, -100},
         {K::InvalidParams,
          "note.move: note n1 is stored with pitch 200 outside [0, 127], which note.move refuses, "
          "so "
          "the change could not be undone"}},

        {"resize deltaTicks without a negation",
         far_note,
         NoteResize{"m1", {"far"}, NoteEdge::Leading, kI64Lowest},
         {K::OutOfRange,
          "note.resize: deltaTicks -9223372036854775808 has no negation in signed 64 bits, so the "
          "change could not be undone"}},
        {"resize a stored length 0",
         stored("n3", [](Note& n) { n.lengthTicks = 0; }),
         NoteResize{"m1", {"n3"}, NoteEdge::Trailing, 10},
         {K::InvalidParams,
          "note.resize: note n3 is stored with length 0, which note.resize refuses, so the change "
          "could not be undone"}},

        {"velocity delta without a negation",
         {},
         NoteVelocitySet{"m1", {"n1"}, kI64Lowest},
         {K::OutOfRange,
          "note.velocity.set: deltaVelocity -9223372036854775808 has no negation in signed 64 "
          "bits, so "
          "the change could not be undone"}},
        {"velocity sum past 64 bits is reported exactly",
         {},
         NoteVelocitySet{"m1", {"n1"}, kI64Max},
         {K::OutOfRange,
          "note.velocity.set: note n1 would reach velocity 9223372036854775907, outside [0, 127]"}},
        {"stored velocity 200 brought into range",
         stored("n1", [](Note& n) { n.velocity = u64(200); }),
         NoteVelocitySet{"m1", {"n1"}, -100},
         {K::InvalidParams,
          "note.velocity.set: note n1 is stored with velocity 200 outside [0, 127], which "
          "note.velocity.set refuses, so the change could not be undone"}},

        {"set timing of a stored length 0",
         stored("n3", [](Note& n) { n.lengthTicks = 0; }),
         NoteTimingSet{"m1", {{"n3", 0, 10}}},
         {K::InvalidParams,
          "note.timing.set: note n3 is stored with length 0, which note.timing.set refuses, so the "
          "change could not be undone"}},
        {"set timing of a repeated id",
         repeated_n2,
         NoteTimingSet{"m1", {{"n2", 5000, 10}}},
         {K::InvalidParams,
          "note.timing.set: clip m1 holds more than one note with id n2, which note.timing.set "
          "cannot tell apart, so the change could not be undone"}},

        // A stored length of 0 never reaches the undo: start and end share
        // their shift, so it is squeezed, with or without quantizeEnds.
        {"quantize ends of a stored length 0",
         stored("n2", [](Note& n) { n.lengthTicks = 0; }),
         NoteQuantize{"m1", {"n2"}, 960, 100, true},
         {K::OutOfRange,
          "note.quantize: note n2 would be squeezed to 0 ticks; the whole batch is refused rather "
          "than "
          "clamped, because a clamped note has no exact way back"}},
        {"quantize starts only of a stored length 0",
         stored("n2", [](Note& n) { n.lengthTicks = 0; }),
         NoteQuantize{"m1", {"n2"}, 960, 100, false},
         {K::OutOfRange,
          "note.quantize: note n2 would be squeezed to 0 ticks; the whole batch is refused rather "
          "than "
          "clamped, because a clamped note has no exact way back"}},
        {"quantize a repeated id",
         repeated_n2,
         NoteQuantize{"m1", {"n2"}, 960, 100, false},
         {K::InvalidParams,
          "note.quantize: clip m1 holds more than one note with id n2, which note.timing.set "
          "cannot "
          "tell apart, so the change could not be undone"}},
        {"quantize a note past the signed range",
         far_note,
         NoteQuantize{"m1", {"far"}, 960, 100, false},
         {K::OutOfRange,
          "note.quantize: note far starts past tick 9223372036854775807 of the timeline, beyond "
          "the "
          "signed 64-bit range the grid is worked in"}},
        {"quantize an end past the signed range",
         [](Project& p) {
             // The start stays at 960 and within range; start plus length is what goes past it, by
             // 960 ticks. The row asks for the ends to be quantized, because the end matters to
             // that form.
             note_of(p, "m1", "n3").lengthTicks = static_cast<std::uint64_t>(kI64Max);
         },
         NoteQuantize{"m1", {"n3"}, 960, 100, true},
         {K::OutOfRange,
          "note.quantize: note n3 ends past tick 9223372036854775807 of the timeline, beyond the "
          "signed "
          "64-bit range the grid is worked in"}},
        {"quantize a grid past the signed range",
         {},
         NoteQuantize{"m1", {"n1"}, kTwo63, 100, false},
         {K::OutOfRange,
          "note.quantize: gridTicks 9223372036854775808 is past tick 9223372036854775807, beyond "
          "the "
          "signed 64-bit range the grid is worked in"}},
        {"quantize from an anchor past the signed range",
         [](Project& p) { p.phase_anchor_ticks = kTwo63; },
         NoteQuantize{"m1", {"n1"}, 960, 100, false},
         {K::OutOfRange,
          "note.quantize: the project phase anchor 9223372036854775808 is past tick "
          "9223372036854775807, beyond the signed 64-bit range the grid is worked in"}},
        {"quantize shift whose scaling overflows",
         [](Project& p) {
             // The note lies exactly half-way to the line at 2 to the power 62, so it would shift
             // by 2 to the power 61. That target fits in 64 bits, but multiplying the shift by a
             // strength of 100 before dividing does not.
             p.clip("m1")->notes.push_back(make_note("mid", std::uint64_t{1} << 61, 10, 60));
         },
         NoteQuantize{"m1", {"mid"}, std::uint64_t{1} << 62, 100, false},
         {K::OutOfRange,
          "note.quantize: note mid cannot be pulled to a grid of 4611686018427387904 ticks without "
          "overflowing signed "
          "64-bit ticks"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p = clips_project();
        if (c.setup) c.setup(p);
        // As in the table above, the exact error is compared, so a refusal for some other reason
        // does not pass as the expected one.
        auto r = check_apply(p, c.cmd);
        ASSERT_FALSE(r.has_value()) << c.cmd.envelope().dump();
        EXPECT_EQ(r.error(), c.error) << r.error().message();
    }
}

// Removing one of two notes that share an id is not possible by id; the
// notes stay editable by the commands whose undo finds them both.
TEST(ApplyNotes, RepeatedStoredIdsStayMovable) {
    Project p = clips_project();
    Clip& c = *p.clip("m1");
    c.notes.push_back(make_note("n2", 3000, 10, 50));
    sort_notes(c.notes);
    ASSERT_TRUE(check_apply(p, NoteMove{"m1", {"n2"}, 100, 1}).has_value());
    // The notes are read by index because the id n2 fits two of them. In clip order they are n1,
    // n2, n3, n2, and the move by 100 ticks takes 480 to 580 and 3000 to 3100 without changing
    // that order.
    EXPECT_EQ(p.clip("m1")->notes[1].startTicks, 580u);
    EXPECT_EQ(p.clip("m1")->notes[3].startTicks, 3100u);
    EXPECT_TRUE(check_apply(p, NoteResize{"m1", {"n2"}, NoteEdge::Trailing, 5}).has_value());
    EXPECT_TRUE(check_apply(p, NoteVelocitySet{"m1", {"n2"}, 5}).has_value());
}

// ---- accepted commands ---------------------------------------------------

TEST(ApplyNotes, AddThenUndoRemovesExactlyTheAddedIds) {
    Project p = clips_project();
    // The notes are given out of order and use the limits that are still valid: velocity 0 and
    // 127, length 1 and pitch 0. Notes a and b share start and pitch with n2, so their order rests
    // on the id alone.
    const NoteAdd add{
        "m1", {{"b", 480, 10, 64, u64(0)}, {"a", 480, 10, 64, u64(127)}, {"c", 0, 1, 0, u64(1)}}};
    auto r = check_apply(p, add);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // The inverse names the ids in the order of the command, not in clip order, and leaves out the
    // notes that were there before.
    EXPECT_EQ(r->inverse, Cmd(NoteRemove{"m1", {"b", "a", "c"}}));
    EXPECT_EQ(r->undo_sequence.size(), 1u);
    EXPECT_EQ(r->changes, std::vector{ChangeScope::clips("t1")});
    std::vector<std::string> order;
    for (const Note& n : p.clip("m1")->notes)
        order.push_back(n.id);
    // By start, then pitch, then id.
    EXPECT_EQ(order, (std::vector<std::string>{"c", "n1", "a", "b", "n2", "n3"}));
    EXPECT_EQ(p.clip("m1")->note("b")->velocity, u64(0));
}

TEST(ApplyNotes, RemoveReturnsTheNotesInClipOrder) {
    Project p = clips_project();
    // A velocity unlike the fixture's shows that the inverse is built from what the clip holds at
    // the time of the removal.
    note_of(p, "m1", "n3").velocity = Num::from_u64(5);
    auto r = check_apply(p, NoteRemove{"m1", {"n3", "n1"}});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // The command names n3 first, yet the inverse lists n1 first. It carries start, length, pitch
    // and velocity in full, since the notes are gone and nothing else remembers them.
    EXPECT_EQ(r->inverse,
              Cmd(NoteAdd{"m1", {{"n1", 0, 480, 60, u64(100)}, {"n3", 960, 240, 67, u64(5)}}}));
    ASSERT_EQ(p.clip("m1")->notes.size(), 1u);
    EXPECT_EQ(p.clip("m1")->notes[0].id, "n2");
}

TEST(ApplyNotes, MoveToTheEdgesOfTheRange) {
    Project p = clips_project();
    // Both limits are met exactly: n2 goes from 480 to tick 0, and n3 from pitch 67 to 127. One
    // more in either direction would refuse the batch.
    auto r = check_apply(p, NoteMove{"m1", {"n2", "n3"}, -480, 60});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->inverse, Cmd(NoteMove{"m1", {"n2", "n3"}, 480, -60}));
    EXPECT_EQ(note_of(p, "m1", "n2").startTicks, 0u);
    EXPECT_EQ(note_of(p, "m1", "n3").pitch, 127);
    // After the move n2 starts together with n1, so the pitch decides, and n2 stays second because
    // 124 is above 60.
    EXPECT_EQ(p.clip("m1")->notes[1].id, "n2");  // (0, 60) n1 before (0, 124) n2
}

// A delta of 0 is its own negation, so each command must equal its inverse. It still counts as a
// change although the project compares equal afterwards; callers cannot take mutated to mean that
// something differs.
TEST(ApplyNotes, DeltaZeroIsRecordedWithItsInverse) {
    for (const Cmd& cmd :
         {Cmd(NoteMove{"m1", {"n1"}, 0, 0}), Cmd(NoteResize{"m1", {"n1"}, NoteEdge::Leading, 0}),
          Cmd(NoteVelocitySet{"m1", {"n1"}, 0})}) {
        Project p = clips_project();
        auto r = check_apply(p, cmd);
        ASSERT_TRUE(r.has_value()) << r.error().message();
        EXPECT_TRUE(r->mutated);
        EXPECT_EQ(r->inverse, cmd);
        EXPECT_TRUE(p == clips_project());
    }
}

TEST(ApplyNotes, ResizeEdges) {
    Project p = clips_project();
    // Moving the leading edge keeps the end in place. With 239 the start goes from 960 to 1199 and
    // the length from 240 to 1, the shortest that is allowed, while the end remains at 1200.
    auto r = check_apply(p, NoteResize{"m1", {"n3"}, NoteEdge::Leading, 239});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->inverse, Cmd(NoteResize{"m1", {"n3"}, NoteEdge::Leading, -239}));
    EXPECT_EQ(note_of(p, "m1", "n3").startTicks, 1199u);
    EXPECT_EQ(note_of(p, "m1", "n3").lengthTicks, 1u);
    // The trailing edge changes the length alone: 480 - 479 = 1, and the start stays at 0.
    ASSERT_TRUE(check_apply(p, NoteResize{"m1", {"n1"}, NoteEdge::Trailing, -479}).has_value());
    EXPECT_EQ(note_of(p, "m1", "n1").startTicks, 0u);
    EXPECT_EQ(note_of(p, "m1", "n1").lengthTicks, 1u);
}

TEST(ApplyNotes, VelocityIsStoredIntegerShaped) {
    Project p = clips_project();
    // 100 + 27 reaches the upper limit of 127 exactly, and n3 goes from 80 to 107. The results are
    // compared as integers, because a fraction stored here would later make the note impossible to
    // remove.
    auto r = check_apply(p, NoteVelocitySet{"m1", {"n1", "n3"}, 27});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->inverse, Cmd(NoteVelocitySet{"m1", {"n1", "n3"}, -27}));
    EXPECT_EQ(note_of(p, "m1", "n1").velocity, u64(127));
    EXPECT_EQ(note_of(p, "m1", "n3").velocity, u64(107));
    EXPECT_EQ(note_of(p, "m1", "n2").velocity, u64(90));
}

TEST(ApplyNotes, DuplicateCopiesLengthAndVelocityButNotUnknownKeys) {
    Project p = clips_project();
    // A note with an unknown key cannot be removed undoably. If the copy took the key over, the
    // removal that undoes this duplicate would be refused.
    note_of(p, "m1", "n2").extra["tie"] = true;
    auto r = check_apply(p, NoteDuplicate{"m1", {"n2", "n1"}, {"x2", "x1"}, 3840, -12});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // New ids pair with sources by position, x2 with n2 and x1 with n1, and the inverse keeps that
    // order.
    EXPECT_EQ(r->inverse, Cmd(NoteRemove{"m1", {"x2", "x1"}}));
    const Note& x2 = note_of(p, "m1", "x2");
    // Start 480 + 3840 = 4320 and pitch 64 - 12 = 52, with length and velocity as in the source.
    // The empty last field shows that the key was left behind.
    EXPECT_EQ(x2, (Note{"x2", 4320, 480, 52, u64(90), {}}));
    EXPECT_EQ(note_of(p, "m1", "x1"), (Note{"x1", 3840, 480, 48, u64(100), {}}));
    EXPECT_EQ(p.clip("m1")->notes.back().id, "x2");
}

TEST(ApplyNotes, TimingSetAndItsUndo) {
    Project p = clips_project();
    // Start and length are absolute values here, not deltas, so the inverse has to hold the old
    // ones. It lists them in the order of the command.
    auto r = check_apply(p, NoteTimingSet{"m1", {{"n3", 0, 10}, {"n1", 5000, 7}}});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->inverse, Cmd(NoteTimingSet{"m1", {{"n3", 960, 240}, {"n1", 0, 480}}}));
    // The new starts reverse the clip: n3 at 0 comes first and n1 at 5000 last. This fails if the
    // notes are not sorted again after the change.
    EXPECT_EQ(p.clip("m1")->notes.front().id, "n3");
    EXPECT_EQ(p.clip("m1")->notes.back().id, "n1");
    EXPECT_EQ(note_of(p, "m1", "n1").pitch, 60);
}

// The quantize examples: one note per row in a clip at `clip_start`, the
// project anchor at `anchor`; the new start and length, or the refusal.
TEST(ApplyNotes, QuantizeExamples) {
    // Starts are relative to the clip, while the grid lines lie at the anchor plus whole multiples
    // of the grid on the project timeline. The shift is worked out from the absolute start and
    // then applied to the relative one. In rows with a refusal the new start and length are not
    // looked at.
    struct Row {
        const char* what;
        std::uint64_t anchor, clip_start, grid;
        std::uint32_t strength;
        bool ends;
        std::uint64_t start, length;
        std::int64_t shift;  // quantize_shift of the absolute start
        std::uint64_t new_start, new_length;
        const char* refusal;  // OutOfRange text, or null when accepted
    };
    // With anchor 100 and grid 960 the lines are at 100 and 1060, so position 1000 moves by 60. At
    // strength 50 a note at 480 goes half of the 480 ticks to its line and lands on 720. Half
    // ticks round away from zero in both directions: -0.5 becomes -1 and 0.5 becomes 1. With ends
    // quantized, a note from 100 to 1100 becomes 0 to 960, so its length changes to 960.
    const std::vector<Row> rows{
        {"half-way goes to the later line", 0, 0, 960, 100, false, 480, 100, 480, 960, 100,
         nullptr},
        {"one below half-way goes back", 0, 0, 960, 100, false, 479, 100, -479, 0, 100, nullptr},
        {"half strength", 0, 0, 960, 50, false, 480, 100, 240, 720, 100, nullptr},
        {"-0.5 rounds to -1", 0, 0, 4, 50, false, 1, 10, -1, 0, 10, nullptr},
        {"+0.5 rounds to +1", 0, 0, 4, 50, false, 3, 10, 1, 4, 10, nullptr},
        {"anchor 100, position 1000", 100, 0, 960, 100, false, 1000, 10, 60, 1060, 10, nullptr},
        {"anchor 100, position 0", 100, 0, 960, 100, false, 0, 10, 100, 100, 10, nullptr},
        {"lines are absolute: clip at 960", 100, 960, 960, 100, false, 0, 10, 100, 100, 10,
         nullptr},
        {"strength 0 keeps the note", 0, 0, 960, 0, true, 479, 300, 0, 479, 300, nullptr},
        {"ends pulled too", 0, 0, 960, 100, true, 100, 1000, -100, 0, 960, nullptr},
        {"start and end on one line", 0, 0, 960, 100, true, 100, 200, -100, 0, 0,
         "note.quantize: note q would be squeezed to 0 ticks; the whole batch is refused rather "
         "than clamped, because a "
         "clamped note has no exact way back"},
        {"a note before the anchor uses the line at or before it", 1000, 0, 960, 100, false, 100,
         10, -60, 40, 10, nullptr},
        {"a line before the clip start", 0, 960, 4800, 100, false, 0, 10, -960, 0, 0,
         "note.quantize: note q would start before tick 0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::int64_t absolute = static_cast<std::int64_t>(row.clip_start + row.start);
        // The bare shift is checked for refused rows as well. In the last row it is -960, a valid
        // shift in itself, and the refusal comes later, when the note would land before the start
        // of its clip.
        EXPECT_EQ(quantize_shift(absolute, static_cast<std::int64_t>(row.anchor),
                                 static_cast<std::int64_t>(row.grid), row.strength),
                  row.shift);
        Project p = base_project();
        p.phase_anchor_ticks = row.anchor;
        Clip clip = Clip::new_midi("q1", row.clip_start, 7680);
        // The second note is not part of the batch and must still be at 7000 at the end, even
        // though that is not on a line.
        clip.notes = {make_note("q", row.start, row.length, 60), make_note("other", 7000, 5, 60)};
        put_clip(p, "t1", std::move(clip));
        auto r = check_apply(p, NoteQuantize{"q1", {"q"}, row.grid, row.strength, row.ends});
        if (row.refusal) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error(), CommandError(K::OutOfRange, row.refusal));
            // A refused row has neither an inverse nor a new position to compare.
            continue;
        }
        ASSERT_TRUE(r.has_value()) << r.error().message();
        // The inverse sets the timing back by value. Rounding and partial strength lose the
        // original position, so it could not be found again by quantizing.
        EXPECT_EQ(r->inverse, Cmd(NoteTimingSet{"q1", {{"q", row.start, row.length}}}));
        const Note& q = *p.clip("q1")->note("q");
        EXPECT_EQ(q.startTicks, row.new_start);
        EXPECT_EQ(q.lengthTicks, row.new_length);
        EXPECT_EQ(p.clip("q1")->note("other")->startTicks, 7000u);
    }
}

TEST(ApplyNotes, QuantizeInverseListsTheBatchInClipOrder) {
    Project p = clips_project();
    auto r = check_apply(p, NoteQuantize{"m1", {"n3", "n2"}, 960, 100, false});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // Setting the timing keeps the order of the command, but this inverse follows the clip: n2
    // comes first although n3 was named first. It also includes n3, which already sits on the line
    // at 960 and does not move.
    EXPECT_EQ(r->inverse, Cmd(NoteTimingSet{"m1", {{"n2", 480, 480}, {"n3", 960, 240}}}));
    // At 480 the note is exactly between 0 and 960 and goes to the later line. Its length stays
    // the same because the ends are not quantized, and n1 stays put because it was not named.
    EXPECT_EQ(note_of(p, "m1", "n2").startTicks, 960u);
    EXPECT_EQ(note_of(p, "m1", "n2").lengthTicks, 480u);
    EXPECT_EQ(note_of(p, "m1", "n3").startTicks, 960u);
    EXPECT_EQ(note_of(p, "m1", "n1").startTicks, 0u);
}

}  // namespace
}  // namespace velkor::timeline_core::testing
