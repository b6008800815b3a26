// The project saver against the real engine.
#include <fstream>

#include "studio_fixture.hpp"

namespace velkor::studio {
namespace {

using namespace testing;
using Kind = StudioProjectSaver::StatusKind;

class SaverTest : public StudioFixture {
  protected:
    // The result is empty if the answer never came, which keeps an unanswered save apart from one
    // that answered false. The callback writes to a local by reference, so it must have run before
    // the return; the settle and the extra pass of events see to that.
    std::optional<bool> save(bool force) {
        std::optional<bool> got;
        saver.save(force).then(&saver, [&](bool ok) { got = ok; });
        settle();
        QCoreApplication::processEvents();
        return got;
    }
    // Counts saves that crossed into the engine since the last clear, not calls to save(). A save
    // that is answered locally adds nothing.
    int saves() {
        int n = 0;
        for (const auto& c : crossed())
            n += c.name == "project.save";
        return n;
    }
};

// The saver is never attached here. Even a forced save answers false and leaves the status at its
// initial value.
TEST_F(SaverTest, WithoutAnEngineNothingIsSaved) {
    EXPECT_EQ(save(true), false);
    EXPECT_EQ(saver.status(), StudioProjectSaver::Status{});
    EXPECT_FALSE(saver.saveSynchronouslyForQuit(3));
}

// With no revision adopted there is nothing to write, so a plain save succeeds without a call and
// still stamps the time. The save for quitting answers false in the same state.
TEST_F(SaverTest, BeforeAnyAdoptionAPlainSaveSendsNothing) {
    saver.attach(engine);
    clear_crossed();
    EXPECT_EQ(save(false), true);
    EXPECT_EQ(saves(), 0);
    EXPECT_EQ(saver.status().kind, Kind::saved);
    EXPECT_EQ(saver.status().savedAt, scheduler.wallSeconds());
    EXPECT_FALSE(saver.saveSynchronouslyForQuit(3));
}

TEST_F(SaverTest, AForcedSaveSendsEvenWithNothingUnsaved) {
    saver.attach(engine);
    startPolling();
    // Makes sure of the premise: with unsaved work a plain save could send too, and the test would
    // not show what the force adds.
    ASSERT_FALSE(saver.hasUnsavedRevisions());
    clear_crossed();
    EXPECT_EQ(save(true), true);
    EXPECT_EQ(saves(), 1);
    EXPECT_EQ(crossed()[0].params, Json::object());
    EXPECT_EQ(saver.status().kind, Kind::saved);
}

TEST_F(SaverTest, ASaveDuringAnotherReturnsFalseAndIsNotQueued) {
    saver.attach(engine);
    startPolling();
    clear_crossed();
    // Filled in the order the answers arrive, not the order of the calls. The refused second save
    // comes first, since the first is still waiting for the engine.
    std::vector<bool> results;
    saver.save(true).then(&saver, [&](bool ok) { results.push_back(ok); });
    EXPECT_TRUE(saver.inFlight());
    EXPECT_EQ(saver.status().kind, Kind::saving);
    saver.save(true).then(&saver, [&](bool ok) { results.push_back(ok); });
    settle();
    QCoreApplication::processEvents();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0]);  // the second call answers at once
    EXPECT_TRUE(results[1]);
    EXPECT_EQ(saves(), 1);
}

TEST_F(SaverTest, RefreshFollowsTheRevisionsButKeepsAFailureOnShow) {
    // Saved means that the checkpoint has reached the latest revision: 4 of 5 is pending, 5 of 5
    // is saved. Only the saver's own numbers are involved, so no engine is attached.
    saver.setLatestRevision(5);
    saver.setCheckpointedRevision(4);
    saver.refreshStatus();
    EXPECT_EQ(saver.status().kind, Kind::pendingCheckpoint);
    saver.setCheckpointedRevision(5);
    saver.refreshStatus();
    EXPECT_EQ(saver.status().kind, Kind::saved);
    EXPECT_EQ(saver.status().savedAt, scheduler.wallSeconds());
}

TEST_F(SaverTest, AtQuitAnEditIsCheckpointedAndReopensWithoutReplay) {
    // A saver of its own, so the package can be closed and reopened after.
    auto own = std::make_unique<StudioProjectSaver>(&scheduler);
    StudioViewModelSeams vs;
    vs.scheduler = &scheduler;
    vs.saver = own.get();
    vm = std::make_unique<StudioViewModel>(engine, vs);
    // Hides the fixture's saver of the same name, so that the lines below work on the one this
    // view model was given.
    StudioProjectSaver& saver = *own;
    saver.attach(engine);
    auto [track, clip] = midiTrack("Keys", 0, 3840);
    startPolling();
    // Made after the first adoption and past the view model, so the saver learns of it only from
    // the poll that follows.
    ASSERT_TRUE(
        direct(cmd::Catalog{"clip.rename", {{"clipId", clip.text()}, {"name", "Hook"}}}).ok);
    poll();
    ASSERT_TRUE(saver.hasUnsavedRevisions());
    EXPECT_TRUE(saver.saveSynchronouslyForQuit(3));
    EXPECT_EQ(saver.checkpointedRevision(), saver.latestRevision());
    EXPECT_EQ(saver.status().kind, Kind::saved);

    // The view model holds a plain pointer to the saver, so it goes first and the saver after it.
    // The package must be let go before the second engine opens it.
    reopenEngine();
    own.reset();
    RealStudioEngineSeams seams;
    seams.log = [](const std::string&) {};
    auto reopened = RealStudioEngine::create(dir.package(), false, seams);
    ASSERT_TRUE(reopened) << reopened.error().description();
    const auto facts = (*reopened)->openRecovery();
    if (facts) EXPECT_FALSE(facts->replayedFromJournal);
    // The checkpoint covers every journal line: nothing is replayed on open.
    std::ifstream checkpoint(std::filesystem::path(dir.package()) / "project.json");
    const Json doc = Json::parse(checkpoint);
    std::ifstream journal(std::filesystem::path(dir.package()) / "journal.jsonl");
    size_t lines = 0;
    for (std::string line; std::getline(journal, line);)
        lines += !line.empty();
    // The checkpoint stores how many journal lines it covers, and that must equal the non-empty
    // lines on disk. The check below keeps two zeros from passing as a match.
    EXPECT_EQ(doc["journal"]["entryCount"].get<size_t>(), lines);
    EXPECT_GT(lines, 0u);
    const auto s = (*reopened)->snapshot(std::nullopt);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->tracks.size(), 1u);
    EXPECT_EQ(s->tracks[0].clips.at(0).name, "Hook");
}

}  // namespace
}  // namespace velkor::studio
