// Note commands, the note order, note ids, and the preview note engine.
#include <gtest/gtest.h>

#include <random>

#include "velkor/engine_client/mock_note_engine.hpp"

namespace velkor::engine_client {
namespace {

const Uuid kClip = StudioMockNoteEngine::demoClipID();

TEST(NoteCommand, NoOpTable) {
    const std::vector<std::string> one{"A"};
    // A command is judged by itself, without looking at a clip. Move needs both steps to be 0,
    // Quantize is idle when either grid or strength is 0, and Duplicate needs as many new ids as
    // sources. A Duplicate with no offset still counts, since it adds a note.
    struct Case {
        StudioNoteCommand command;
        bool noOp;
    } cases[] = {
        {notecmd::Add{kClip, {}}, true},
        {notecmd::Add{kClip, {{"A", 0, 10, 60, 100}}}, false},
        {notecmd::Remove{kClip, {}}, true},
        {notecmd::Move{kClip, one, 0, 0}, true},
        {notecmd::Move{kClip, one, 0, 1}, false},
        {notecmd::Move{kClip, {}, 5, 1}, true},
        {notecmd::Resize{kClip, one, StudioNoteEdge::leading, 0}, true},
        {notecmd::Resize{kClip, one, StudioNoteEdge::trailing, 1}, false},
        {notecmd::SetVelocity{kClip, one, 0}, true},
        {notecmd::Duplicate{kClip, {"A", "B", "C"}, {"X", "Y"}, 10, 0}, true},
        {notecmd::Duplicate{kClip, one, {"X"}, 0, 0}, false},
        {notecmd::SetTiming{kClip, {}}, true},
        {notecmd::Quantize{kClip, one, 240, 0, false}, true},
        {notecmd::Quantize{kClip, one, 0, 100, false}, true},
        {notecmd::Quantize{kClip, one, 1, 1, false}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isNoOp(c.command), c.noOp) << catalogName(c.command);
    EXPECT_EQ(catalogName(notecmd::SetVelocity{}), "note.velocity.set");
    EXPECT_EQ(catalogName(notecmd::SetTiming{}), "note.timing.set");
}

TEST(NoteOrder, StartThenPitchThenId) {
    // Four notes start at 0 and are ordered by pitch: "A" and "B" at 60, parted by id, then "C" at
    // 61 and "0" at 72. "Z" has the lowest pitch but starts at 1, so it comes last.
    auto sorted = sorted_notes({{"B", 0, 1, 60, 1},
                                {"A", 0, 1, 60, 1},
                                {"0", 0, 1, 72, 1},
                                {"Z", 1, 1, 0, 1},
                                {"C", 0, 1, 61, 1}});
    std::vector<std::string> ids;
    for (const auto& n : sorted)
        ids.push_back(n.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"A", "B", "C", "0", "Z"}));
    StudioMidiClipSnapshot clip;
    clip.notes = sorted;
    EXPECT_FALSE(clip.note("X"));
    EXPECT_EQ(clip.note("C")->pitch, 61);
}

TEST(NoteIDMinter, TimeFirstThenRandom) {
    // The random source is passed in, so the ids are the same on every run.
    std::mt19937_64 gen(7);
    auto rnd = [&] { return gen(); };
    const std::string a = StudioNoteIDMinter::mint(1'700'000'000'000ull, rnd);
    const std::string b = StudioNoteIDMinter::mint(1'700'000'000'001ull, rnd);
    const std::string c = StudioNoteIDMinter::mint(1'700'000'086'400ull, rnd);
    ASSERT_EQ(a.size(), 26u);
    // The times are only one millisecond apart. The time fills the first ten characters, so ids
    // sort by time whatever the random part holds.
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_NE(a.substr(0, 10), b.substr(0, 10));
    for (char ch : a + b + c)
        EXPECT_NE(StudioNoteIDMinter::alphabet().find(ch), std::string::npos) << ch;
    // Ten characters of five bits each: 0 encodes as ten zeros.
    EXPECT_EQ(StudioNoteIDMinter::mint(0, [] { return 0ull; }), std::string(26, '0'));
    // Time 31 fills only the tenth character, with the alphabet's last letter. Each draw has just
    // bits 3 to 7 set, which also gives 31, so that character and the 16 random ones make 17 times
    // "Z".
    EXPECT_EQ(StudioNoteIDMinter::mint(31, [] { return 31ull << 3; }).substr(9),
              std::string(17, 'Z'));
    EXPECT_EQ(StudioNoteIDMinter::mint().size(), 26u);
}

class MockNotes : public ::testing::Test {
  protected:
    std::unique_ptr<StudioMockNoteEngine> e = StudioMockNoteEngine::demoSession();
    // Asking without a revision always answers for the demo clip, so the result can be
    // dereferenced. It is a copy, which lets a test hold the state from before an edit.
    StudioNoteSessionSnapshot session() { return *e->noteSession(kClip, std::nullopt); }
    // The note must exist, as the lookup is dereferenced unchecked. Tests for a missing note use
    // session().clip.note instead.
    StudioNote note(const std::string& id) { return *session().clip.note(id); }
    // A note of its own at a known place.
    void put(const std::string& id, int64_t start, int64_t length, int pitch = 60) {
        // A failed assertion here leaves only put, not the calling test. Each put is also an edit
        // of its own, with one revision and one undo step.
        ASSERT_TRUE(
            e->send(notecmd::Add{kClip, {{id, start, length, static_cast<uint8_t>(pitch), 90}}})
                .ok);
    }
};

TEST_F(MockNotes, DemoSession) {
    auto s = e->noteSession(kClip, std::nullopt);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->revision, 1u);
    EXPECT_EQ(s->clip.notes.size(), 22u);
    EXPECT_EQ(s->undoDepth, 0);
    EXPECT_EQ(s->redoDepth, 0);
    // The session just read has revision 1, so a caller that holds 1 gets nothing.
    EXPECT_FALSE(e->noteSession(kClip, 1));
    EXPECT_FALSE(e->noteSession(random_uuid_source()(), std::nullopt));
    EXPECT_EQ(s->clip.notes[0].pitch, 57);
    EXPECT_EQ(s->clip.notes[3].pitch, 72);  // the melody's first note follows the chord
    EXPECT_EQ(s->clip.notes[3].id, "DEMO0013");
    EXPECT_EQ(s->clip.name, "Keys");
    EXPECT_EQ(s->clip.startTicks, 15360);
    EXPECT_EQ(s->barGrid.phaseAnchorTicks, 1920);
    EXPECT_EQ(s->tempoMap.segments.front().bpm, 96);
    EXPECT_EQ(s->transport.positionTicks, 15360);
}

