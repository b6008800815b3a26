// Turns as the dock sees them: refusals, ids, polling, history, cancellation
// and the end of a turn however it comes.
#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "assistant/copilot_fixture.hpp"

namespace velkor::agent_surface::copilot::testing {
namespace {

using nlohmann::json;

// Sent whenever a test has scripted no reply, so an ordinary turn ends as done with the text "ok".
const Reply kTurnAnswer = json_reply(R"({"choices":[{"message":{"content":"ok"}}]})");

class Turns : public CopilotFixture {
  protected:
    Turns() { endpoint_.set_fallback(kTurnAnswer); }
};

TEST_F(Turns, SendRefusalsHaveTheirTextsAndSpendNoId) {
    // The gated starter keeps the first accepted turn running until the gate opens, which makes
    // the busy refusals below certain and not a matter of timing.
    auto& c = copilot(CopilotSeams{curl_client_factory(), gated_starter(gate_)});
    struct Row {
        std::string text, endpoint, model, message;
    };
    // The blank values hold spaces, newlines and an ideographic space, so a plain check for an
    // empty string would let them through.
    const std::vector<Row> rows = {
        {" \n\t \u3000", "http://x", "m", "message is empty"},
        {"hi", "  ", "m", "no endpoint configured. Set one in Vantorel's settings."},
        {"hi", "http://x", " \n", "no model configured. Set one in Vantorel's settings."},
    };
    for (const auto& row : rows) {
        auto r =
            c.send(CopilotConfig{row.endpoint, row.model, std::nullopt, std::nullopt}, row.text);
        ASSERT_FALSE(r) << row.message;
        EXPECT_EQ(r.error(), row.message);
    }
    // The first accepted turn gets id 1 after three refusals, so those used up no id.
    EXPECT_EQ(start(), 1u);
    // The first turn is held at its start, so it is still running.
    auto busy = c.send(config(), "again");
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error(), "Vantorel is already working on a turn");
    EXPECT_EQ(c.reset_history().error(), "cannot clear while a turn is running");
    gate_->open();
    EXPECT_EQ(finish(1)["state"], "done");
    // Id 2 shows that the busy refusal used up none either. The gate is still open, so this turn
    // isn't held.
    EXPECT_EQ(start(), 2u);
}

TEST_F(Turns, ThreadStartFailureSpendsTheIdAndLeavesNothingRunning) {
    bool fail = true;
    // The starter holds the flag by reference, so clearing it later changes the behaviour of the
    // same assistant, whose seams were fixed when it was built.
    auto starter = [&, real = default_thread_starter()](
                       std::string name,
                       std::function<void()> body) -> std::expected<std::thread, std::string> {
        if (fail) return std::unexpected(std::string("Resource temporarily unavailable"));
        return real(std::move(name), std::move(body));
    };
    auto& c = copilot(CopilotSeams{curl_client_factory(), starter});
    auto r = c.send(config(), "hi");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "could not start Vantorel thread: Resource temporarily unavailable");
    // Id 1 is spent, but no turn is kept under it. Clearing the history then succeeds, since
    // nothing counts as running.
    EXPECT_FALSE(c.poll(1));
    EXPECT_TRUE(c.reset_history());
    fail = false;
    EXPECT_EQ(start(), 2u);
    EXPECT_EQ(finish(2)["state"], "done");
}

TEST_F(Turns, EightConcurrentSendsStartExactlyOneTurn) {
    // Built here, before the senders exist, because the fixture creates the assistant on first use
    // without a lock. The gate matters too: without it the accepted turn could end early and a
    // later sender would be accepted as well.
    auto& c = copilot(CopilotSeams{curl_client_factory(), gated_starter(gate_)});
    std::atomic<int> accepted{0}, busy{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < 8; ++i)
        senders.emplace_back([&] {
            auto r = c.send(config(), "hi");
            if (r)
                ++accepted;
            else if (r.error() == "Vantorel is already working on a turn")
                ++busy;
        });
    // All eight must have their answer before the gate opens, so that seven of them meet a running
    // turn.
    for (auto& t : senders)
        t.join();
    EXPECT_EQ(accepted.load(), 1);
    EXPECT_EQ(busy.load(), 7);
    gate_->open();
    EXPECT_EQ(finish(1)["state"], "done");
}

