/*
 * Submits commands to a session and checks what each outcome leaves behind in the project, the
 * journal, the undo stack and the set of seen ids. An accepted journaled command must show up in
 * all of them, while a refused one must leave them alone. Transactions are run as tables of steps,
 * covering nesting, commit and abort. Write failures come from the rig's scripted sink, which
 * refuses whole entries, and from a real file with a byte budget, which can break off in the
 * middle of a line. In both cases the project must not silently drift from the journal.
 */
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace velkor::timeline_core;
using namespace velkor::timeline_core::testing;

// A newline at the very end adds no empty line, but a last line without one is still returned. A
// torn line at the end of the file would therefore reach the chain check and not go unnoticed.
std::vector<std::string> split_submit_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Ids count up from 1 behind the prefix, and the time moves on by one second per call from a fixed
// start. No clock is read for the expected values, so they are the same on every run.
TEST(SequenceMeta, MintsNumberedIdsAndWholeSecondUtcTimes) {
    SequenceMeta source("undo", Actor{ActorKind::Copilot, "copilot"});
    const Cmd cmd = TxnCommit{"x"};
    const EntryMeta first = source.next_meta(cmd);
    // The same command is passed twice, so the differences between the two results come from the
    // source's counter alone.
    const EntryMeta second = source.next_meta(cmd);
    EXPECT_EQ(first.id, "undo-1");
    EXPECT_EQ(first.ts, "2026-01-01T00:00:00Z");
    EXPECT_EQ(second.id, "undo-2");
    EXPECT_EQ(second.ts, "2026-01-01T00:00:01Z");
    EXPECT_EQ(second.actor, (Actor{ActorKind::Copilot, "copilot"}));
}