TEST_F(MockNotes, ValuesAreLimited) {
    put("a", 100, 50, 120);
    // The start would be 100 - 200 = -100 and becomes 0; the pitch would be 120 + 12 = 132 and
    // becomes 127.
    ASSERT_TRUE(e->send(notecmd::Move{kClip, {"a"}, -200, 12}).ok);
    EXPECT_EQ(note("a").startTicks, 0);
    EXPECT_EQ(note("a").pitch, 127);
    put("b", 100, 50);
    // The leading edge moves the full 80 ticks, from 100 to 180, past the old end at 150. The
    // length would be -30 and is held at 1.
    ASSERT_TRUE(e->send(notecmd::Resize{kClip, {"b"}, StudioNoteEdge::leading, 80}).ok);
    EXPECT_EQ(note("b").startTicks, 180);
    EXPECT_EQ(note("b").lengthTicks, 1);
    ASSERT_TRUE(e->send(notecmd::SetVelocity{kClip, {"b"}, 100}).ok);
    EXPECT_EQ(note("b").velocity, 127);
}

TEST_F(MockNotes, RefusalsAndTheirTexts) {
    const auto before = session();
    EXPECT_EQ(e->send(notecmd::Remove{random_uuid_source()(), {"DEMO0001"}}).message,
              "No such clip.");
    EXPECT_EQ(e->send(notecmd::Duplicate{kClip, {"DEMO0001", "DEMO0002", "DEMO0003"}, {"x", "y"}})
                  .message,
              "No-op command was not journaled.");
    EXPECT_EQ(e->send(notecmd::Remove{kClip, {"nope"}}).message,
              "Command does not apply to this clip.");
    // One unknown id refuses the whole timing change, so "DEMO0001" is not moved either. Remove
    // differs: it takes the notes it finds and is refused only if it finds none.
    EXPECT_EQ(e->send(notecmd::SetTiming{kClip, {{"DEMO0001", 0, 10}, {"nope", 0, 10}}}).message,
              "Command does not apply to this clip.");
    // The demo clip starts at 15360 and the anchor is 1920: a note at 10 is
    // 13450 past the anchor, and the nearest line of a 6000 grid is 12000,
    // before the clip's start.
    put("early", 10, 100);
    const auto mid = session();
    EXPECT_EQ(e->send(notecmd::Quantize{kClip, {"early"}, 6000, 100, false}).message,
              "Command was rejected.");
    // The refused commands leave no trace: the session is equal before and after, and put alone
    // accounts for the one revision between "before" and "mid".
    EXPECT_EQ(session(), mid);
    EXPECT_EQ(before.revision + 1, mid.revision);
}