TEST_F(Turns, PollsAreGaplessRepeatableAndForgetTheNinthOldest) {
    endpoint_.set_fallback(sse({text_chunk("a"), text_chunk("b"), text_chunk("c")}));
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 9; ++i) {
        ids.push_back(start());
        const auto done = finish(ids.back());
        ASSERT_EQ(done["state"], "done");
        const auto& events = done["events"];
        // One event per text chunk, numbered from 0: the sequence numbers here are 0, 1 and 2.
        ASSERT_EQ(events.size(), 3u);
        for (std::size_t k = 0; k < events.size(); ++k)
            EXPECT_EQ(events[k]["seq"], k);
        // Polling takes nothing out of the turn: the same id gives the same object again, equal to
        // what finish() returned.
        EXPECT_EQ(copilot().poll(ids.back()), copilot().poll(ids.back()));
        EXPECT_EQ(*copilot().poll(ids.back()), done);
    }
    EXPECT_EQ(ids.front(), 1u);
    // Eight turns are kept. The ninth pushes out id 1, which from then on is unknown to both poll
    // and cancel, while ids 2 to 9 remain.
    EXPECT_FALSE(copilot().poll(1));
    EXPECT_FALSE(copilot().cancel(1));
    for (std::uint64_t id = 2; id <= 9; ++id)
        EXPECT_TRUE(copilot().poll(id)) << id;
    // Cancelling a finished turn changes nothing.
    EXPECT_TRUE(copilot().cancel(9));
    EXPECT_EQ(copilot().poll(9)->at("state"), "done");
}

TEST_F(Turns, HistoryKeepsTheLastFortyEntriesAndResetEmptiesIt) {
    for (int i = 1; i <= 21; ++i) {
        // The script sets the answer for the next request only, so each question gets its own
        // numbered answer.
        endpoint_.script({json_reply(
            json{{"choices", {{{"message", {{"content", fmt::format("answer {}", i)}}}}}}}
                .dump())});
        ASSERT_EQ(turn(fmt::format("question {}", i))["state"], "done");
    }
    ASSERT_EQ(turn("question 22")["state"], "done");
    auto messages = endpoint_.requests().back().json()["messages"];
    // 21 turns leave 42 entries, of which the last 40 are kept, so question 1 and its answer are
    // gone. With the system prompt in front and the new question behind, that makes 1 + 40 + 1 =
    // 42 messages.
    ASSERT_EQ(messages.size(), 42u);
    EXPECT_EQ(messages[0]["role"], "system");
    EXPECT_EQ(messages[1], (json{{"content", "question 2"}, {"role", "user"}}));
    EXPECT_EQ(messages[2], (json{{"content", "answer 2"}, {"role", "assistant"}}));
    EXPECT_EQ(messages[40], (json{{"content", "answer 21"}, {"role", "assistant"}}));
    EXPECT_EQ(messages[41], (json{{"content", "question 22"}, {"role", "user"}}));

    ASSERT_TRUE(copilot().reset_history());
    ASSERT_EQ(turn("  fresh  ")["state"], "done");
    messages = endpoint_.requests().back().json()["messages"];
    ASSERT_EQ(messages.size(), 2u);
    // The message goes out trimmed, without the blanks around "fresh".
    EXPECT_EQ(messages[1], (json{{"content", "fresh"}, {"role", "user"}}));
}