TEST(SessionSubmit, JournaledCommandsChainAndBecomeUndoUnits) {
    SessionRig rig;
    auto a = rig.submit("marker.set", R"({"markerId":"m1","positionTicks":960,"label":"Intro"})");
    auto b = rig.submit("track.rename", R"({"trackId":"t2","name":"Bass"})");
    auto c = rig.submit("project.setTempo", R"({"bpm":96.5})");
    ASSERT_TRUE(a && b && c);
    // The result lists the touched scopes first and then the entry's sequence number; the last
    // flag marks a duplicate.
    EXPECT_EQ(*a, (Submitted{{ChangeScope::markers()}, 1, true, true, false}));
    EXPECT_EQ(*b, (Submitted{{ChangeScope::track("t2")}, 2, true, true, false}));
    EXPECT_EQ(c->seq, 3u);

    const Session& s = rig.session;
    EXPECT_EQ(s.project().track("t2")->name, "Bass");
    EXPECT_EQ(s.undo_stack().size(), 3u);
    EXPECT_EQ(s.undo_stack()[1].forward, (std::vector<Cmd>{TrackRename{"t2", "Bass"}}));
    // Each command in a unit has its own group of inverse commands. The one here holds the old
    // name, which for this base track equals its id.
    EXPECT_EQ(s.undo_stack()[1].groups, (std::vector<std::vector<Cmd>>{{TrackRename{"t2", "t2"}}}));

    // Entry 2 as written: the typed command's params, its inverse, {"ok": true}.
    const Envelope& e = s.entries()[1];
    EXPECT_EQ(e.id, "e2");
    EXPECT_EQ(e.params, js(R"({"trackId":"t2","name":"Bass"})"));
    // Stops the test before the inverse is read if the entry has none.
    ASSERT_TRUE(e.inverse.has_value());
    EXPECT_EQ(e.inverse->name, "track.rename");
    EXPECT_EQ(e.inverse->params, js(R"({"trackId":"t2","name":"t2"})"));
    EXPECT_EQ(e.result, result_ok());

    // The sink holds exactly the entries, and they form one chain to the tip.
    ASSERT_EQ(rig.sink->lines.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(rig.sink->lines[i], s.entries()[i].to_jsonl());
    // Checks the links from the written lines alone, without help from the session. The last hash
    // and the count must then agree with what the session holds in memory.
    auto chain = verify_lines(rig.sink->lines);
    ASSERT_TRUE(chain.has_value());
    EXPECT_EQ(chain->tip_hash, s.tip());
    EXPECT_EQ(chain->count, 3u);
}

// Refusals before anything is applied leave the session as it was, and the
// refused id may be used again.
TEST(SessionSubmit, RefusalsLeaveTheSessionUntouched) {
    // Each row is refused for a different reason: an unknown name, missing params, an unknown
    // track, a commit with nothing open, and an import without an inverse from its host.
    struct Case {
        const char* name;
        const char* params;
        CommandErrorKind kind;
        const char* message;  // prefix of the display text
    };
    const std::vector<Case> cases = {
        {"clip.teleport", "{}", CommandErrorKind::UnknownCommand, "unknown command: clip.teleport"},
        {"marker.set", R"({"markerId":"m1","positionTicks":960})",
         CommandErrorKind::SchemaViolation, "schema violation: marker.set: "},
        {"track.rename", R"({"trackId":"nope","name":"x"})", CommandErrorKind::UnknownTrack,
         "unknown track: nope"},
        {"txn.commit", R"({"txnId":"a"})", CommandErrorKind::Txn,
         "transaction error: txn.commit without open txn"},
        {"import.audio", R"({"sourcePath":"/tmp/a.wav","targetTrackId":"t1"})",
         CommandErrorKind::InvalidParams,
         "invalid params: import commands must be submitted via submit_with_hint (host supplies "
         "the inverse of the "
         "material it places)"},
    };
    for (const auto& c : cases) {
        SessionRig rig;
        // One accepted entry comes first, so that "unchanged" is tested against a session that has
        // a tip, an undo unit and a journal line to lose.
        ASSERT_TRUE(rig.submit("marker.set", R"({"markerId":"m0","positionTicks":0,"label":"A"})"));
        const Project before = rig.session.project();
        const std::string tip = rig.session.tip();

        // Calls the session directly, because the rig's own submit would mint a new id and the
        // retry below needs the same one.
        auto r = rig.session.submit_json(meta("again"), c.name, js(c.params));
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_EQ(r.error().kind(), c.kind) << c.name;
        // Compares the beginning only, since the schema message goes on with details that the
        // table does not spell out.
        EXPECT_TRUE(r.error().message().starts_with(c.message)) << r.error().message();
        EXPECT_EQ(rig.session.project(), before) << c.name;
        EXPECT_EQ(rig.session.seq(), 1u);
        EXPECT_EQ(rig.session.tip(), tip);
        EXPECT_EQ(rig.session.undo_stack().size(), 1u);
        EXPECT_EQ(rig.sink->lines.size(), 1u);
        // An id counts as seen only once its command was accepted. If a refusal recorded it, the
        // retry would be answered as a duplicate and do nothing.
        EXPECT_FALSE(rig.session.seen("again"));

        auto retry = rig.session.submit_json(meta("again"), "track.rename",
                                             js(R"({"trackId":"t1","name":"Keys"})"));
        ASSERT_TRUE(retry.has_value()) << c.name;
        EXPECT_FALSE(retry->duplicate);
        // The refused attempt used up no sequence number: the setup entry is 1 and the retry is 2.
        EXPECT_EQ(retry->seq, 2u);
    }
}

TEST(SessionSubmit, DuplicateIdIsAnsweredWithoutDoingAnything) {
    SessionRig rig;
    const json params = js(R"({"trackId":"t1","name":"Lead"})");
    ASSERT_TRUE(rig.session.submit_json(meta("same"), "track.rename", params));
    // A different command under the same id. The id alone decides, so the gain change is not
    // carried out and the reply has no scopes.
    auto again =
        rig.session.submit_json(meta("same"), "mix.gain", js(R"({"trackId":"t1","gainDb":-3})"));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, (Submitted{{}, 1, false, false, true}));
    EXPECT_EQ(rig.sink->lines.size(), 1u);
    // The gain still has its default value, which shows that the second command did not reach the
    // project.
    EXPECT_EQ(rig.session.project().track("t1")->gain, Num());
}

