// The send path, transactions, undo and redo, and minted ids, on the real engine.
#include <cctype>

#include "studio_fixture.hpp"

namespace velkor::studio {
namespace {

using namespace testing;

class CommandsTest : public StudioFixture {
  protected:
    StudioCommandResult transact(std::vector<StudioEngineCommand> commands) {
        std::optional<StudioCommandResult> got;
        vm->transacted("edit", std::move(commands)).then(vm.get(), [&](StudioCommandResult r) {
            got = r;
        });
        settle();
        QCoreApplication::processEvents();
        EXPECT_TRUE(got) << "the transaction did not finish";
        return got.value_or(StudioCommandResult{});
    }
    // What the view model asked of the engine, in order.
    std::vector<std::string> commandNames() { return engine->sent(); }
    std::string clipName(const Uuid& clip) {
        for (const auto& t : current().tracks)
            for (const auto& c : t.clips)
                if (c.id == clip) return c.name;
        return "<gone>";
    }
    Uuid stranger() {
        Uuid u;
        u.bytes.fill(0xAB);
        return u;
    }
};

StudioEngineCommand rename(const Uuid& clip, const std::string& name) {
    return cmd::Catalog{"clip.rename", {{"clipId", clip.text()}, {"name", name}}};
}

// Another caller's brackets on the same engine.
StudioEngineCommand outside_begin(const std::string& id) {
    return cmd::Catalog{"txn.begin", {{"txnId", id}, {"reason", "elsewhere"}}};
}
StudioEngineCommand outside_commit(const std::string& id) {
    return cmd::Catalog{"txn.commit", {{"txnId", id}}};
}

TEST_F(CommandsTest, ARefusedSendShowsTheCallersTextAndLogsTheEnginesDetail) {
    startPolling();
    vm->send(rename(stranger(), "x"), "Could not rename that clip. It still has its old name.");
    settle();
    const auto& toast = foundation::ToastManager::shared().currentToast();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message.toStdString(),
              "Could not rename that clip. It still has its old name.");
    EXPECT_EQ(toast->style, foundation::ToastStyle::Warning);
    EXPECT_EQ(toast->seconds, 5);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(logs[0].starts_with("Studio: clip.rename refused: ")) << logs[0];
    EXPECT_NE(logs[0], "Studio: clip.rename refused: no detail");
    scheduler.advance(5.0);
    EXPECT_FALSE(foundation::ToastManager::shared().hasToast());
}

TEST_F(CommandsTest, ARefusalWithoutDetailLogsNoDetail) {
    StudioRefusal::say("Velkor's could not make that change. Nothing was altered.", std::nullopt,
                       cmd::TransportPlay{});
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], "Studio: transport.play refused: no detail");
    EXPECT_EQ(foundation::ToastManager::shared().currentToast()->message.toStdString(),
              "Velkor's could not make that change. Nothing was altered.");
}

TEST_F(CommandsTest, AnEmptyTransactionIsABeginAndACommit) {
    clear_crossed();
    engine->sent().clear();
    const auto r = transact({});
    EXPECT_TRUE(r.ok) << r.message.value_or("");
    EXPECT_EQ(commandNames(), (std::vector<std::string>{"txn.begin", "txn.commit"}));
    const auto all = crossed();
    const std::string id = all[0].params["txnId"];
    EXPECT_EQ(all[1].params["txnId"], id);
    EXPECT_EQ(all[0].params["reason"], "edit");
    ASSERT_EQ(id.size(), 15u) << id;
    EXPECT_TRUE(id.starts_with("ui_")) << id;
    for (size_t i = 3; i < 15; ++i)
        EXPECT_TRUE(i == 11 ? id[i] == '-'
                            : std::isxdigit(static_cast<unsigned char>(id[i])) &&
                                  !std::islower(static_cast<unsigned char>(id[i])))
            << id;
}

