/*
 * Drives a session through undo, redo, change queries, resume from a journal, and the marking of
 * offline clips. Tests compare the project, the sequence number, the tip hash and both stacks
 * before and after a step, so a refused step shows up as no difference at all. The undo tests
 * submit through the rig, whose shared sink control lets a test make journal writes fail while the
 * session owns the sink. The resume tests take the entries one session wrote and feed them, intact
 * or altered, to a second session, which must land on the same state or refuse them.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session_fixture.hpp"

namespace {

using nlohmann::json;
using namespace velkor::timeline_core;
using namespace velkor::timeline_core::testing;

// Takes a zero-based index, so after four entries an index of 4 yields just what was written next.
// An index at or past the end gives an empty list.
std::vector<std::string> names_from(const Session& s, std::size_t from) {
    std::vector<std::string> out;
    for (std::size_t i = from; i < s.entries().size(); ++i)
        out.push_back(s.entries()[i].name);
    return out;
}

// The result has two layers: the outer one says whether an error occurred, the inner bool whether
// a unit was moved. With nothing to move, the answer is success holding false. The minted count of
// 0 shows that no entry id was used up for it.
TEST(SessionUndo, EmptyStackWritesNothing) {
    SessionRig rig;
    auto undone = rig.session.undo(rig.minted);
    ASSERT_TRUE(undone.has_value());
    EXPECT_FALSE(*undone);
    auto redone = rig.session.redo(rig.minted);
    ASSERT_TRUE(redone.has_value());
    EXPECT_FALSE(*redone);
    EXPECT_EQ(rig.session.seq(), 0u);
    EXPECT_EQ(rig.minted.minted(), 0u);
}

// A transaction's unit is undone newest group first, one journal entry per
// inverse command, and redone in its first order.
TEST(SessionUndo, WholeTransactionUnitMovesBetweenTheStacks) {
    SessionRig rig;
    // A copy by value, since the session's own project changes underneath during the steps below.
    const Project start = rig.session.project();
    ASSERT_TRUE(rig.submit("txn.begin", R"({"txnId":"A"})"));
    ASSERT_TRUE(
        rig.submit("marker.set", R"({"markerId":"m1","positionTicks":960,"label":"Verse"})"));
    ASSERT_TRUE(rig.submit("track.rename", R"({"trackId":"t1","name":"Lead"})"));
    ASSERT_TRUE(rig.submit("txn.commit", R"({"txnId":"A"})"));
    const Project done = rig.session.project();

    // Comparing with true checks the inner bool too: a session that found nothing to undo would
    // also return without an error.
    ASSERT_EQ(rig.session.undo(rig.minted).value(), true);
    EXPECT_EQ(rig.session.project(), start);
    // Begin, marker, rename and commit fill indexes 0 to 3, so the undo's own entries start at 4.
    // The rename came last and is therefore taken back first.
    EXPECT_EQ(names_from(rig.session, 4),
              (std::vector<std::string>{"track.rename", "marker.remove"}));
    // The rig's minted source numbers its ids from 1 behind the prefix "auto". It was built
    // without an actor, which makes these entries the system's and not the user's.
    EXPECT_EQ(rig.session.entries()[4].id, "auto-1");
    EXPECT_EQ(rig.session.entries()[4].actor, Actor::system());
    // The inverse carries the name from before the rename, which in the base project equals the
    // track's id.
    EXPECT_EQ(rig.session.entries()[4].params, js(R"({"trackId":"t1","name":"t1"})"));
    EXPECT_TRUE(rig.session.undo_stack().empty());
    ASSERT_EQ(rig.session.redo_stack().size(), 1u);

    ASSERT_EQ(rig.session.redo(rig.minted).value(), true);
    EXPECT_EQ(rig.session.project(), done);
    // The undo added two entries at 4 and 5, so the redo's begin at 6. Undo and redo append to the
    // journal and remove nothing from it.
    EXPECT_EQ(names_from(rig.session, 6), (std::vector<std::string>{"marker.set", "track.rename"}));
    EXPECT_EQ(rig.session.undo_stack().size(), 1u);
    EXPECT_TRUE(rig.session.redo_stack().empty());
    // All eight lines, including those from the undo and the redo, must form one hash chain ending
    // at the session's tip.
    EXPECT_EQ(verify_lines(rig.sink->lines).value().tip_hash, rig.session.tip());
}

TEST(SessionUndo, NewSubmissionClearsRedo) {
    SessionRig rig;
    ASSERT_TRUE(rig.submit("track.rename", R"({"trackId":"t1","name":"Lead"})"));
    ASSERT_TRUE(rig.session.undo(rig.minted).value());
    ASSERT_EQ(rig.session.redo_stack().size(), 1u);
    // The gain change has nothing to do with the undone rename, yet the redo unit is dropped all
    // the same.
    ASSERT_TRUE(rig.submit("mix.gain", R"({"trackId":"t1","gainDb":-3})"));
    EXPECT_TRUE(rig.session.redo_stack().empty());
}

// A unit that the project refuses part way is checked whole first: nothing
// is applied or journaled, and the unit stays where it was.
TEST(SessionUndo, UnitThatFailsPartWayChangesNothing) {
    SessionRig rig;
    const Cmd import = ImportAudio{"/audio/kick.wav", "t1", {}, {}, {}, {}};
    // The first command would succeed and the second names a track that does not exist. Run one by
    // one, they would leave t1 renamed to "gone", which the project comparison below would catch.
    const std::vector<Cmd> takes_back = {TrackRename{"t1", "gone"}, TrackRename{"nope", "x"}};
    // The third argument is the inverse recorded in the entry; the fourth is the sequence that
    // undo will run.
    ASSERT_TRUE(
        rig.session.submit_with_hint(meta("imp"), import, TrackRename{"t1", "gone"}, takes_back));
    const Project before = rig.session.project();
    const std::string tip = rig.session.tip();

    auto undone = rig.session.undo(rig.minted);
    ASSERT_FALSE(undone.has_value());
    EXPECT_EQ(undone.error().message(), "unknown track: nope");
    EXPECT_EQ(rig.session.project(), before);
    EXPECT_EQ(rig.session.tip(), tip);
    // Just the import's own entry is counted. No inverse was written before the bad step was
    // found.
    EXPECT_EQ(rig.session.seq(), 1u);
    EXPECT_EQ(rig.session.undo_stack().size(), 1u);
    EXPECT_TRUE(rig.session.redo_stack().empty());

    // The same for an abort: the transaction stays open with its unit.
    ASSERT_TRUE(rig.submit("txn.begin", R"({"txnId":"A"})"));
    ASSERT_TRUE(rig.submit("marker.set", R"({"markerId":"m1","positionTicks":0,"label":"A"})"));
    // This unit now holds a marker step that can be taken back and an import that cannot, so the
    // abort has to test the whole unit before it touches the marker.
    ASSERT_TRUE(
        rig.session.submit_with_hint(meta("imp2"), import, TrackRename{"t1", "gone"}, takes_back));
    const Project in_txn = rig.session.project();
    const std::uint64_t seq = rig.session.seq();
    auto aborted = rig.session.abort_txn(rig.minted);
    ASSERT_FALSE(aborted.has_value());
    EXPECT_EQ(rig.session.project(), in_txn);
    // An abort normally journals a txn.commit and then the inverses. The unchanged number shows
    // that not even the closing entry was written.
    EXPECT_EQ(rig.session.seq(), seq);
    ASSERT_TRUE(rig.session.open_txn().has_value());
    // The marker and the import are both still in the unit.
    EXPECT_EQ(rig.session.open_txn()->unit.forward.size(), 2u);
}

// Redo of a unit whose second step the project now refuses (the caller's
// hint left the added device in place): nothing is re-applied, the unit stays.
TEST(SessionUndo, RedoThatWouldFailPartWayChangesNothing) {
    SessionRig rig;
    ASSERT_TRUE(rig.submit("txn.begin", R"({"txnId":"A"})"));
    ASSERT_TRUE(rig.submit("mix.gain", R"({"trackId":"t1","gainDb":-3})"));
    const Cmd add = DeviceAdd{"t1", "d1", DeviceKind::Synth};
    // The recorded inverse names a removal, but the sequence for undo is empty. Undoing the
    // transaction therefore restores the gain and leaves d1 on the track.
    auto added = rig.session.submit_with_hint(meta("add"), add, DeviceRemove{"t1", "d1"}, {});
    ASSERT_TRUE(added.has_value()) << added.error().message();
    ASSERT_TRUE(rig.submit("txn.commit", R"({"txnId":"A"})"));
    ASSERT_TRUE(rig.session.undo(rig.minted).value());
    // Taken after the undo: the gain is back to its old value and d1 is still present. Redo would
    // set the gain to -3 and then fail on adding d1, so a half-done redo would show as a changed
    // gain.
    const Project before = rig.session.project();
    const std::uint64_t seq = rig.session.seq();

    auto redone = rig.session.redo(rig.minted);
    ASSERT_FALSE(redone.has_value());
    EXPECT_EQ(redone.error().message(), "duplicate id: d1");
    EXPECT_EQ(rig.session.project(), before);
    EXPECT_EQ(rig.session.seq(), seq);
    EXPECT_EQ(rig.session.redo_stack().size(), 1u);
    EXPECT_TRUE(rig.session.undo_stack().empty());
}

// The journal fails on the first inverse entry: that step is taken back in
// memory and the unit stays on its stack.
TEST(SessionUndo, JournalFailureOnTheFirstInverseKeepsTheUnit) {
    SessionRig rig;
    ASSERT_TRUE(rig.submit("track.rename", R"({"trackId":"t1","name":"Lead"})"));
    const Project before = rig.session.project();
    // The control is shared with the sink inside the session, so the switch takes effect on the
    // next append.
    rig.sink->fail = true;
    auto undone = rig.session.undo(rig.minted);
    ASSERT_FALSE(undone.has_value());
    EXPECT_EQ(undone.error().kind(), CommandErrorKind::Io);
    EXPECT_EQ(rig.session.project(), before);
    EXPECT_EQ(rig.session.seq(), 1u);
    EXPECT_EQ(rig.session.undo_stack().size(), 1u);
    rig.sink->fail = false;
    // The same unit must work once the sink accepts writes again, which shows that the failed
    // attempt left its inverse commands intact.
    ASSERT_TRUE(rig.session.undo(rig.minted).value());
    EXPECT_EQ(rig.session.project().track("t1")->name, "t1");
}

// Entries k produce Track(t<k>) on a project of many tracks.
Session renamed_session(std::size_t entries, std::shared_ptr<ScriptedSink::Control> sink) {
    // The base tracks are cleared because their ids t1 to t3 would clash with the numbered ones
    // created here.
    Project p = base_project();
    p.tracks.clear();
    for (std::size_t k = 1; k <= entries; ++k)
        p.tracks.push_back(Track::create("t" + std::to_string(k), "x"));
    Session s = Session::with_sink(std::move(p), std::make_unique<ScriptedSink>(sink));
    // Entry k renames track t<k> and gets sequence number k, so an expected list of scopes can be
    // read straight from the cursor numbers.
    for (std::size_t k = 1; k <= entries; ++k) {
        auto r = s.submit_json(meta("e" + std::to_string(k)), "track.rename",
                               json::object({{"trackId", "t" + std::to_string(k)}, {"name", "y"}}));
        // EXPECT and not ASSERT, since the ASSERT macros return without a value and do not compile
        // in a function that returns a session.
        EXPECT_TRUE(r.has_value());
    }
    return s;
}

// Both ends are included. A query after cursor c on a session of n entries should match the range
// from c + 1 to n.
std::vector<ChangeScope> tracks_between(std::size_t first, std::size_t last) {
    std::vector<ChangeScope> out;
    for (std::size_t k = first; k <= last; ++k)
        out.push_back(ChangeScope::track("t" + std::to_string(k)));
    return out;
}

TEST(SessionChanges, CursorQueries) {
    auto sink = std::make_shared<ScriptedSink::Control>();
    Session three = renamed_session(3, sink);
    // A cursor is the last sequence number a reader has already seen. At 3 of 3 there is nothing
    // newer, and a cursor beyond the end, such as 7, is answered the same way.
    EXPECT_EQ(three.changes_since(3), ChangeFeed::unchanged());
    EXPECT_EQ(three.changes_since(7), ChangeFeed::unchanged());
    // Cursor 1 excludes entry 1 itself, which leaves the scopes of entries 2 and 3.
    EXPECT_EQ(three.changes_since(1), ChangeFeed::of(tracks_between(2, 3)));
    EXPECT_EQ(three.changes_since(0), ChangeFeed::of(tracks_between(1, 3)));
    EXPECT_EQ(three.changes_since(1).to_json(),
              js(R"({"scopes":[{"Track":"t2"},{"Track":"t3"}]})"));

    // The second session writes to the same sink, which already holds three lines. Its sequence
    // numbers still start at 1, as the arithmetic below depends on.
    Session many = renamed_session(600, sink);
    ASSERT_EQ(many.change_log().size(), Session::kChangeLogCapacity);
    // The log keeps the newest records and drops the oldest. With 600 entries and 89 as the oldest
    // kept, it holds 600 - 89 + 1 = 512 records.
    EXPECT_EQ(many.change_log().front().seq, 89u);
    EXPECT_EQ(many.changes_since(10), ChangeFeed::resync());
    // The exact edge: a reader at 87 still needs record 88, which is gone, so a partial answer
    // would hide a change. A reader at 88 needs 89 onwards, and all of that is still there.
    EXPECT_EQ(many.changes_since(87), ChangeFeed::resync());
    EXPECT_EQ(many.changes_since(88), ChangeFeed::of(tracks_between(89, 600)));
    EXPECT_EQ(many.changes_since(100), ChangeFeed::of(tracks_between(101, 600)));
    EXPECT_EQ(many.changes_since(10).to_json(), js(R"({"resync":true})"));
}

TEST(SessionChanges, RepeatedScopesAreReportedOnce) {
    SessionRig rig;
    ASSERT_TRUE(rig.submit("marker.set", R"({"markerId":"m1","positionTicks":0,"label":"A"})"));
    ASSERT_TRUE(rig.submit("track.rename", R"({"trackId":"t1","name":"Lead"})"));
    ASSERT_TRUE(rig.submit("marker.set", R"({"markerId":"m2","positionTicks":10,"label":"B"})"));
    ASSERT_TRUE(rig.submit("txn.begin", R"({"txnId":"A"})"));  // makes no record
    // Records 1 and 3 both touch the markers. The scope is listed once, at the place of its first
    // appearance, so it comes before the track.
    EXPECT_EQ(rig.session.changes_since(0),
              ChangeFeed::of({ChangeScope::markers(), ChangeScope::track("t1")}));
    // The begin entry raised the sequence number to 4, but the newest change record is 3. A cursor
    // at 3 has missed no change to the project, so no refresh is asked for.
    EXPECT_EQ(rig.session.changes_since(3), ChangeFeed::unchanged());
    EXPECT_EQ(rig.session.changes_since(0).to_json(),
              js(R"({"scopes":["Markers",{"Track":"t1"}]})"));
}

// A session opened from a journal already in its checkpoint has entries but
// no change records: an older cursor must refresh, not be told "unchanged".
TEST(SessionChanges, EmptyLogBelowTheSequenceAsksForResync) {
    auto sink = std::make_shared<ScriptedSink::Control>();
    Session written = renamed_session(3, sink);
    // The last argument says how many leading entries the given project already contains. Here it
    // is all three, so nothing is replayed and no change records arise.
    auto opened = Session::resume(written.project(), written.entries(), 3);
    ASSERT_TRUE(opened.has_value());
    EXPECT_TRUE(opened->change_log().empty());
    EXPECT_EQ(opened->changes_since(0), ChangeFeed::resync());
    EXPECT_EQ(opened->changes_since(2), ChangeFeed::resync());
    // A cursor equal to the sequence number is up to date even though the log is empty.
    EXPECT_EQ(opened->changes_since(3), ChangeFeed::unchanged());
}

// Writes a journal through a session with every kind of entry: plain steps,
// a nested transaction, an undo and a redo.
struct Written {
    // The project from before the first entry; a full replay has to begin from it.
    Project start;
    Session session;
};
Written write_history() {
    auto sink = std::make_shared<ScriptedSink::Control>();
    // Passed to the session as a copy, because the untouched original is returned alongside it.
    Project start = base_project();
    Session s = Session::with_sink(start, std::make_unique<ScriptedSink>(sink));
    SequenceMeta minted("auto");
    int n = 0;
    auto submit = [&](std::string_view name, std::string_view params) {
        auto r = s.submit_json(meta("w" + std::to_string(++n)), name, js(params));
        EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error().message());
    };
    submit("marker.set", R"({"markerId":"m1","positionTicks":960,"label":"Intro"})");
    submit("txn.begin", R"({"txnId":"A"})");
    submit("track.rename", R"({"trackId":"t1","name":"Lead"})");
    // The inner begin and commit are accepted but not journaled. Nine submissions minus these two,
    // plus one entry each for the undo and the redo, give nine entries.
    submit("txn.begin", R"({"txnId":"B"})");
    submit("mix.gain", R"({"trackId":"t1","gainDb":-3.5})");
    submit("txn.commit", R"({"txnId":"B"})");
    submit("txn.commit", R"({"txnId":"A"})");
    submit("project.setTempo", R"({"bpm":128})");
    // Takes back the tempo, the newest unit, and the redo sets it again. This puts an inverse and
    // a repeated command into the journal for replay.
    EXPECT_TRUE(s.undo(minted).value());
    EXPECT_TRUE(s.redo(minted).value());
    submit("section.set", R"({"sectionId":"s1","name":"Verse","startTicks":3840})");
    return {std::move(start), std::move(s)};
}

TEST(SessionResume, ReplayLandsOnTheSameProjectAndTip) {
    Written w = write_history();
    // Through the line form, as a package reads it.
    std::vector<Envelope> read;
    // Going through text shows that the stored hashes still match after the entries have been
    // written out and parsed.
    for (const auto& e : w.session.entries())
        read.push_back(Envelope::from_line(e.to_jsonl()).value());
    // Zero means that the project contains none of the entries, so all nine are replayed.
    auto resumed = Session::resume(w.start, read, 0);
    ASSERT_TRUE(resumed.has_value()) << resumed.error().message();
    EXPECT_EQ(resumed->tip(), w.session.tip());
    EXPECT_EQ(resumed->seq(), w.session.seq());
    EXPECT_EQ(resumed->project(), w.session.project());
    EXPECT_FALSE(resumed->open_txn().has_value());
    EXPECT_TRUE(resumed->redo_stack().empty());
    // Replay does not write the entries to the resumed session's sink a second time.
    EXPECT_EQ(resumed->sink().len(), 0u);
    // marker, the transaction, tempo, the undo's inverse, the redo's step, section.
    ASSERT_EQ(resumed->undo_stack().size(), 6u);
    // Unit 1 is the committed transaction, with the rename and the nested gain change folded
    // together.
    EXPECT_EQ(resumed->undo_stack()[1].forward.size(), 2u);
    EXPECT_EQ(resumed->changes_since(0), w.session.changes_since(0));

    // Undo after resume takes back the newest entry alone.
    SequenceMeta minted("after");
    ASSERT_TRUE(resumed->undo(minted).value());
    EXPECT_EQ(resumed->project().section("s1"), nullptr);
}

TEST(SessionResume, CheckpointedEntriesAreNotReplayedButStayDuplicates) {
    Written w = write_history();
    // The final project is passed with a count equal to the sequence number, as if a checkpoint
    // had been taken after the last entry.
    auto resumed = Session::resume(w.session.project(), w.session.entries(), w.session.seq());
    ASSERT_TRUE(resumed.has_value());
    EXPECT_EQ(resumed->project(), w.session.project());
    EXPECT_TRUE(resumed->undo_stack().empty());
    EXPECT_EQ(resumed->tip(), w.session.tip());
    for (const auto& e : w.session.entries()) {
        // Reuses each old id for a different command. Removing m1 would alter the project if it
        // ran, so the comparison after the loop shows that none of the repeats did.
        auto again = resumed->submit_json(EntryMeta{e.id, e.ts, e.actor}, "marker.remove",
                                          js(R"({"markerId":"m1"})"));
        ASSERT_TRUE(again.has_value());
        EXPECT_TRUE(again->duplicate) << e.id;
    }
    EXPECT_EQ(resumed->project(), w.session.project());
}

// Replay failures: the first broken link before anything is applied, a
// decoding failure with its place, others unchanged.
TEST(SessionResume, Refusals) {
    Written w = write_history();
    const std::vector<Envelope>& good = w.session.entries();

    std::vector<Envelope> tampered = good;
    // The stored hash is left as it was, so the hash computed from the altered entry no longer
    // matches it.
    tampered[1].ts = "2027-01-01T00:00:00Z";
    auto broken = Session::resume(w.start, tampered, 0);
    ASSERT_FALSE(broken.has_value());
    EXPECT_TRUE(broken.error().message().starts_with("envelope error: hash mismatch on " +
                                                     good[1].id + ": stored "))
        << broken.error().message();

    // Recomputes the hashes from the genesis value onwards, with each entry linked to the one
    // before. Without this, an altered entry would be stopped by the hash check and the decoding
    // and apply errors below would not be reached. The list is taken by value, so the caller's
    // entries keep their old hashes.
    auto rechain = [](std::vector<Envelope> entries) {
        std::string tip(kGenesisHash);
        for (auto& e : entries) {
            e = e.finalize(tip).value();
            tip = e.hash;
        }
        return entries;
    };

    std::vector<Envelope> undecodable = good;
    // A number where the name must be a string. Index 2 is the rename, counted from zero, and the
    // error text reports that same index.
    undecodable[2].params = js(R"({"trackId":"t1","name":7})");
    auto bad_params = Session::resume(w.start, rechain(undecodable), 0);
    ASSERT_FALSE(bad_params.has_value());
    EXPECT_EQ(bad_params.error().kind(), CommandErrorKind::SchemaViolation);
    EXPECT_TRUE(
        bad_params.error().message().starts_with("schema violation: replay track.rename at 2: "))
        << bad_params.error().message();

    std::vector<Envelope> refused = good;
    // The shape is valid this time, so decoding succeeds and the project itself refuses the track.
    // That message comes through without the replay prefix.
    refused[2].params = js(R"({"trackId":"nope","name":"x"})");
    auto apply_error = Session::resume(w.start, rechain(refused), 0);
    ASSERT_FALSE(apply_error.has_value());
    EXPECT_EQ(apply_error.error().message(), "unknown track: nope");

    std::vector<Envelope> newer = good;
    newer[0].name = "clip.teleport";
    auto unknown = Session::resume(w.start, rechain(newer), 0);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().kind(), CommandErrorKind::UnknownCommand);
    // The payload is the bare command name, without the text that the full message puts in front.
    EXPECT_EQ(unknown.error().payload(), "clip.teleport");
}

// A transaction becomes an undo unit at its outermost commit. The journal here has a begin and no
// commit, so the rename stays in the project but there is no unit for it.
TEST(SessionResume, JournalEndingInsideATransactionKeepsItsStepsWithoutUndo) {
    SessionRig rig;
    ASSERT_TRUE(rig.submit("txn.begin", R"({"txnId":"A"})"));
    ASSERT_TRUE(rig.submit("track.rename", R"({"trackId":"t1","name":"Lead"})"));
    auto resumed = Session::resume(base_project(), rig.session.entries(), 0);
    ASSERT_TRUE(resumed.has_value());
    EXPECT_EQ(resumed->project().track("t1")->name, "Lead");
    EXPECT_FALSE(resumed->open_txn().has_value());
    EXPECT_TRUE(resumed->undo_stack().empty());
}

// An aborted transaction closes its bracket in the journal, so after a resume
// the edits that followed it are still undone one at a time.
TEST(SessionResume, AbortedTransactionDoesNotSwallowLaterEdits) {
    // An abort at a single level ends the transaction at once. With a nested level, the outer one
    // stays open after the abort until its own commit is submitted.
    for (const bool nested : {false, true}) {
        SessionRig rig;
        ASSERT_TRUE(rig.submit("txn.begin", R"({"txnId":"A"})"));
        if (nested) ASSERT_TRUE(rig.submit("txn.begin", R"({"txnId":"B"})"));
        ASSERT_TRUE(rig.submit("marker.set", R"({"markerId":"m1","positionTicks":0,"label":"A"})"));
        ASSERT_TRUE(rig.session.abort_txn(rig.minted));
        // This commit is answered with an error and still ends the aborted transaction, which is
        // why the renames below are accepted.
        if (nested) EXPECT_FALSE(rig.submit("txn.commit", R"({"txnId":"A"})").has_value());
        EXPECT_FALSE(rig.session.open_txn().has_value());
        ASSERT_TRUE(rig.submit("track.rename", R"({"trackId":"t1","name":"Lead"})"));
        ASSERT_TRUE(rig.submit("track.rename", R"({"trackId":"t2","name":"Bass"})"));

        auto resumed = Session::resume(base_project(), rig.session.entries(), 0);
        ASSERT_TRUE(resumed.has_value());
        EXPECT_EQ(resumed->project(), rig.session.project());
        EXPECT_EQ(resumed->tip(), rig.session.tip());
        ASSERT_FALSE(resumed->undo_stack().empty());
        // If the bracket were still open on replay, both renames would be gathered into it. The
        // newest unit holding the second rename alone shows that it was closed.
        EXPECT_EQ(resumed->undo_stack().back().forward,
                  (std::vector<Cmd>{TrackRename{"t2", "Bass"}}));
        SequenceMeta minted("r");
        ASSERT_TRUE(resumed->undo(minted).value());
        EXPECT_EQ(resumed->project().track("t2")->name, "t2");
        EXPECT_EQ(resumed->project().track("t1")->name, "Lead");
        ASSERT_TRUE(resumed->undo(minted).value());
        EXPECT_EQ(resumed->project().track("t1")->name, "t1");
    }
}

Clip audio_clip(std::string id, std::string hash, std::uint64_t start) {
    Clip c = Clip::new_catalog(std::move(id), std::move(hash), start, 960, 0);
    // Starts out online, so a clip found offline later must have been marked by the call under
    // test.
    c.offline = false;
    return c;
}

// A clip is online when a file name equals its hash, or equals it once a single extension is
// removed. "f00d.wav" serves "f00d", while "beef.tar.gz" reduces to "beef.tar" and does not serve
// "beef". An empty hash matches nothing, not even ".wav".
TEST(SessionOffline, ClipsAreOnlineExactlyWhenTheirAssetFileIsThere) {
    Project p = base_project();
    auto& clips = p.tracks[0].clips;
    clips.push_back(audio_clip("exact", "abc", 0));
    clips.push_back(audio_clip("ext", "f00d", 1000));
    clips.push_back(audio_clip("prefix", "abcd", 2000));  // only "abcdef.wav" begins with it
    clips.push_back(audio_clip("unhashed", "", 3000));
    clips.push_back(audio_clip("twodots", "beef", 4000));
    Clip notes = Clip::new_midi("notes", 5000, 960);
    // A MIDI clip has no asset file to miss. It starts out wrongly marked, so the call must clear
    // the flag and not merely skip the clip.
    notes.offline = true;
    clips.push_back(notes);
    Session s = Session::with_sink(std::move(p), nullptr);

    struct Case {
        std::set<std::string> names;
        std::vector<bool> offline;  // exact, ext, prefix, unhashed, twodots, notes
    };
    const std::vector<Case> cases = {
        {{"abc", "f00d.wav", "abcdef.wav", "beef.tar.gz"}, {false, false, true, true, true, false}},
        {{"abc.flac", "f00d", "abcd.wav", ".wav"}, {false, false, false, true, true, false}},
        {{}, {true, true, true, true, true, false}},
    };
    // The cases run in turn on one session, so flags have to change in both directions: "abcd" is
    // offline, then online, then offline again.
    for (const auto& c : cases) {
        s.mark_offline_by(c.names);
        const auto& got = s.project().tracks[0].clips;
        // Stops the test on a size mismatch, since the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(got.size(), c.offline.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].offline, c.offline[i]) << got[i].id;
    }
}

}  // namespace