TEST(SessionSubmit, CommandThatIsNotJournaledIsOnlyApplied) {
    SessionRig rig;
    ASSERT_TRUE(rig.submit("marker.set", R"({"markerId":"m0","positionTicks":0,"label":"A"})"));
    const std::string tip = rig.session.tip();
    // The rig numbers its ids, so the marker was e1 and this command is e2.
    auto r = rig.submit("transport.play", "{}");
    ASSERT_TRUE(r.has_value());
    // The sequence number stays at 1, that of the marker, because no entry was added.
    EXPECT_EQ(*r, (Submitted{{}, 1, false, false, false}));
    EXPECT_EQ(rig.session.tip(), tip);
    EXPECT_EQ(rig.session.undo_stack().size(), 1u);
    EXPECT_EQ(rig.session.change_log().size(), 1u);
    // The id is remembered although there is no journal entry for it, unlike the id of a refused
    // command.
    EXPECT_TRUE(rig.session.seen("e2"));
}

// One table for the transaction states: each case runs its steps in order
// (submissions and aborts), each with the outcome it must have, then checks
// the journal, the undo stack and whether a transaction is left open.
TEST(SessionTxn, NestingCommitAndAbort) {
    // The reply to whatever is submitted between an inner abort and the outermost commit, and also
    // to that commit itself.
    constexpr const char* kAborted =
        "transaction error: transaction was aborted by an inner step: it applied nothing and "
        "cannot be committed";
    // An empty error means that the step must succeed, so expected successes and expected failures
    // go through the same comparison.
    struct Step {
        const char* name;  // "abort" for abort_txn, "undo" for undo
        const char* params;
        std::string error;  // empty: must succeed
    };
    // The journal column lists entry names for the whole run in order, including the inverses that
    // an abort writes.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> journal;
        std::size_t undo_units;
        bool open;
        bool project_as_before;  // the steps left the project as it started
    };
    const char* m1 = R"({"markerId":"m1","positionTicks":960,"label":"Verse"})";
    const char* rename = R"({"trackId":"t1","name":"Lead"})";
    const char* tempo = R"({"bpm":100})";
    // In the first case seven steps leave five entries, as the inner begin and commit write none.
    // In the abort case the closing txn.commit comes before the inverses, so a replay sees a
    // finished transaction followed by plain steps. In the last case the inner abort takes back
    // the marker as well as the rename. Level B is then gone, so a commit of B does not match A.
    // The commit of A reports the abort and also clears it, and the final tempo change becomes the
    // single undo unit.
    const std::vector<Case> cases = {
        {"nested commit folds both levels into one unit",
         {{"txn.begin", R"({"txnId":"A"})", ""},
          {"marker.set", m1, ""},
          {"txn.begin", R"({"txnId":"B"})", ""},
          {"track.rename", rename, ""},
          {"txn.commit", R"({"txnId":"B"})", ""},
          {"project.setTempo", tempo, ""},
          {"txn.commit", R"({"txnId":"A"})", ""}},
         {"txn.begin", "marker.set", "track.rename", "project.setTempo", "txn.commit"},
         1,
         false,
         false},
        {"commit of another id is refused and keeps the transaction",
         {{"txn.begin", R"({"txnId":"A"})", ""},
          {"txn.commit", R"({"txnId":"B"})",
           "transaction error: txn.commit id B does not match open A"}},
         {"txn.begin"},
         0,
         true,
         true},
        {"a transaction of steps that cannot be undone adds no unit",
         {{"txn.begin", R"({"txnId":"A"})", ""},
          {"transport.play", "{}", ""},
          {"txn.commit", R"({"txnId":"A"})", ""}},
         {"txn.begin", "txn.commit"},
         0,
         false,
         true},
        {"undo and redo wait for the commit",
         {{"txn.begin", R"({"txnId":"A"})", ""},
          {"undo", "", "transaction error: cannot undo with an open txn"},
          {"redo", "", "transaction error: cannot redo with an open txn"}},
         {"txn.begin"},
         0,
         true,
         true},
        {"abort of one level takes the steps back and closes the bracket",
         {{"txn.begin", R"({"txnId":"A"})", ""},
          {"marker.set", m1, ""},
          {"track.rename", rename, ""},
          {"abort", "", ""}},
         {"txn.begin", "marker.set", "track.rename", "txn.commit", "track.rename", "marker.remove"},
         0,
         false,
         true},
        {"abort without a transaction",
         {{"abort", "", "transaction error: no open txn to abort"}},
         {},
         0,
         false,
         true},
        {"aborted inner level refuses all but commit; the outermost commit closes it",
         {{"txn.begin", R"({"txnId":"A"})", ""},
          {"marker.set", m1, ""},
          {"txn.begin", R"({"txnId":"B"})", ""},
          {"track.rename", rename, ""},
          {"abort", "", ""},
          {"project.setTempo", tempo, kAborted},
          {"txn.begin", R"({"txnId":"C"})", kAborted},
          {"txn.commit", R"({"txnId":"B"})",
           "transaction error: txn.commit id B does not match open A"},
          {"txn.commit", R"({"txnId":"A"})", kAborted},
          {"project.setTempo", tempo, ""}},
         {"txn.begin", "marker.set", "track.rename", "txn.commit", "track.rename", "marker.remove",
          "project.setTempo"},
         1,
         false,
         false},
    };

    for (const auto& c : cases) {
        SessionRig rig;
        const Project start = rig.session.project();
        for (const auto& step : c.steps) {
            // Stays empty when the step succeeds, which is what the table uses for success.
            std::string error;
            const std::string name = step.name;
            if (name == "abort") {
                auto r = rig.session.abort_txn(rig.minted);
                if (!r) error = r.error().message();
            } else if (name == "undo" || name == "redo") {
                // Undo and redo return a different type from the other calls, so they have a
                // branch of their own. Both are expected to be refused in this table.
                auto r =
                    name == "undo" ? rig.session.undo(rig.minted) : rig.session.redo(rig.minted);
                if (!r) error = r.error().message();
            } else {
                auto r = rig.submit(step.name, step.params);
                if (!r) error = r.error().message();
            }
            EXPECT_EQ(error, step.error) << c.what << " at " << name;
        }
        // Checked after all the steps, so an entry written by a step that was refused would show
        // up here as an extra name.
        EXPECT_EQ(rig.entry_names(), c.journal) << c.what;
        EXPECT_EQ(rig.session.undo_stack().size(), c.undo_units) << c.what;
        EXPECT_EQ(rig.session.open_txn().has_value(), c.open) << c.what;
        // Checked in one direction only: a row with false makes no claim about the project.
        if (c.project_as_before) EXPECT_EQ(rig.session.project(), start) << c.what;
        // This also covers the row that writes nothing, where the tip of zero lines must equal the
        // tip of a new session.
        EXPECT_EQ(verify_lines(rig.sink->lines).value().tip_hash, rig.session.tip()) << c.what;
    }
}