TEST_F(CommandsTest, ARefusalInsideATransactionTakesBackWhatWentBefore) {
    auto [t1, c1] = midiTrack("Keys", 0, 3840);
    auto [t2, c2] = midiTrack("Bass", 0, 3840);
    const struct {
        const char* what;
        std::vector<StudioEngineCommand> commands;
        std::vector<std::string> crossed;
        std::string c1, c2;  // names afterwards
    } rows[] = {
        {"second of three refused",
         {rename(c1, "A"), rename(stranger(), "B"), rename(c2, "C")},
         {"txn.begin", "clip.rename", "clip.rename", "txn.commit", "undo"},
         "",
         ""},
        {"first refused",
         {rename(stranger(), "A"), rename(c1, "B")},
         {"txn.begin", "clip.rename", "txn.commit"},
         "",
         ""},
        {"all applied",
         {rename(c1, "A"), rename(c2, "C")},
         {"txn.begin", "clip.rename", "clip.rename", "txn.commit"},
         "A",
         "C"},
    };
    const std::string before1 = clipName(c1), before2 = clipName(c2);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        clear_crossed();
        engine->sent().clear();
        const auto got = transact(r.commands);
        EXPECT_EQ(commandNames(), r.crossed);
        EXPECT_EQ(clipName(c1), r.c1.empty() ? before1 : r.c1);
        EXPECT_EQ(clipName(c2), r.c2.empty() ? before2 : r.c2);
        if (r.c1.empty()) {
            EXPECT_FALSE(got.ok);
            // The refused command's own message comes back.
            const auto alone = direct(rename(stranger(), "x"));
            EXPECT_EQ(got.message, alone.message);
        } else {
            EXPECT_TRUE(got.ok);
        }
    }
}

TEST_F(CommandsTest, SpansOfOneViewModelNeverInterleave) {
    auto [t1, c1] = midiTrack("Keys", 0, 3840);
    engine->sent().clear();
    std::vector<StudioCommandResult> results;
    for (const char* name : {"A", "B"})
        vm->transacted("edit", {rename(c1, name)}).then(vm.get(), [&](StudioCommandResult r) {
            results.push_back(r);
        });
    settle();
    QCoreApplication::processEvents();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].ok && results[1].ok);
    EXPECT_EQ(commandNames(), (std::vector<std::string>{"txn.begin", "clip.rename", "txn.commit",
                                                        "txn.begin", "clip.rename", "txn.commit"}));
    EXPECT_EQ(clipName(c1), "B");
}

// The engine closes only the innermost transaction: another caller's begin
// that lands inside a span makes the span's commit quote the wrong one.
TEST_F(CommandsTest, ARefusedCommitComesBackInTheEnginesWordsAndNothingIsUndone) {
    auto [t1, c1] = midiTrack("Keys", 0, 3840);
    const std::string before = clipName(c1);
    clear_crossed();
    engine->sent().clear();
    std::optional<StudioCommandResult> got;
    vm->transacted("edit", {rename(c1, "A")}).then(vm.get(), [&](StudioCommandResult r) {
        got = r;
    });
    // The span's begin is on its way; the other caller's follows it, before
    // the span sends anything more.
    ASSERT_EQ(commandNames(), std::vector<std::string>{"txn.begin"});
    QFuture<StudioCommandResult> other = engine->inner().send(outside_begin("other"));
    settle();
    QCoreApplication::processEvents();
    ASSERT_TRUE(got) << "the transaction did not finish";
    other.waitForFinished();
    ASSERT_TRUE(other.result().ok);
    const auto all = crossed();
    ASSERT_EQ(crossed_names(),
              (std::vector<std::string>{"txn.begin", "txn.begin", "clip.rename", "txn.commit"}));
    const std::string id = all[0].params["txnId"];
    EXPECT_EQ(all[1].params["txnId"], "other");
    EXPECT_EQ(all[3].params["txnId"], id);

    EXPECT_FALSE(got->ok);
    const auto again = direct(outside_commit(id));  // refused for the same reason
    ASSERT_FALSE(again.ok);
    EXPECT_EQ(got->message, again.message);
    ASSERT_TRUE(got->message);
    EXPECT_NE(got->message->find("does not match open other"), std::string::npos) << *got->message;
    // No command of the span was refused, so no undo follows the commit.
    EXPECT_EQ(commandNames(), (std::vector<std::string>{"txn.begin", "clip.rename", "txn.commit"}));
    // As the engine leaves it: the rename stands in the span, still open, and
    // becomes one undo step once the brackets close in order.
    EXPECT_EQ(clipName(c1), "A");
    EXPECT_TRUE(direct(outside_commit("other")).ok);
    EXPECT_TRUE(direct(outside_commit(id)).ok);
    QFuture<bool> undone = engine->inner().undo();
    undone.waitForFinished();
    EXPECT_TRUE(undone.result());
    EXPECT_EQ(clipName(c1), before);
}

