// The dock model over a back end the test scripts: sending, polling,
// events, undo, reveal, clear, the MIDI queue and the demo transcript.

#include <gtest/gtest.h>

#include "assistant_test_support.hpp"
#include "scripted_backend.hpp"
#include "velkor/engine_client/stand_in_engine.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/assistant/studio_copilot_model.hpp"
#include "velkor/assistant/tarvix.hpp"

using namespace velkor::assistant;
using namespace velkor::assistant::testing;
using namespace velkor;
using Model = StudioCopilotModel;
using nlohmann::json;

namespace {

// Model, view model, saver and installed scheduler share one virtual clock, so polls and timers
// move when a test advances it. Each test starts with both key items deleted and a fresh model.
class DockModelTest : public AssistantEnv {
  protected:
    void SetUp() override {
        AssistantEnv::SetUp();
        foundation::install_scheduler(&clock);
        VantorelKeychain::item().deleteItem();
        TarvixKeychain::item().deleteItem();
        engine = std::make_shared<engine_client::AsyncStudioEngine>(
            std::make_unique<engine_client::StudioStandInEngine>());
        studio::StudioViewModelSeams vs;
        vs.scheduler = &clock;
        vs.saver = &saver;
        vm = std::make_unique<studio::StudioViewModel>(engine, vs);
        make();
    }
    // The model was built on the view model's raw pointer, so it goes first, then the view model,
    // then the engine. Callbacks that are due by then run last, while the clock is still there to
    // run them.
    void TearDown() override {
        model.reset();
        vm.reset();
        engine.reset();
        clock.runDue();
        AssistantEnv::TearDown();
    }
    // Replaces the model and its back end in mid-test, while the view model, engine and clock
    // stay. Turn numbers start again at 1 with the new back end, so a test that calls this scripts
    // polls[1] afresh.
    void make(QStringList arguments = {}) {
        auto b = std::make_unique<ScriptedBackend>();
        // Taken before the move, since b is null afterwards. The pointer lasts as long as the
        // model that owns the back end, and the next make() points it at the new one.
        backend = b.get();
        Model::Seams seams;
        seams.scheduler = &clock;
        seams.arguments = arguments;
        int n = 0;
        // The counter lives in the lambda, so ids differ only in their last byte: 1, 2, 3 and so
        // on. A new model counts from 1 again.
        seams.uuids = [n]() mutable {
            engine_client::Uuid u;
            u.bytes[15] = uint8_t(++n);
            return u;
        };
        model = std::make_unique<Model>(std::move(b), vm.get(), seams);
    }
    // The turn_id is 1 whichever turn the document is scripted for. Rows of a second turn still
    // come out as "2-...", so the model takes the number from the turn it polls and not from this
    // field.
    static std::string doc(const std::string& state, const json& events) {
        return json{{"turn_id", 1}, {"state", state}, {"events", events}}.dump();
    }
    // One timer firing of the poll loop.
    void tick() {
        // Exactly one poll period, so that the timer comes due once. Advancing the virtual clock
        // does not run Qt's own queue, hence the processEvents after it.
        clock.advance(Model::kPollSeconds);
        QCoreApplication::processEvents();
    }

