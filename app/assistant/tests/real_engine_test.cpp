// The back ends and the dock model over the real engine, its assistant
// talking to the loopback endpoint.

#include <gtest/gtest.h>

#include <cstdlib>

#include "assistant_test_support.hpp"
#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/engine_client/stand_in_engine.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/assistant/copilot_backends.hpp"
#include "velkor/assistant/studio_copilot_model.hpp"
#include "velkor/assistant/tarvix.hpp"

using namespace velkor::assistant;
using namespace velkor::assistant::testing;
using namespace velkor;
using nlohmann::json;

namespace {

// Runs the copilot back ends and the dock model against a real engine opened on a project file in
// the test directory, with model replies scripted by endpoint doubles. SetUp wraps the engine for
// shared use and keeps a plain client, so tests can submit commands without the assistant. Tests
// then either take a back end from the factory or call makeModel, which stacks the view model and
// the dock model on the same engine. One virtual clock serves the saver and both models, so a dock
// turn is polled only while finishTurn advances it. An endpoint has to be configured before the
// turn that should use it is sent.
class RealEngineTest : public AssistantEnv {
  protected:
    void SetUp() override {
        AssistantEnv::SetUp();
        // Both variables are set before the engine is created: the first stops the JACK library
        // from starting a server, the second points it at a server name that is not expected to
        // exist, so the tests do not depend on the machine's audio setup.
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("JACK_DEFAULT_SERVER", "velkor-assistant-no-server", 1);
        foundation::install_scheduler(&clock);
        // The keys live outside the fixture, so they are deleted here as well as in TearDown; a
        // key left by an aborted run would otherwise change what the first turn sends.
        VantorelKeychain::item().deleteItem();
        TarvixKeychain::item().deleteItem();
        engine_client::RealStudioEngineSeams seams;
        seams.log = [](const std::string&) {};
        auto made = engine_client::RealStudioEngine::create(
            dir.filePath("Test.vstudio").toStdString(), false, seams);
        ASSERT_TRUE(made) << made.error().description();
        // Taken before the move below. Moving the owning pointer does not relocate the engine, so
        // the client stays usable, but only for as long as the engine lives.
        client = &(*made)->copilotClient();
        engine = std::make_shared<engine_client::AsyncStudioEngine>(std::move(*made));
    }
    void TearDown() override {
        // Users go before what they use: the dock model holds a raw pointer to the view model, and
        // the view model shares the engine. The clock then runs what is already due while the
        // fixture's members still exist.
        model.reset();
        vm.reset();
        engine.reset();
        clock.runDue();
        VantorelKeychain::item().deleteItem();
        TarvixKeychain::item().deleteItem();
        AssistantEnv::TearDown();
    }
    // Only stored settings change here. The dock test calls this again after makeModel and relies
    // on the next turn picking up the new endpoint.
    void configure(const std::string& endpoint) {
        defaults->setValue(VantorelConfig::kEndpointKey, QString::fromStdString(endpoint));
        defaults->setValue(VantorelConfig::kModelKey, "m");
    }
    // ASSERT_TRUE leaves only this helper, so a refused command marks the test as failed but the
    // caller carries on with its next line.
    void submit(const std::string& name, const json& params) {
        auto r = client->submit(name, params);
        ASSERT_TRUE(r) << r.error().description();
    }
    // The view model has to exist first, because the dock model gets a raw pointer to it. Both
    // take the fixture's clock, so their timed work waits for the test.
    void makeModel() {
        studio::StudioViewModelSeams vs;
        vs.scheduler = &clock;
        vs.saver = &saver;
        vm = std::make_unique<studio::StudioViewModel>(engine, vs);
        StudioCopilotModel::Seams ms;
        ms.scheduler = &clock;
        ms.arguments = QStringList{};
        model = std::make_unique<StudioCopilotModel>(StudioCopilotBackendFactory::make(engine),
                                                     vm.get(), ms);
    }
    // Polls until the turn ends: virtual time moves only as the test says.
    void finishTurn() {
        // Each pass advances the clock by one poll interval, then lets Qt deliver queued events.
        // Without the advance no poll would come due and running() would stay true.
        spin_until([&] {
            clock.advance(StudioCopilotModel::kPollSeconds);
            QCoreApplication::processEvents();
            return !model->running();
        });
    }
    // Counts over all tracks from a fresh engine snapshot, not from the view model. A failed
    // snapshot also gives 0, which the callers notice because they expect at least one clip.
    std::size_t clipsOnTrack() {
        auto snap = await_result(engine->snapshot(std::nullopt));
        if (!snap) return 0;
        std::size_t n = 0;
        for (const auto& t : snap->tracks)
            n += t.clips.size();
        return n;
    }