TEST(SessionTxn, NestedUnitHoldsEveryUndoableStepInOrder) {
    SessionRig rig;
    ASSERT_TRUE(rig.submit("txn.begin", R"({"txnId":"A"})"));
    ASSERT_TRUE(
        rig.submit("marker.set", R"({"markerId":"m1","positionTicks":960,"label":"Verse"})"));
    // Accepted but not journaled: the outermost begin already opened the bracket, and the inner
    // level exists in memory alone.
    auto inner = rig.submit("txn.begin", R"({"txnId":"B"})");
    ASSERT_TRUE(inner);
    EXPECT_FALSE(inner->journaled);
    ASSERT_TRUE(rig.submit("track.rename", R"({"trackId":"t1","name":"Lead"})"));
    auto inner_commit = rig.submit("txn.commit", R"({"txnId":"B"})");
    ASSERT_TRUE(inner_commit);
    EXPECT_FALSE(inner_commit->journaled);
    // The inner commit folds its steps into the outer level. The undo stack stays empty until the
    // outer commit.
    EXPECT_TRUE(rig.session.undo_stack().empty());
    auto outer = rig.submit("txn.commit", R"({"txnId":"A"})");
    ASSERT_TRUE(outer);
    EXPECT_TRUE(outer->journaled);
    ASSERT_EQ(rig.session.undo_stack().size(), 1u);
    const UndoUnit& unit = rig.session.undo_stack()[0];
    EXPECT_EQ(unit.forward,
              (std::vector<Cmd>{MarkerSet{"m1", 960, "Verse", {}}, TrackRename{"t1", "Lead"}}));
    // One group per command, kept in forward order. Undo goes through the groups from the back, so
    // the track gets its name back before the marker is removed.
    EXPECT_EQ(unit.groups,
              (std::vector<std::vector<Cmd>>{{MarkerRemove{"m1"}}, {TrackRename{"t1", "t1"}}}));
}