TEST_F(MockNotes, QuantizeWorkedValues) {
    // The worked values are for clip start 0 and anchor 0; here the clip
    // starts at 15360 and the anchor is 1920, so 13440 is a grid line of 240
    // and note starts are offset by it.
    struct Case {
        int64_t start;
        int strength;
        int64_t expected;
    } cases[] = {{130, 100, 240}, {120, 100, 240}, {119, 100, 0}, {119, 50, 59}, {130, 50, 185}};
    for (const auto& c : cases) {
        // A new engine for each case, because adding "q" again would leave the existing note in
        // place.
        auto fresh = StudioMockNoteEngine::demoSession();
        const int64_t base = 240 * 100;  // a multiple of 240 well inside the clip
        ASSERT_TRUE(fresh->send(notecmd::Add{kClip, {{"q", base + c.start, 10, 60, 90}}}).ok);
        ASSERT_TRUE(fresh->send(notecmd::Quantize{kClip, {"q"}, 240, c.strength, false}).ok);
        auto s = fresh->noteSession(kClip, std::nullopt);
        EXPECT_EQ(s->clip.note("q")->startTicks, base + c.expected)
            << c.start << " at " << c.strength;
        EXPECT_EQ(s->clip.note("q")->lengthTicks, 10);
    }
}

TEST_F(MockNotes, QuantizeEndsChangesLengths) {
    put("q", 24000 + 130, 300);  // start to 24240 (+110), end 24430 to 24480 (+50)
    ASSERT_TRUE(e->send(notecmd::Quantize{kClip, {"q"}, 240, 100, true}).ok);
    // The end moves 50 and the start 110, so the length is 300 + 50 - 110 = 240.
    EXPECT_EQ(note("q").startTicks, 24240);
    EXPECT_EQ(note("q").lengthTicks, 240);
    // Both ends onto one line would leave no length: refused whole.
    put("r", 24000 + 130, 100);
    // The start at 24130 and the end at 24230 both go to 24240. Such a length is not limited to 1
    // as in Resize.
    EXPECT_EQ(e->send(notecmd::Quantize{kClip, {"r"}, 240, 100, true}).message,
              "Command was rejected.");
}

// A limited value or an add over an existing id must not make undo lose or
// change a note.
TEST_F(MockNotes, UndoIsExactAfterLimitedValuesAndRepeatedIds) {
    const auto start = session().clip;
    // Pitch 72 + 80 is limited to 127. Moving back by 80 would give 47, so undo has to restore the
    // former values and cannot just apply the opposite step.
    ASSERT_TRUE(e->send(notecmd::Move{kClip, {"DEMO0001", "DEMO0013"}, -100, 80}).ok);
    EXPECT_EQ(note("DEMO0013").pitch, 127);
    ASSERT_TRUE(e->send(notecmd::SetVelocity{kClip, {"DEMO0013"}, 50}).ok);
    ASSERT_TRUE(e->send(notecmd::Resize{kClip, {"DEMO0002"}, StudioNoteEdge::trailing, -5000}).ok);
    // One id is taken and one is new. Undoing this must remove "new" but leave "DEMO0003", which
    // this command did not add.
    ASSERT_TRUE(e->send(notecmd::Add{kClip, {{"DEMO0003", 5, 5, 1, 1}, {"new", 5, 5, 1, 1}}}).ok);
    EXPECT_EQ(note("DEMO0003").pitch, 64);  // the existing note stays
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(e->undo());
    EXPECT_EQ(session().clip, start);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(e->redo());
    EXPECT_EQ(note("DEMO0013").velocity, 127);
    EXPECT_TRUE(session().clip.note("new"));
}