TEST_F(Turns, FailedAndCancelledTurnsAddNoHistory) {
    endpoint_.script({status_reply(500, "Internal Server Error", "down")});
    EXPECT_EQ(turn("lost")["state"], "failed");

    endpoint_.script({[] {
        auto r = sse({text_chunk("one"), text_chunk("two")});
        // A held reply moves on one chunk per release, so the test decides how far the stream has
        // come.
        r.held = true;
        return r;
    }()});
    const auto id = start("cut short");
    endpoint_.release();
    // Wait for the first event before cancelling; otherwise the cancel could come before it and
    // the event count below would vary.
    wait_events(id, 1);
    EXPECT_TRUE(copilot().cancel(id));
    // Lets the next line of the stream arrive, at which point the turn notices the cancellation.
    endpoint_.release();
    const auto cancelled = finish(id);
    EXPECT_EQ(cancelled["state"], "cancelled");
    EXPECT_EQ(cancelled["events"].size(), 1u) << "no event for the cancellation";

    ASSERT_EQ(turn("kept")["state"], "done");
    const auto messages = endpoint_.requests().back().json()["messages"];
    // Only the system prompt and "kept" are sent: neither "lost" nor "cut short" nor the partial
    // answer "one" is left in the history.
    ASSERT_EQ(messages.size(), 2u) << messages.dump();
    EXPECT_EQ(messages[1]["content"], "kept");
}

TEST_F(Turns, CancelTakesEffectAtTheNextStreamLine) {
    auto held = sse({text_chunk("first"), text_chunk("second"), text_chunk("third")});
    held.held = true;
    endpoint_.script({held});
    const auto id = start();
    endpoint_.release();
    wait_events(id, 1);
    ASSERT_TRUE(copilot().cancel(id));
    endpoint_.release();
    const auto done = finish(id);
    EXPECT_EQ(done["state"], "cancelled");
    // The second chunk is what wakes the turn, yet its text is dropped: the flag is looked at
    // before the line becomes an event.
    ASSERT_EQ(done["events"].size(), 1u);
    EXPECT_EQ(done["events"][0]["text"], "first");
}

// A change wakes only the waiters it satisfies: each of three waiters on one
// turn returns once what it waits for holds, whatever the others wait for.
TEST_F(Turns, EachWaiterReturnsWhenWhatItWaitsForHolds) {
    auto held = sse({text_chunk("a"), text_chunk("b"), text_chunk("c")});
    held.held = true;
    endpoint_.script({held});
    const auto id = start();
    std::atomic<bool> two_seen{false}, done_seen{false};
    std::thread two([&] {
        wait_events(id, 2);
        two_seen = true;
    });
    std::thread done([&] {
        finish(id);
        done_seen = true;
    });
    endpoint_.release();
    wait_events(id, 1);
    EXPECT_EQ(copilot().poll(id)->at("events").size(), 1u);
    // Only one chunk is out and the other two are still held, so neither waiter can have what it
    // waits for.
    EXPECT_FALSE(two_seen.load());
    EXPECT_FALSE(done_seen.load());
    endpoint_.release();
    // Joined before the last release: this waiter must return while the turn is still running, not
    // just when it ends.
    two.join();
    EXPECT_TRUE(two_seen.load());
    EXPECT_GE(copilot().poll(id)->at("events").size(), 2u);
    EXPECT_FALSE(done_seen.load());
    endpoint_.release();
    done.join();
    const auto polled = copilot().poll(id);
    EXPECT_EQ(polled->at("state"), "done");
    EXPECT_EQ(polled->at("events").size(), 3u);
}

TEST_F(Turns, DestroyingTheAssistantAbortsARequestInFlight) {
    auto held = sse({text_chunk("never")});
    held.held = true;
    endpoint_.script({held});
    const auto id = start();
    // Makes sure the request has reached the endpoint, so the reset below meets a request in
    // flight and not a turn yet to begin.
    endpoint_.wait_requests(1);
    EXPECT_EQ(copilot().poll(id)->at("state"), "running");
    // The reply is never released, so the turn can end only if destruction breaks off the request.
    // If it did not, this line would hang.
    copilot_.reset();  // returns only once the turn thread has ended
    SUCCEED();
}