    // Declared first so that it is destroyed last: the saver below, the view model and the model
    // all hold its address.
    foundation::VirtualScheduler clock{100.0, 1.7e9};
    studio::StudioProjectSaver saver{&clock};
    std::shared_ptr<engine_client::AsyncStudioEngine> engine;
    std::unique_ptr<studio::StudioViewModel> vm;
    // Not owned: the model holds the back end, and this is only a way in for scripting answers and
    // reading what was sent.
    ScriptedBackend* backend = nullptr;
    std::unique_ptr<Model> model;
};

// The seq is what lets the model tell a re-sent event from a new one, so events of one turn need
// different numbers unless a repeat is what is tested.
json delta(int seq, const std::string& text) {
    return {{"seq", seq}, {"type", "text_delta"}, {"text", text}};
}
// A null region leaves the key out altogether instead of sending a JSON null. The tier decides
// whether the row can be undone later: "perform" counts as a change, "read" does not.
json started(int seq, const std::string& call, const std::string& tier = "perform",
             json region = nullptr) {
    json e = {{"seq", seq},      {"type", "tool_call_started"},
              {"call_id", call}, {"tool", "studio_clip_duplicate"},
              {"tier", tier},    {"args_summary", "{}"}};
    if (!region.is_null()) e["region"] = region;
    return e;
}
// Carries no tool name or tier; the call_id alone ties it to the row that started() opened.
json finished(int seq, const std::string& call, bool ok) {
    return {{"seq", seq},
            {"type", "tool_call_finished"},
            {"call_id", call},
            {"ok", ok},
            {"result_summary", ok ? "done" : "refused"}};
}

}  // namespace

TEST_F(DockModelTest, DraftsOfBlanksOrWhileRunningStay) {
    // Nothing but white space counts as empty: send() neither clears the draft nor reaches the
    // back end.
    model->setDraft(" \n\t ");
    model->send();
    EXPECT_EQ(model->draft(), " \n\t ");
    EXPECT_TRUE(backend->sent.empty());
    backend->polls[1] = {doc("running", json::array())};
    // Blanks at both ends are cut before sending and the words between stay as typed. An accepted
    // draft is cleared.
    model->setDraft("  tighten timing \n");
    model->send();
    EXPECT_EQ(model->draft(), "");
    ASSERT_EQ(backend->sent.size(), 1u);
    EXPECT_EQ(backend->sent[0].text, "tighten timing");
    EXPECT_TRUE(model->running());
    // With a turn running, send() is refused and the text stays in the box, so the user does not
    // lose it.
    model->setDraft("again");
    model->send();
    EXPECT_EQ(model->draft(), "again");
    EXPECT_EQ(backend->sent.size(), 1u);
}

TEST_F(DockModelTest, EventsBuildBubblesAndRowsOnceEach) {
    model->setSystemPromptOverride("persona");
    // The script is keyed by turn number, and each poll takes the next document in the list. Poll
    // one joins "Hel" and "lo" into one bubble. Poll two skips 0 and 1 as seen, opens a row for
    // c1, finds no row for "unknown", and starts a second bubble, because the row now stands
    // between the texts. Poll three completes c1 and ends the turn. With the question that makes
    // four entries.
    backend->polls[1] = {
        doc("running", json::array({delta(0, "Hel"), delta(1, "lo")})),
        // Re-sent events apply once; bad documents' events are skipped.
        doc("running",
            json::array({delta(0, "Hel"), delta(1, "lo"), json("not an object"),
                         json{{"type", "text_delta"}, {"text", "no seq"}}, started(2, "c1"),
                         finished(3, "unknown", true), delta(4, " again")})),
        doc("done", json::array({finished(5, "c1", true)}))};
    model->sendText("hi");
    EXPECT_EQ(backend->sent[0].systemPromptOverride, std::optional<std::string>("persona"));
    tick();
    tick();
    // Read between the ticks because the row opens in the second poll and finishes in the third.
    // Its time must be that of the start, and the finish must not move it.
    const double secondPoll = clock.wallSeconds();
    tick();
    EXPECT_FALSE(model->running());
    EXPECT_EQ(model->currentTurn(), std::nullopt);
    const auto& e = model->entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].message()->text, "hi");
    EXPECT_EQ(e[1].message()->text, "Hello");
    EXPECT_EQ(e[1].message()->role, Model::Role::assistant);
    ASSERT_NE(e[2].tool(), nullptr);
    // Turn number, dash, call id.
    EXPECT_EQ(e[2].tool()->id, "1-c1");
    EXPECT_EQ(e[2].tool()->ok, std::optional<bool>(true));
    EXPECT_EQ(e[2].tool()->at, secondPoll);
    EXPECT_EQ(e[3].message()->text, " again");
    // Whole rows are compared, so the completion has to reach the log's row as well as the one in
    // the transcript.
    EXPECT_EQ(model->actionLog().at(0), *e[2].tool());
    // A later poll does not come: the timer stopped with the turn.
    const auto polls = backend->polled.size();
    tick();
    EXPECT_EQ(backend->polled.size(), polls);
}