TEST_F(MockNotes, UndoRedoAndHistory) {
    const auto start = session();
    // The unknown id is skipped because the other one exists.
    ASSERT_TRUE(e->send(notecmd::Remove{kClip, {"DEMO0005", "missing"}}).ok);
    EXPECT_FALSE(session().clip.note("DEMO0005"));
    EXPECT_TRUE(e->undo());
    EXPECT_EQ(session().clip.notes, start.clip.notes);
    // Undo does not take the revision back: the Remove and the undo each add one. A caller that
    // holds an older revision therefore sees the change.
    EXPECT_EQ(session().revision, start.revision + 2);
    EXPECT_EQ(session().redoDepth, 1);
    EXPECT_FALSE(e->undo());
    EXPECT_TRUE(e->redo());
    EXPECT_TRUE(e->undo());
    ASSERT_TRUE(e->send(notecmd::Move{kClip, {"DEMO0001"}, 10, 0}).ok);
    // A new edit after an undo drops what could have been redone.
    EXPECT_FALSE(e->redo());
    // Two commands were accepted, and the undone Remove still counts as one of them.
    EXPECT_EQ(e->journal().size(), 2u);
}

// Edits of every kind, then as many undos: the clip is back exactly.
TEST_F(MockNotes, RandomEditsThenUndosRestoreTheClip) {
    std::mt19937 gen(42);
    const auto start = session().clip;
    int applied = 0;
    int serial = 0;
    for (int i = 0; i < 300; ++i) {
        const auto notes = session().clip.notes;
        auto pick = [&] { return notes[gen() % notes.size()].id; };
        // Both picks can be the same note, so the mock has to cope with an id given twice in one
        // command.
        const std::vector<std::string> ids{pick(), pick()};
        StudioNoteCommand c;
        switch (gen() % 8) {
            case 0:
                c = notecmd::Add{
                    kClip,
                    {{"n" + std::to_string(++serial), int64_t(gen() % 15000),
                      int64_t(1 + gen() % 900), uint8_t(gen() % 128), int(gen() % 128)}}};
                break;
            case 1:
                c = notecmd::Remove{kClip, {ids[0]}};
                break;
            case 2:
                // Casting before subtracting keeps the result signed: -200 to 199 ticks and -4 to
                // 4 semitones. Steps near the ends of a range make the mock limit values, which is
                // the hard case for undo.
                c = notecmd::Move{kClip, ids, int64_t(gen() % 400) - 200, int(gen() % 9) - 4};
                break;
            case 3:
                c = notecmd::Resize{kClip, ids,
                                    gen() % 2 ? StudioNoteEdge::leading : StudioNoteEdge::trailing,
                                    int64_t(gen() % 200) - 100};
                break;
            case 4:
                c = notecmd::SetVelocity{kClip, ids, int(gen() % 41) - 20};
                break;
            case 5:
                c = notecmd::Duplicate{kClip, {ids[0]}, {"d" + std::to_string(++serial)}, 480, 0};
                break;
            case 6:
                c = notecmd::SetTiming{
                    kClip, {{ids[0], int64_t(gen() % 15000), int64_t(1 + gen() % 500)}}};
                break;
            default:
                c = notecmd::Quantize{kClip, ids, 120, int(1 + gen() % 100), gen() % 2 == 0};
                break;
        }
        if (e->send(c).ok) ++applied;
    }
    // Makes sure that enough edits were accepted for the comparison below to mean something.
    ASSERT_GT(applied, 100);
    for (int i = 0; i < applied; ++i)
        ASSERT_TRUE(e->undo()) << i;
    // The demo session starts with no history, so once the counted edits are undone there must be
    // nothing left. An extra step would show that some command made more than one.
    EXPECT_FALSE(e->undo());
    EXPECT_EQ(session().clip, start);
}

}  // namespace
}  // namespace velkor::engine_client