TEST_F(Turns, EngineCommandsRunWhileATurnWaitsOnTheModel) {
    auto held = sse({text_chunk("late")});
    held.held = true;
    endpoint_.script({held});
    const auto id = start();
    endpoint_.wait_requests(1);
    // The command needs the host while the turn waits for its reply. It returns before the
    // release, so a turn doesn't keep the host locked while the model answers.
    auto added = cell_->submit(app_actor(), "track.add", json{{"trackId", "t1"}, {"name", "One"}});
    EXPECT_TRUE(added) << added.error().text();
    endpoint_.release();
    EXPECT_EQ(finish(id)["state"], "done");
}

// A client whose request throws: the guard ends the turn.
class ThrowingClient final : public HttpClient {
  public:
    // Failures are normally returned as a value. Throwing leaves that path, so the exception
    // reaches the turn body itself.
    std::expected<void, HttpFailure> post(const HttpRequest&, HttpSink&,
                                          const std::atomic<bool>*) override {
        throw std::runtime_error("boom");
    }
};

TEST_F(Turns, ATurnBodyThatThrowsEndsFailed) {
    HttpClientFactory throwing =
        [](const HttpClientOptions&) -> std::expected<std::unique_ptr<HttpClient>, std::string> {
        return std::make_unique<ThrowingClient>();
    };
    // Builds the assistant with these seams; the later turn() then uses the same one.
    copilot(CopilotSeams{throwing, default_thread_starter()});
    ::testing::internal::CaptureStderr();
    const auto done = turn();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(done["state"], "failed");
    // Sequence number 0 shows that this is the turn's first event: the request threw before any
    // text arrived.
    EXPECT_EQ(done["events"].back(), (json{{"message", "Vantorel's turn ended unexpectedly"},
                                           {"seq", 0},
                                           {"type", "turn_error"}}));
}

TEST_F(Turns, AClientThatCannotBeBuiltFailsTheTurn) {
    HttpClientFactory broken =
        [](const HttpClientOptions&) -> std::expected<std::unique_ptr<HttpClient>, std::string> {
        return std::unexpected(std::string("no TLS backend"));
    };
    copilot(CopilotSeams{broken, default_thread_starter()});
    const auto done = turn();
    EXPECT_EQ(done["state"], "failed");
    // The factory runs as part of the turn, so the send is accepted and the error shows up as an
    // event, with its text after a fixed prefix.
    EXPECT_EQ(done["events"][0]["message"], "http client: no TLS backend");
}

TEST_F(Turns, APoisonedTurnListRefusesSendAndResetButStillCancels) {
    bool explode = false;
    auto starter = [&, real = default_thread_starter()](
                       std::string name,
                       std::function<void()> body) -> std::expected<std::thread, std::string> {
        if (explode) throw std::runtime_error("starter broke");
        return real(std::move(name), std::move(body));
    };
    auto& c = copilot(CopilotSeams{curl_client_factory(), starter});
    // A normal turn first, so that id 1 exists and can be asked for once the list is poisoned.
    ASSERT_EQ(turn()["state"], "done");
    explode = true;
    // The starter throws while the send holds the turn list, and the exception goes on to the
    // caller, leaving the list marked as poisoned.
    EXPECT_THROW((void)c.send(config(), "hi"), std::runtime_error);
    // The starter would still throw, but the send now returns an error: the poisoned list stops it
    // before a thread is started.
    EXPECT_EQ(c.send(config(), "hi").error(), "turns lock");
    EXPECT_EQ(c.reset_history().error(), "turns lock");
    EXPECT_FALSE(c.poll(1));
    // Cancel still finds turn 1 although poll no longer returns it, so a poisoned list doesn't
    // take away the means to stop a turn.
    EXPECT_TRUE(c.cancel(1));
}

}  // namespace
}  // namespace velkor::agent_surface::copilot::testing