    // Declared first because the saver takes its address, and because members are destroyed in
    // reverse order, which leaves the clock until last.
    foundation::VirtualScheduler clock{100.0, 1.7e9};
    studio::StudioProjectSaver saver{&clock};
    // Not owned; it dangles once the engine is released.
    const engine_client::EngineClient* client = nullptr;
    std::shared_ptr<engine_client::AsyncStudioEngine> engine;
    std::unique_ptr<studio::StudioViewModel> vm;
    std::unique_ptr<StudioCopilotModel> model;
};

}  // namespace

// Both engines sit in the same async wrapper, so the factory has to choose by the adapter inside
// it.
TEST_F(RealEngineTest, TheFactoryRoutesTheRealAdapterAndDisablesTheStandIn) {
    auto standIn = std::make_shared<engine_client::AsyncStudioEngine>(
        std::make_unique<engine_client::StudioStandInEngine>());
    auto disabled = StudioCopilotBackendFactory::make(standIn);
    EXPECT_NE(dynamic_cast<DisabledCopilotBackend*>(disabled.get()), nullptr);
    auto routed = StudioCopilotBackendFactory::make(engine);
    auto* r = dynamic_cast<RoutedCopilotBackend*>(routed.get());
    ASSERT_NE(r, nullptr);
    EXPECT_NE(dynamic_cast<FfiCopilotBackend*>(&r->local()), nullptr);
}