// Both turns use seq 0 and call id c1. The list of applied events therefore has to start over with
// each turn, or the second row would be dropped as a repeat, and the row id needs the turn number
// to stay unique.
TEST_F(DockModelTest, TwoTurnsWithOneCallIdMakeTwoRows) {
    backend->polls[1] = {doc("done", json::array({started(0, "c1")}))};
    backend->polls[2] = {doc("done", json::array({started(0, "c1")}))};
    model->sendText("a");
    tick();
    // The tick before this has ended turn one; a send during a running turn would be ignored and
    // there would be no turn 2.
    model->sendText("b");
    tick();
    ASSERT_EQ(model->actionLog().size(), 2u);
    EXPECT_EQ(model->actionLog()[0].id, "1-c1");
    EXPECT_EQ(model->actionLog()[1].id, "2-c1");
}

TEST_F(DockModelTest, EndsOfATurn) {
    // One way for a turn to end, with the status text and whether a diagnosis is expected beside
    // it. An empty status means that no text may be shown.
    struct Case {
        const char* name;
        std::optional<CopilotResult<std::string>> poll;  // none: the back end knows no such turn
        std::optional<std::string> status;
        bool diagnosis;
    };
    // Two cases look alike but end differently. "[1]" is valid JSON but no object, so the turn
    // counts as missing and says so. "{}" is an object without a state, which counts as failed and
    // leaves the status empty. A turn_error event fills the diagnosis instead of the status text.
    const std::vector<Case> cases = {
        {"an unknown turn", std::nullopt, "Vantorel's turn went missing.", false},
        {"not an object", CopilotResult<std::string>("[1]"), "Vantorel's turn went missing.",
         false},
        {"cancelled", CopilotResult<std::string>(doc("cancelled", json::array())), "Stopped.",
         false},
        {"a missing state counts as failed", CopilotResult<std::string>("{}"), std::nullopt, false},
        {"a turn error",
         CopilotResult<std::string>(doc(
             "failed", json::array({json{{"seq", 0},
                                         {"type", "turn_error"},
                                         {"message", "endpoint returned 401 Unauthorized: {}"}}}))),
         std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model for each case, so that no status or diagnosis is left from the case before
        // and the turn is number 1 again.
        make();
        if (c.poll) backend->polls[1] = {*c.poll};
        model->sendText("x");
        // Still running before the first poll, which shows that the poll's answer is what ends the
        // turn.
        EXPECT_TRUE(model->running());
        tick();
        EXPECT_FALSE(model->running());
        EXPECT_EQ(model->statusText(), c.status);
        EXPECT_EQ(model->statusDiagnostic().has_value(), c.diagnosis);
        // The user's question stays in the transcript however the turn ends.
        EXPECT_EQ(model->entries().at(0).message()->text, "x");
    }
    // A refused send: its description, nothing polled.
    make();
    // The failure comes back from the send itself, so the model is idle again without a tick and
    // no poll timer may be left behind.
    backend->sendFailure = copilot_unavailable();
    model->sendText("x");
    EXPECT_FALSE(model->running());
    EXPECT_EQ(model->statusText(), std::optional<std::string>(kCopilotUnavailable));
    tick();
    EXPECT_TRUE(backend->polled.empty());
}

TEST_F(DockModelTest, ATurnErrorIsDiagnosedWithEchoedKeysMasked) {
    defaults->setValue(VantorelConfig::kEndpointKey, "http://host:4000/v1");
    defaults->setValue(VantorelConfig::kModelKey, "llama");
    ASSERT_TRUE(VantorelKeychain::item().set("sk-secret-key"));
    // Long enough to show that the detail is passed on whole and not cut.
    const std::string body(400, 'b');
    backend->polls[1] = {doc("failed", json::array({json{{"seq", 0},
                                                         {"type", "turn_error"},
                                                         {"message",
                                                          "endpoint returned 401 Unauthorized: key "
                                                          "sk-secret-key " +
                                                              body}}}))};
    model->sendText("x");
    tick();
    ASSERT_TRUE(model->statusDiagnostic().has_value());
    // The 401 in the message selects this kind. The text up to the first colon is dropped, and
    // what follows becomes the detail, with the stored key replaced by three dots wherever the
    // endpoint echoed it.
    EXPECT_EQ(model->statusDiagnostic()->kind, VantorelDiagnostic::Kind::keyRejected);
    EXPECT_EQ(model->statusDiagnostic()->headline, "host:4000 refused Vantorel's stored key.");
    EXPECT_EQ(model->statusDiagnostic()->detail, std::optional<std::string>("key ••• " + body));
    VantorelKeychain::item().deleteItem();
}

// The other service's key, stored but unread behind a locked keyring, was never
// sent, so masking the error needs no read of it: the error shows at once.
TEST_F(DockModelTest, ATurnErrorNeverWaitsForAnUnreadKey) {
    defaults->setValue(VantorelConfig::kEndpointKey, "http://host:4000/v1");
    defaults->setValue(VantorelConfig::kModelKey, "llama");
    ASSERT_TRUE(VantorelKeychain::item().set("sk-secret-key"));
    // A refused write leaves the item unread, as at start-up.
    secrets.failWrites = 5;
    (void)TarvixKeychain::item().set("refused");
    secrets.failWrites.reset();
    // Written straight into the store, past the item object, so the item has not seen the value
    // and would have to read the keyring to learn it.
    secrets.items[{TarvixKeychain::kAccount, TarvixKeychain::kService}] = "tv-stored";
    secrets.holdReads = true;
    backend->polls[1] = {doc("failed", json::array({json{{"seq", 0},
                                                         {"type", "turn_error"},
                                                         {"message",
                                                          "endpoint returned 401 Unauthorized: key "
                                                          "sk-secret-key"}}}))};
    model->sendText("x");
    // Counted after the send, so that only reads made while the error is handled would show up as
    // a difference.
    const int reads = secrets.reads.load();
    tick();
    EXPECT_EQ(secrets.reads.load(), reads);  // nothing waited on the keyring
    ASSERT_TRUE(model->statusDiagnostic().has_value());
    // The key that was sent is already known to its item and is still masked without a read.
    EXPECT_EQ(model->statusDiagnostic()->detail, std::optional<std::string>("key •••"));
    secrets.answerHeldReads();
    secrets.holdReads = false;
    VantorelKeychain::item().deleteItem();
}

// A locked keyring holds the turn, never the window: the question shows and the
// turn reads as running at once; it goes out when the keyring answers, and a
// cancel meanwhile sends nothing.
TEST_F(DockModelTest, ATurnWaitsForALockedKeyringWithoutHoldingTheWindow) {
    // Both passes set up the same locked keyring; they differ only in whether the turn is
    // cancelled before the answer comes.
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled while waiting" : "answered");
        make();
        // A refused write leaves the item unread, as at start-up.
        secrets.failWrites = 5;
        (void)VantorelKeychain::item().set("refused");
        secrets.failWrites.reset();
        // Placed behind the item's back. The item is still unread, so the turn cannot go out until
        // the held read is answered.
        secrets.items[{"api_key", "com.velkor.musicstudio.vantorel"}] = "sk-stored";
        secrets.holdReads = true;
        const int reads = secrets.reads.load();

        model->sendText("hello");
        EXPECT_TRUE(model->running());
        EXPECT_TRUE(backend->sent.empty());
        EXPECT_EQ(secrets.reads.load(), reads);  // nothing waited on the keyring
        if (cancelled) {
            // No turn has reached the back end yet, so the model must drop the waiting question by
            // itself and read as idle at once.
            model->cancelCurrent();
            EXPECT_FALSE(model->running());
        }
        secrets.answerHeldReads();
        // The keyring's answer travels through Qt's event queue, and handling one event may queue
        // another, hence several passes. The cancelled case runs them too, so that a send coming
        // late would be caught.
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
        ASSERT_EQ(backend->sent.size(), cancelled ? 0u : 1u);
        if (!cancelled) {
            EXPECT_EQ(backend->sent[0].text, "hello");
            EXPECT_TRUE(model->running());
        }
        // The hold is lifted and the item emptied before the next pass, which builds the unread
        // state again from the start.
        secrets.holdReads = false;
        VantorelKeychain::item().deleteItem();
    }
}