TEST(SessionTxn, BracketWriteFailuresLeaveTheTransactionAsItWas) {
    SessionRig rig;
    // Set before the begin, so the very first entry of the transaction is the one refused.
    rig.sink->fail = true;
    auto begin = rig.submit("txn.begin", R"({"txnId":"A"})");
    ASSERT_FALSE(begin);
    EXPECT_EQ(begin.error().kind(), CommandErrorKind::Io);
    // A transaction open in memory without a begin in the journal would later write a commit that
    // matches nothing.
    EXPECT_FALSE(rig.session.open_txn().has_value());

    rig.sink->fail = false;
    ASSERT_TRUE(rig.submit("txn.begin", R"({"txnId":"A"})"));
    ASSERT_TRUE(rig.submit("track.rename", R"({"trackId":"t1","name":"Lead"})"));
    rig.sink->fail = true;
    auto commit = rig.submit("txn.commit", R"({"txnId":"A"})");
    ASSERT_FALSE(commit);
    ASSERT_TRUE(rig.session.open_txn().has_value());
    // The commit failed before it closed anything. The id and the collected rename are both kept,
    // so the same commit can be submitted again.
    EXPECT_EQ(rig.session.open_txn()->ids, std::vector<std::string>{"A"});
    EXPECT_EQ(rig.session.open_txn()->unit.forward.size(), 1u);

    rig.sink->fail = false;
    ASSERT_TRUE(rig.submit("txn.commit", R"({"txnId":"A"})"));
    // The second attempt yields exactly one unit, so the failed one had not already pushed it.
    EXPECT_EQ(rig.session.undo_stack().size(), 1u);

    // An abort whose closing entry cannot be written changes nothing either.
    ASSERT_TRUE(rig.submit("txn.begin", R"({"txnId":"B"})"));
    ASSERT_TRUE(rig.submit("track.rename", R"({"trackId":"t2","name":"Bass"})"));
    const Project before = rig.session.project();
    rig.sink->fail = true;
    ASSERT_FALSE(rig.session.abort_txn(rig.minted));
    // The closing entry is written before any inverse is applied, so its failure leaves the new
    // name of t2 in place.
    EXPECT_EQ(rig.session.project(), before);
    // The transaction is still open with its one step, and it can be committed or aborted again.
    ASSERT_TRUE(rig.session.open_txn().has_value());
    EXPECT_EQ(rig.session.open_txn()->unit.forward.size(), 1u);
}