TEST_F(RealEngineTest, EngineRefusalsReachTheCallerUnchanged) {
    auto backend = StudioCopilotBackendFactory::make(engine);
    // The reference cast throws if the factory returns another type, which ends the test instead
    // of dereferencing null.
    auto& routed = dynamic_cast<RoutedCopilotBackend&>(*backend);
    // No endpoint set: the engine receives the empty text and refuses.
    auto refused = routed.send({"hello", StudioCopilotRoute::local(), {}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().domain, "Engine");
    EXPECT_NE(
        refused.error().description.find("no endpoint configured. Set one in Vantorel's settings."),
        std::string::npos)
        << refused.error().description;
    // Goes straight to the local back end, past the router, to show that it rejects a Tarvix route
    // by itself.
    auto remote = routed.local().send({"hello", StudioCopilotRoute::tarvix("a"), {}});
    EXPECT_EQ(remote.error(), (CopilotFailure{"Vantorel", 400,
                                              "Tarvix turns do not run on the local Studio "
                                              "command bus."}));
    EXPECT_FALSE(routed.poll(12345).has_value()) << "an unknown id reaches the engine";
}

TEST_F(RealEngineTest, ClearingWhileAnEngineTurnRunsKeepsTheRemoteHistory) {
    EndpointDouble remoteService, endpoint;
    defaults->setValue(TarvixConfig::kBaseKey, QString::fromStdString(remoteService.base_url()));
    ASSERT_TRUE(TarvixKeychain::item().set("tv-key-123"));
    remoteService.script({sse({text_chunk("hi"), "data: [DONE]\n\n"})});
    configure(endpoint.base_url());
    Reply held = sse({text_chunk("thinking"), "data: [DONE]\n\n"});
    // Holding the reply keeps the engine turn in its running state until release, so the clear
    // below is sure to meet a turn in progress.
    held.held = true;
    endpoint.script({held});
    auto backend = StudioCopilotBackendFactory::make(engine);
    auto& routed = dynamic_cast<RoutedCopilotBackend&>(*backend);
    auto remote = routed.send({"hello", StudioCopilotRoute::tarvix("agent-a"), {}});
    ASSERT_TRUE(remote.has_value());
    // Waits for the remote turn to finish: the history reaches two entries once the message and
    // its reply are both recorded.
    spin_until([&] { return routed.tarvix().history("agent-a").size() == 2; });
    auto turn = routed.send({"hello", StudioCopilotRoute::local(), {}});
    ASSERT_TRUE(turn.has_value()) << turn.error().description;
    EXPECT_LT(*turn, uint64_t(1) << 63);
    endpoint.wait_requests(1);
    // The engine's refusal has to stop the whole clear. If the remote side were emptied first, the
    // caller would see an error and still lose that history.
    auto cleared = routed.clearHistory();
    ASSERT_FALSE(cleared.has_value());
    EXPECT_NE(cleared.error().description.find("cannot clear while a turn is running"),
              std::string::npos);
    EXPECT_EQ(routed.tarvix().history("agent-a").size(), 2u);
    endpoint.release(10);
    // Once the state leaves "running", the same call succeeds and empties the remote history too.
    spin_until([&] { return json::parse(*routed.poll(*turn))["state"] != "running"; });
    EXPECT_TRUE(routed.clearHistory().has_value());
    EXPECT_TRUE(routed.tarvix().history("agent-a").empty());
}

TEST_F(RealEngineTest, TheDockRunsToolCallsUndoesThemAndReveals) {
    submit("track.add", {{"trackId", "t1"}, {"name", "Bed"}});
    submit("clip.placeMidi",
           {{"clipId", "m1"}, {"trackId", "t1"}, {"startTicks", 0}, {"lengthTicks", 3840}});
    EndpointDouble endpoint;
    configure(endpoint.base_url());
    // The first reply carries two tool calls, at indexes 0 and 1. After running both, the engine
    // asks the endpoint again and gets the closing text from the second scripted reply.
    endpoint.script({sse({call_chunk("call_1", "studio_clip_duplicate",
                                     R"({"clipId":"m1","newClipId":"m2","startTicks":7680})", 0),
                          call_chunk("call_2", "studio_clip_duplicate",
                                     R"({"clipId":"m1","newClipId":"m3","startTicks":15360})", 1),
                          "data: [DONE]\n\n"}),
                     sse({text_chunk("Duplicated "), text_chunk("twice."), "data: [DONE]\n\n"})});
    makeModel();
    model->sendText("duplicate the bed twice");
    // Read while the turn is still current, since the expected chip ids below are built from it:
    // turn 5 would give "5-call_1".
    const uint64_t turn = *model->currentTurn();
    finishTurn();
    ASSERT_EQ(model->actionLog().size(), 2u) << model->statusText().value_or("");
    const auto first = model->actionLog()[0], second = model->actionLog()[1];
    EXPECT_EQ(first.id, std::to_string(turn) + "-call_1");
    EXPECT_EQ(second.id, std::to_string(turn) + "-call_2");
    EXPECT_EQ(first.tier, "perform");
    EXPECT_EQ(first.ok, std::optional<bool>(true)) << first.resultSummary.value_or("");
    EXPECT_EQ(first.regionStart, std::optional<int64_t>(7680));
    EXPECT_EQ(model->entries().back().message()->text, "Duplicated twice.");
    // The clip placed at the start plus two copies makes three; each undo below takes one away.
    EXPECT_EQ(clipsOnTrack(), 3u);

    // Undo walks back: the newest change first, then the one before.
    EXPECT_EQ(model->undoableChipID(), second.id);
    model->undo(second);
    EXPECT_EQ(clipsOnTrack(), 2u);
    EXPECT_EQ(model->undoableChipID(), first.id);
    model->undo(first);
    EXPECT_EQ(clipsOnTrack(), 1u);
    // The track and the first clip were submitted through the client, not by a dock turn, so no
    // chip is left to undo.
    EXPECT_EQ(model->undoableChipID(), std::nullopt);

    // Reveal works from the copied log entry even though its clip has been undone. The region runs
    // from 7680 to 11520, the copy having the source's length of 3840, and the view scrolls to
    // 3840 ticks before its start.
    model->reveal(first);
    ASSERT_TRUE(vm->selection().region.has_value());
    EXPECT_EQ(vm->selection().region->startTicks, 7680);
    EXPECT_EQ(vm->selection().region->endTicks, 7680 + 3840);
    EXPECT_EQ(vm->scrollTicks(), 3840);
}

TEST_F(RealEngineTest, FailedTurnsBecomeDiagnosesAndStopsAndRefusals) {
    makeModel();
    // The refusal arrives within sendText itself, so the status is checked without finishTurn.
    model->sendText("x");  // no endpoint yet: the engine refuses
    ASSERT_TRUE(model->statusText().has_value());
    EXPECT_NE(model->statusText()->find("no endpoint configured"), std::string::npos);
    EXPECT_FALSE(model->running());

    EndpointDouble endpoint;
    configure(endpoint.base_url());
    const std::string key = "sk-echoed-key";
    ASSERT_TRUE(VantorelKeychain::item().set(key));
    // The body echoes the stored key and is padded with 400 characters, so the detail has to be
    // both masked with "•••" and cut short with "…".
    const std::string body =
        "{\"error\":\"bad key " + key + "\",\"pad\":\"" + std::string(400, 'p') + "\"}";
    Reply cut = sse({text_chunk("partial")});
    // The header promises 5000 bytes but the connection closes after a short body, so the client
    // sees a broken transfer after some text has already arrived.
    cut.head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: 5000\r\n"
        "Connection: close\r\n\r\n";
    endpoint.script({status_reply(401, "Unauthorized", body), cut});
    model->sendText("first");
    finishTurn();
    ASSERT_TRUE(model->statusDiagnostic().has_value()) << model->statusText().value_or("");
    EXPECT_EQ(model->statusDiagnostic()->kind, VantorelDiagnostic::Kind::keyRejected);
    const std::string detail = model->statusDiagnostic()->detail.value_or("");
    EXPECT_EQ(detail.find(key), std::string::npos) << detail;
    EXPECT_NE(detail.find("•••"), std::string::npos);
    EXPECT_TRUE(detail.ends_with("…")) << detail;

    model->sendText("second");
    finishTurn();
    ASSERT_TRUE(model->statusDiagnostic().has_value());
    EXPECT_EQ(model->statusDiagnostic()->kind, VantorelDiagnostic::Kind::unreachable)
        << model->statusDiagnostic()->detail.value_or("");
    EXPECT_NE(model->entries().back().message(), nullptr);

    // A refused connection gets the same diagnosis as a reply cut off midway.
    configure("http://127.0.0.1:" + std::to_string(refused_port()) + "/v1");
    model->sendText("third");
    finishTurn();
    ASSERT_TRUE(model->statusDiagnostic().has_value());
    EXPECT_EQ(model->statusDiagnostic()->kind, VantorelDiagnostic::Kind::unreachable);

    // Stopped: the cancel is seen before the model is asked again.
    EndpointDouble slow;
    configure(slow.base_url());
    Reply held = sse({call_chunk("c", "studio_snapshot", "{}"), "data: [DONE]\n\n"});
    held.held = true;
    slow.script({held});
    // If the cancel were missed, the tool call would lead to a second request, this fallback would
    // answer it, and the turn would end normally instead of as "Stopped."
    slow.set_fallback(sse({text_chunk("late"), "data: [DONE]\n\n"}));
    model->sendText("fourth");
    slow.wait_requests(1);
    model->cancelCurrent();
    slow.release(10);
    finishTurn();
    EXPECT_EQ(model->statusText(), std::optional<std::string>("Stopped."));
}