TEST_F(DockModelTest, UndoWalksBackThroughSuccessfulChanges) {
    // Three rows: a is a change that worked, b only read, c is a change that failed. Searching
    // back from the newest skips c and b and arrives at a.
    backend->polls[1] = {doc(
        "done", json::array({started(0, "a"), finished(1, "a", true), started(2, "b", "read"),
                             finished(3, "b", true), started(4, "c"), finished(5, "c", false)}))};
    model->sendText("x");
    tick();
    EXPECT_EQ(model->undoableChipID(), std::optional<std::string>("1-a"));
    // Row c. Undo acts on the one undoable row, and a call for another must not reach the back
    // end.
    model->undo(model->actionLog()[2]);  // not the undoable row
    EXPECT_EQ(backend->undoCalls, 0);
    // A failed undo shows its message and does not mark the row, so the same row can be tried
    // again, as the second attempt below does.
    backend->undoResult = std::unexpected(CopilotFailure{"Engine", 0, "undo broke"});
    model->undo(model->actionLog()[0]);
    EXPECT_EQ(model->statusText(), std::optional<std::string>("undo broke"));
    EXPECT_TRUE(model->undoneChipIDs().empty());
    backend->undoResult = true;
    model->undo(model->actionLog()[0]);
    EXPECT_EQ(model->undoneChipIDs(), std::set<std::string>{"1-a"});
    // With a undone, only the read and the failed change are left, and neither can be undone.
    EXPECT_EQ(model->undoableChipID(), std::nullopt);
}