// A journal write that fails after the command was applied: the command is
// refused and the project taken back, so memory never runs ahead of the
// journal. Table: how the change is taken back, and what is reported.
TEST(SessionJournalFailure, RollsBackTheUnjournaledChange) {
    // The command error's own "io: " prefix followed by the system's text for a full disk, which
    // the scripted sink reports.
    const std::string full = "io: No space left on device";
    struct Case {
        const char* what;
        // Chooses the call: true goes through submit_with_hint with the sequence below, false lets
        // the session work out the way back itself.
        bool hinted;
        std::vector<Cmd> hint_sequence;
        std::string message;
        bool restored;
    };
    // The second and third rows cannot be restored, so the message must tell the caller to reload.
    // In the third row the first rollback command would succeed and the second would fail on
    // "nope". The project then keeps the name "Lead" and does not stop halfway through the
    // rollback.
    const std::vector<Case> cases = {
        {"the effect's undo sequence", false, {}, full, true},
        // The sink's error is quoted whole, its own "io: " included.
        {"a hint without rollback",
         true,
         {},
         "io: " + full +
             "; the command mutated state but provided no rollback sequence\u2014reload the "
             "project before "
             "continuing",
         false},
        {"a rollback that fails",
         true,
         {TrackRename{"t1", "t1"}, TrackRename{"nope", "x"}},
         "io: " + full +
             "; in-memory journal rollback failed (unknown track: nope)\u2014reload the project "
             "before continuing",
         false},
    };
    for (const auto& c : cases) {
        SessionRig rig;
        ASSERT_TRUE(rig.submit("marker.set", R"({"markerId":"m0","positionTicks":0,"label":"A"})"));
        const Project before = rig.session.project();
        const std::string tip = rig.session.tip();
        // Switched on after the setup entry, so the command under test is applied to the project
        // first and then fails at the journal.
        rig.sink->fail = true;
        std::expected<Submitted, CommandError> r;
        if (c.hinted) {
            const Cmd cmd = TrackRename{"t1", "Lead"};
            // The rename has a valid inverse in the third argument, but the rollback uses the
            // sequence in the fourth. That is why an empty sequence counts as no rollback.
            r = rig.session.submit_with_hint(meta("x"), cmd, TrackRename{"t1", "t1"},
                                             c.hint_sequence);
        } else {
            r = rig.session.submit_json(meta("x"), "track.rename",
                                        js(R"({"trackId":"t1","name":"Lead"})"));
        }
        ASSERT_FALSE(r.has_value()) << c.what;
        EXPECT_EQ(r.error().message(), c.message) << c.what;
        EXPECT_EQ(r.error().kind(), CommandErrorKind::Io) << c.what;
        if (c.restored) {
            EXPECT_EQ(rig.session.project(), before) << c.what;
        } else {
            // Never half restored: the project is as the command left it.
            EXPECT_EQ(rig.session.project().track("t1")->name, "Lead") << c.what;
        }
        // Even where the project could not be restored, the bookkeeping stays at the one journaled
        // entry: its number, tip, undo unit and change record.
        EXPECT_EQ(rig.session.seq(), 1u) << c.what;
        EXPECT_EQ(rig.session.tip(), tip) << c.what;
        EXPECT_EQ(rig.session.undo_stack().size(), 1u) << c.what;
        EXPECT_EQ(rig.session.change_log().size(), 1u) << c.what;
        // The id stays free because its command did not reach the journal.
        EXPECT_FALSE(rig.session.seen("x")) << c.what;
    }
}