// A transaction whose inner step was aborted refuses every begin until its
// outermost level is committed: the span then sends nothing more.
TEST_F(CommandsTest, ARefusedBeginSendsNoCommandAndNoCommit) {
    auto [t, c] = audioTrack("Drums", 2.0);
    ASSERT_TRUE(direct(cmd::ProjectSetTempo{90}).ok);
    startPolling();
    vm->setSelection(StudioSelection{{c}, std::nullopt});
    vm->extendSelection();
    settle();
    ASSERT_EQ(current().tracks.at(0).clips.size(), 2u);
    // Another caller opens a transaction; the engine's own extend commit
    // nests in it, is refused (the span after the clip is taken) and aborts.
    ASSERT_TRUE(direct(outside_begin("held")).ok);
    vm->extendSelection();
    settle();
    const std::string before = clipName(c);
    const auto aborted = direct(outside_begin("probe"));
    ASSERT_FALSE(aborted.ok);
    ASSERT_TRUE(aborted.message);
    EXPECT_NE(aborted.message->find("aborted"), std::string::npos) << *aborted.message;

    clear_crossed();
    engine->sent().clear();
    const auto got = transact({rename(c, "B")});
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.message, aborted.message);
    EXPECT_EQ(commandNames(), std::vector<std::string>{"txn.begin"});
    EXPECT_EQ(crossed_names(), std::vector<std::string>{"txn.begin"});
    EXPECT_EQ(clipName(c), before);
    // The other caller's commit closes what it opened; spans work again.
    EXPECT_FALSE(direct(outside_commit("held")).ok);
    const auto next = transact({rename(c, "B")});
    EXPECT_TRUE(next.ok) << next.message.value_or("");
    EXPECT_EQ(clipName(c), "B");
}

TEST_F(CommandsTest, UndoAndRedoAskTheEngineAndShowNothing) {
    auto [t1, c1] = midiTrack("Keys", 0, 3840);
    ASSERT_TRUE(direct(rename(c1, "A")).ok);
    clear_crossed();
    vm->undo();
    settle();
    EXPECT_NE(clipName(c1), "A");
    vm->redo();
    settle();
    EXPECT_EQ(clipName(c1), "A");
    vm->redo();  // nothing to redo: no toast
    settle();
    EXPECT_EQ(crossed_names(), (std::vector<std::string>{"undo", "redo", "redo"}));
    EXPECT_FALSE(foundation::ToastManager::shared().hasToast());
}

TEST_F(CommandsTest, TimelineIdsCountPerViewModel) {
    // Wall time 1.7e9 s: 1.7e12 ms, whose low 28 bits are 1.7e12 mod 2^28.
    const std::string ms = std::to_string(uint64_t{1700000000000} % (uint64_t{1} << 28));
    EXPECT_EQ(vm->mintTimelineID("sec"), "sec_" + ms + "_1");
    EXPECT_EQ(vm->mintTimelineID("mk"), "mk_" + ms + "_2");
    EXPECT_EQ(vm->mintTimelineID("ap"), "ap_" + ms + "_3");
    StudioViewModelSeams s;
    s.scheduler = &scheduler;
    s.saver = &saver;
    StudioViewModel other(engine, s);
    EXPECT_EQ(other.mintTimelineID("ap"), "ap_" + ms + "_1");
}

TEST_F(CommandsTest, ARefusedDragDropsThatClipsOverride) {
    // The engine refuses fades on MIDI clips; no newer revision will come to
    // clear the provisional clip, so the refusal must.
    auto [t1, c1] = midiTrack("Keys", 0, 3840);
    auto [t2, c2] = midiTrack("Bass", 0, 3840);
    startPolling();
    const auto original = vm->snapshot()->tracks[0].clips[0];
    StudioClipSnapshot provisional = original;
    provisional.fadeOutTicks = 480;
    vm->overrides[c1] = provisional;
    vm->overrides[c2] = vm->snapshot()->tracks[1].clips[0];
    StudioDragState d;
    d.kind = StudioDragKind::fadeOut;
    d.originalClip = original;
    d.provisionalClip = provisional;
    vm->setDrag(d);
    clear_crossed();
    engine->sent().clear();
    vm->endDrag();
    settle();
    EXPECT_EQ(commandNames(), std::vector<std::string>{"clip.fade.set"});
    // The client sends the fade as its edges, in first; the engine refuses it.
    const auto sent = crossed();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].name, "clip.fade.set");
    EXPECT_EQ(sent[0].params["edge"], "in");
    ASSERT_TRUE(foundation::ToastManager::shared().hasToast()) << "the fade was not refused";
    EXPECT_EQ(foundation::ToastManager::shared().currentToast()->message.toStdString(),
              kNothingAltered);
    EXPECT_FALSE(vm->overrides.contains(c1));
    EXPECT_TRUE(vm->overrides.contains(c2));
}

}  // namespace
}  // namespace velkor::studio