TEST_F(DockModelTest, RevealSpans) {
    engine_client::StudioProjectSnapshot snap;
    snap.timeSignature = {3, 4};
    vm->setSnapshot(snap);
    // A row's span with the time signature in force, and the selection and scroll it should lead
    // to. A scroll of -1 means untouched, since each case sets that value first.
    struct Case {
        const char* name;
        std::optional<int64_t> start, end;
        engine_client::StudioTimeSignature signature;
        std::optional<std::pair<int64_t, int64_t>> selected;
        int64_t scroll;
    };
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    // A bar is beats * 3840 / beat unit, so 2880 ticks in 3/4. A missing end becomes start plus a
    // bar: 480 + 2880 = 3360. The view scrolls to a bar before the given start and not below 0:
    // 480 - 2880 gives 0, and 9600 - 2880 gives 6720 even where the ends are swapped for the
    // selection. A negative start is cut to 0. With beat unit 0 taken as 1, 2/0 makes a bar of
    // 7680. If either sum would leave the 64-bit range, nothing changes.
    const std::vector<Case> cases = {
        {"480 in 3/4", 480, std::nullopt, {3, 4}, std::pair<int64_t, int64_t>{480, 3360}, 0},
        {"end before start", 9600, 4800, {3, 4}, std::pair<int64_t, int64_t>{4800, 9600}, 6720},
        {"no start", std::nullopt, 100, {3, 4}, std::nullopt, -1},
        {"an empty span", 500, 500, {3, 4}, std::nullopt, -1},
        {"a negative start", -960, 960, {4, 4}, std::pair<int64_t, int64_t>{0, 960}, 0},
        {"beat unit 0 counts as 1",
         0,
         std::nullopt,
         {2, 0},
         std::pair<int64_t, int64_t>{0, 7680},
         0},
        {"start + a bar past the range", kMax - 10, std::nullopt, {4, 4}, std::nullopt, -1},
        {"start - a bar past the range", kMin + 10, 0, {4, 4}, std::nullopt, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        snap.timeSignature = c.signature;
        vm->setSnapshot(snap);
        // Selection and scroll are reset for each case; otherwise a reveal that does nothing could
        // pass on the result of the case before.
        vm->setSelection(studio::StudioSelection{});
        vm->setScrollTicks(-1);
        Model::ToolRow row;
        row.id = "r";
        row.regionStart = c.start;
        row.regionEnd = c.end;
        model->reveal(row);
        if (c.selected) {
            ASSERT_TRUE(vm->selection().region.has_value());
            EXPECT_EQ(vm->selection().region->startTicks, c.selected->first);
            EXPECT_EQ(vm->selection().region->endTicks, c.selected->second);
            EXPECT_TRUE(vm->selection().clipIDs.empty());
        } else {
            EXPECT_FALSE(vm->selection().region.has_value());
        }
        EXPECT_EQ(vm->scrollTicks(), c.scroll);
    }
}

TEST_F(DockModelTest, ClearKeepsTheActionLog) {
    // Two polls, so that the turn is still running at the first clear and done at the second.
    backend->polls[1] = {doc("running", json::array({started(0, "a"), finished(1, "a", true)})),
                         doc("done", json::array())};
    model->sendText("x");
    tick();
    model->clear();
    EXPECT_EQ(backend->clearCalls, 0) << "clear during a turn does nothing";
    EXPECT_FALSE(model->entries().empty());
    tick();
    model->undo(model->actionLog()[0]);
    // The back end refuses to clear, yet the transcript empties and no status appears. The action
    // log and the undone marks stay.
    backend->clearResult = std::unexpected(CopilotFailure{"Engine", 0, "busy"});
    model->clear();
    EXPECT_EQ(backend->clearCalls, 1);
    EXPECT_TRUE(model->entries().empty());
    EXPECT_EQ(model->actionLog().size(), 1u);
    EXPECT_EQ(model->undoneChipIDs().size(), 1u);
    EXPECT_EQ(model->statusText(), std::nullopt);
}

TEST_F(DockModelTest, MidiQueueDrainsOneInstructionPerPass) {
    using engine_client::StudioMidiSnapshot;
    using engine_client::StudioMidiVantorelItem;
    // A snapshot with the queue and one binding. Items naming "bind-1" are announced by its label;
    // "gone" matches no binding, so those items are announced by their own text.
    auto midi = [](int nextSeq, std::vector<StudioMidiVantorelItem> items) {
        StudioMidiSnapshot m;
        m.vantorel = engine_client::StudioVantorelState{nextSeq, std::move(items)};
        engine_client::StudioMidiBinding b;
        b.id = "bind-1";
        b.label = "Vantorel: tighten timing";
        m.activeBindings.push_back(b);
        return m;
    };
    // 74 characters with the blanks. The back end gets all of them, while the transcript line is
    // trimmed and cut to 60 characters plus dots.
    const std::string longText = "  " + std::string(70, 'w') + "  ";
    // Out of order on purpose: they must run by sequence number, 5, 6, 7, and not by position.
    const std::vector<StudioMidiVantorelItem> items = {
        {7, "seven", "gone", "p"}, {5, "five", "bind-1", "p"}, {6, longText, "gone", "p"}};
    model->applyMidiTriggerDrain(std::nullopt);
    EXPECT_EQ(model->midiCursor(), std::nullopt);
    // The first snapshot only sets the cursor to its next number, 5. Items numbered below that
    // would count as old; 5, 6 and 7 become due once the next number moves on to 8.
    model->applyMidiTriggerDrain(midi(5, items));  // first look: nothing runs
    EXPECT_EQ(model->midiCursor(), std::optional<int64_t>(5));
    EXPECT_TRUE(backend->sent.empty());
    // Turn one needs two polls to finish, which leaves room to check that a drain during a running
    // turn starts nothing and loses nothing.
    backend->polls[1] = {doc("running", json::array()), doc("done", json::array())};
    backend->polls[2] = {doc("done", json::array())};
    backend->polls[3] = {doc("done", json::array())};
    model->applyMidiTriggerDrain(midi(8, items));
    ASSERT_EQ(backend->sent.size(), 1u);
    EXPECT_EQ(backend->sent[0].text, "five");
    EXPECT_EQ(model->entries().back().message()->text, "MIDI trigger: Vantorel: tighten timing");
    model->applyMidiTriggerDrain(midi(8, items));  // a turn runs: nothing
    EXPECT_EQ(backend->sent.size(), 1u);
    tick();
    tick();
    model->applyMidiTriggerDrain(midi(8, items));
    ASSERT_EQ(backend->sent.size(), 2u);
    EXPECT_EQ(backend->sent[1].text, longText);
    EXPECT_EQ(model->entries().back().message()->text,
              "MIDI trigger: " + std::string(60, 'w') + "...");
    tick();
    model->applyMidiTriggerDrain(midi(8, items));
    EXPECT_EQ(backend->sent.back().text, "seven");
    tick();
    // The cursor has caught up with the next number, so the same snapshot handed in again sends
    // nothing twice.
    model->applyMidiTriggerDrain(midi(8, items));
    EXPECT_EQ(backend->sent.size(), 3u);
    EXPECT_EQ(model->midiCursor(), std::optional<int64_t>(8));

    // The preview build drops what is pending.
    make();
    backend->available = false;
    model->applyMidiTriggerDrain(midi(5, items));
    // Items 5 to 7 are now pending, but an unavailable back end cannot run them. The cursor still
    // moves to 9, so they are not replayed later, and the status says why nothing happened.
    model->applyMidiTriggerDrain(midi(9, items));
    EXPECT_TRUE(backend->sent.empty());
    EXPECT_EQ(model->midiCursor(), std::optional<int64_t>(9));
    EXPECT_EQ(model->statusText(), std::optional<std::string>(kCopilotUnavailable));
}

TEST_F(DockModelTest, TheDemoTranscript) {
    // The switch comes in through the seam's arguments, so the process's own command line plays no
    // part. The transcript is there as soon as the model is built, without a send or a poll.
    make({"velkor-studio", "--vantorel-demo-preview"});
    const auto& e = model->entries();
    // One question, five tool rows and one closing reply.
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[0].message()->text,
              "make the outro 16 bars longer, keep the mood, and duck the bed under my VO track");
    std::vector<std::string> ids, tools;
    for (const auto& row : model->actionLog()) {
        ids.push_back(row.id);
        tools.push_back(row.tool);
        EXPECT_EQ(row.ok, std::optional<bool>(true));
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"preview-1", "preview-2", "preview-3", "preview-4",
                                             "preview-5"}));
    EXPECT_EQ(tools, (std::vector<std::string>{"studio_snapshot", "studio_section_set",
                                               "studio_clip_duplicate", "studio_clip_crossfade_set",
                                               "studio_mix_gain"}));
    EXPECT_EQ(model->actionLog()[1].argsSummary, R"({"name":"OUTRO","startTicks":15360})");
    EXPECT_EQ(model->actionLog()[2].regionEnd, std::optional<int64_t>(19200));
    // A row need not have a span; this one stays without.
    EXPECT_EQ(model->actionLog()[3].regionStart, std::nullopt);
    EXPECT_EQ(e[6].message()->text,
              "Done. Extended the outro past the old ending, crossfaded the seam, and ducked the "
              "bed 6 dB under the VO. Say the word and I'll undo it.");
    // The newest successful change, found by the same rule as for rows of real turns.
    EXPECT_EQ(model->undoableChipID(), std::optional<std::string>("preview-5"));
    // Without the switch a new model starts empty.
    make();
    EXPECT_TRUE(model->entries().empty());
}