// Gives each test a directory of its own. The process id and the test name are part of the path,
// so test runs in parallel processes do not share files.
class SessionFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("velkor-session-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left. A path that does not
        // exist is no error for remove_all.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// A real file that takes only so many more bytes, as a full disk does.
class FullDiskFile final : public JournalFile {
  public:
    // The budget is shared with the test, which changes it while the journal owns the file.
    FullDiskFile(std::unique_ptr<JournalFile> real, std::shared_ptr<std::size_t> budget)
        : real_(std::move(real)), budget_(std::move(budget)) {}
    // Imitates a short write. With 40 bytes left and a longer line, the first call writes at most
    // 40 and reports that count; once the budget is at zero, the next call fails with "no space".
    // The journal therefore has part of a line on disk when it learns of the error.
    std::expected<std::size_t, std::error_code> write(std::string_view bytes) override {
        if (*budget_ == 0)
            return std::unexpected(std::make_error_code(std::errc::no_space_on_device));
        auto n = real_->write(bytes.substr(0, std::min(bytes.size(), *budget_)));
        // Subtracts what the real file accepted, which may be less than what was offered. A failed
        // write costs nothing.
        if (n) *budget_ -= *n;
        return n;
    }
    // Works even with an empty budget, so a partial line can still be cut off on a full disk. The
    // bytes removed are not added back to the budget.
    std::expected<void, std::error_code> truncate(std::uint64_t size) override {
        return real_->truncate(size);
    }
    std::expected<void, std::error_code> sync() override { return real_->sync(); }
    std::expected<std::uint64_t, std::error_code> size() override { return real_->size(); }

  private:
    std::unique_ptr<JournalFile> real_;
    std::shared_ptr<std::size_t> budget_;
};

// Disk full in the middle of a line: the command is refused and taken back,
// the file keeps only whole lines, and once there is room again the journal
// goes on as one chain that ends at the session's tip.
TEST_F(SessionFileTest, FullDiskMidLineRefusesTheCommandAndKeepsTheChain) {
    const fs::path path = dir_ / "journal.jsonl";
    // The largest value of the type, which in practice means no limit until the test lowers it.
    auto budget = std::make_shared<std::size_t>(static_cast<std::size_t>(-1));
    auto file = FileJournal::over(
        std::make_unique<FullDiskFile>(open_journal_file(path.string()).value(), budget), 0);
    ASSERT_TRUE(file.has_value());
    Session session =
        Session::with_sink(base_project(), std::make_unique<FileJournal>(std::move(*file)));

    ASSERT_TRUE(
        session.submit_json(meta("a"), "track.rename", js(R"({"trackId":"t1","name":"Lead"})")));
    // The state after the first accepted command, to which the refused one must return.
    const Project before = session.project();
    *budget = 40;  // part of the next line, not all of it
    auto refused =
        session.submit_json(meta("b"), "mix.gain", js(R"({"trackId":"t1","gainDb":-6.5})"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "io: No space left on device");
    EXPECT_EQ(session.project(), before);
    EXPECT_EQ(session.seq(), 1u);

    *budget = static_cast<std::size_t>(-1);
    // Uses the id "b" again. The refusal did not record it, so this is carried out as a new
    // command and not answered as a duplicate.
    ASSERT_TRUE(
        session.submit_json(meta("b"), "mix.gain", js(R"({"trackId":"t1","gainDb":-6.5})")));
    ASSERT_TRUE(
        session.submit_json(meta("c"), "track.rename", js(R"({"trackId":"t2","name":"Bass"})")));

    // The session is still open at this point, so the text is what the journal had written by the
    // time each submit returned.
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto chain = verify_lines(split_submit_lines(text));
    ASSERT_TRUE(chain.has_value()) << chain.error().message();
    // Entries a, b and c. A leftover piece of the refused line would sit in front of b's line, and
    // the chain check would then fail on it.
    EXPECT_EQ(chain->count, 3u);
    EXPECT_EQ(chain->tip_hash, session.tip());
}

TEST(SessionSubmit, ImportRecordsTheHostsInverse) {
    SessionRig rig;
    const Cmd import = ImportAudio{"/audio/kick.wav", "t1", {}, {}, {}, {}};
    // Renames t1 to the name it already has. It serves as a stand-alone inverse that is easy to
    // recognise in the entry and in the undo unit.
    const Cmd placed_back = TrackRename{"t1", "t1"};
    // The same command is given twice: once as the inverse for the journal entry and once as the
    // sequence that undo runs.
    auto r = rig.session.submit_with_hint(meta("imp"), import, placed_back, {placed_back});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_TRUE(r->journaled);
    const Envelope& e = rig.session.entries().back();
    EXPECT_EQ(e.name, "import.audio");
    ASSERT_TRUE(e.inverse.has_value());
    EXPECT_EQ(e.inverse->name, "track.rename");
    ASSERT_EQ(rig.session.undo_stack().size(), 1u);
    // The host's sequence becomes the unit's one group unchanged.
    EXPECT_EQ(rig.session.undo_stack()[0].groups, (std::vector<std::vector<Cmd>>{{placed_back}}));
}

// Repeated calls return the same pointer while the project does not change. After a change the
// session hands out a new copy, and a reader still holding the old one keeps seeing the old state.
TEST(SessionSubmit, SharedCopyIsReleasedByEveryChange) {
    SessionRig rig;
    auto first = rig.session.shared_project();
    EXPECT_EQ(rig.session.shared_project(), first);
    ASSERT_TRUE(rig.submit("track.rename", R"({"trackId":"t1","name":"Lead"})"));
    auto second = rig.session.shared_project();
    // The first pointer is still held here, so its address cannot have been reused and a different
    // address does mean a different copy.
    EXPECT_NE(second, first);
    EXPECT_EQ(first->track("t1")->name, "t1");
    EXPECT_EQ(second->track("t1")->name, "Lead");
}

}  // namespace
