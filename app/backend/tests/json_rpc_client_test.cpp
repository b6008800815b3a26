/*
 * Drives JSONRPCClient against a real child process whose behaviour is set by a short scenario
 * text, and checks the request lines, the decoded replies, the log and the way the child ends. A
 * request goes out as one JSON line, the child answers according to its rules, and the reply with
 * the same id completes the caller's future. Two kinds of time are in play: time-outs and the
 * delay before a kill follow a virtual clock that the tests advance, while anything the child does
 * is awaited in real time. Most tests therefore first wait for proof that the child has got
 * somewhere, and only then move the clock or stop the client.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <cmath>
#include <limits>

#include "backend_rig.hpp"
#include "velkor/backend/json_rpc_client.hpp"

using namespace velkor;
using namespace velkor::backend;
using namespace velkor::backend::testing;

namespace {

// The client is declared last and so destroyed first. Its handlers capture `this` and write to the
// members above, which must therefore outlive it, as must the clock it was given.
struct ClientRig {
    DoubleRig fake;
    foundation::VirtualScheduler clock;
    LogCapture log;
    std::vector<GenerationProgress> progress;
    std::atomic<int> exits{0};
    std::atomic<int32_t> lastExit{-1};
    std::unique_ptr<JSONRPCClient> client;

    explicit ClientRig(const std::string& scenario) : fake(scenario) {
        client = std::make_unique<JSONRPCClient>(fake.python(), "-m", "velkor_backend.rpc_server",
                                                 JSONRPCClient::Environment{}, &clock);
        // Both handlers are set before the start, so that a child which writes or exits at once is
        // still seen.
        client->setProgressHandler([this](const GenerationProgress& p) { progress.push_back(p); });
        client->setTerminationHandler([this](int32_t code) {
            // The status is stored before the counter goes up. waitForExit watches the counter, so
            // a test that gets past it reads the real status and not the initial -1.
            lastExit = code;
            ++exits;
        });
        auto started = client->start();
        // A constructor cannot use the ASSERT macros, which return from the function. A failed
        // launch is recorded as a test failure and the test body still runs.
        EXPECT_TRUE(started.has_value());
    }
    // The time-out is in virtual seconds. A test that never advances the clock cannot run into the
    // default of 30, however slow the machine is.
    QFuture<RPCResult> send(const std::string& m, std::optional<JSONValue> params = std::nullopt,
                            double timeout = 30) {
        return client->send(m, std::move(params), timeout);
    }
    // The back end has read `n` request lines.
    void waitForInput(std::size_t n) {
        // ASSERT only leaves this helper, not the test that called it; after a failed wait the
        // test carries on with its next line.
        ASSERT_TRUE(wait_until([&] { return fake.input().size() >= n; }));
    }
    void waitForExit() {
        ASSERT_TRUE(wait_until([&] { return exits.load() > 0; }));
    }
};

std::string description_of(const RPCResult& r) {
    return r ? std::string("ok") : r.error().description();
}

// Logged when the output ends without a stop having been asked for. The tests count it: one after
// a crash, none after stop().
const char* kEOF = "[ERROR] [RPCClient] Backend stdout closed (EOF). Process may have crashed.";

}  // namespace

TEST(RPCClientWire, ARequestWithoutParametersIsExactlyThreeMembersAndALineFeed) {
    ClientRig rig("");
    auto f = rig.send("m");
    RPCResult r = wait_for(f);
    ASSERT_TRUE(r.has_value()) << description_of(r);
    const auto input = rig.fake.input();
    ASSERT_EQ(input.size(), 1u);
    // The pattern is anchored at both ends, so it fixes the order of the members and rules out
    // spaces and extra members, such as an empty "params". The id has to be in upper-case
    // hexadecimal.
    static const QRegularExpression exact(
        R"re(^\{"jsonrpc":"2\.0","id":"([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})","method":"m"\}$)re");
    auto match = exact.match(QString::fromStdString(input[0]));
    ASSERT_TRUE(match.hasMatch()) << input[0];
    EXPECT_EQ(r->id, match.captured(1).toStdString());
    EXPECT_EQ(r->result, JSONValue(JSONValue::Object{{"echo", "m"}}));

    // Each call has its own id; parameters follow the method.
    auto g = rig.send("n", JSONValue(JSONValue::Object{{"a", 1}}));
    ASSERT_TRUE(wait_for(g).has_value());
    const auto second = rig.fake.input().at(1);
    // The id starts at offset 23, the length of {"jsonrpc":"2.0","id":" before it, and is 36 long:
    // 32 digits and 4 hyphens.
    EXPECT_NE(second.substr(23, 36), input[0].substr(23, 36));
    EXPECT_NE(second.find(R"re("method":"n","params":{"a":1}})re"), std::string::npos) << second;
}

TEST(RPCClientWire, RepliesAndBadLinesThroughTheDouble) {
    struct Case {
        const char* name;
        std::string scenario;  // rules for the method "m"
        std::string expect;    // "ok", "ok:no result", or the error's description
        int decodeLines;       // "Failed to decode response line" log lines
        int progressSeen;
    };
    const std::string P = R"({"id":"g","stage":"generating","percent":5,"message":"Working"})";
    // In a scenario, "on m" adds a step to the answer for method "m", and "$ID" stands for the id
    // of the request being answered. "joined" and "split" change how the bytes are cut into
    // writes, which must make no difference to the client, since a line may arrive in pieces or
    // together with others.
    const Case cases[] = {
        {"progress first, then the reply, in one write",
         "on m progress " + P + "\non m result 1\non m joined\n", "ok", 0, 1},
        {"a reply split across two writes", "on m result {\"big\":[1,2,3]}\non m split\n", "ok", 0,
         0},
        {"CR LF line ends", "on m raw {\"jsonrpc\":\"2.0\",\"id\":\"$ID\",\"result\":2}\\r\\n\n",
         "ok", 0, 0},
        {"result and error: the error wins",
         "on m raw {\"jsonrpc\":\"2.0\",\"id\":\"$ID\",\"result\":1,\"error\":{\"code\":-3,"
         "\"message\":\"bad\"}}\\n\n",
         "Server error (-3): bad", 0, 0},
        {"neither result nor error", "on m raw {\"jsonrpc\":\"2.0\",\"id\":\"$ID\"}\\n\n",
         "ok:no result", 0, 0},
        {"a null result is no result", "on m result null\n", "ok:no result", 0, 0},
        {"data gives only the step line",
         "on m error {\"code\":7,\"message\":\"boom\",\"data\":{\"fix\":\"\",\"step\":\"load\","
         "\"other\":\"x\"}}\n",
         "Server error (7): boom\nStep: load", 0, 0},
        {"every data line in order",
         "on m error {\"code\":7,\"message\":\"boom\",\"data\":{\"code\":\"E1\",\"step\":\"s\","
         "\"fix\":\"f\",\"detail\":\"d\"}}\n",
         "Server error (7): boom\nDetail: d\nSuggested fix: f\nStep: s\nCode: E1", 0, 0},
        {"data as an array adds nothing",
         "on m error {\"code\":1,\"message\":\"m\",\"data\":[\"detail\"]}\n", "Server error (1): m",
         0, 0},
        {"a progress line without params is dropped",
         "on m raw {\"jsonrpc\":\"2.0\",\"method\":\"progress\"}\\n\non m result 1\n", "ok", 0, 0},
        {"a progress line whose stage is no string is dropped silently",
         "on m progress {\"id\":\"g\",\"stage\":3,\"percent\":1,\"message\":\"x\"}\non m result "
         "1\n",
         "ok", 0, 0},
        {"a progress line without a message is dropped silently",
         "on m progress {\"id\":\"g\",\"stage\":\"generating\",\"percent\":1}\non m result "
         "1\n",
         "ok", 0, 0},
        {"lines that are not JSON or not objects are logged and skipped",
         "on m raw not json\\n[1,2]\\n\non m result 1\n", "ok", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientRig rig(c.scenario);
        RPCResult r = wait_for(rig.send("m"));
        // Lets events still queued for this thread run, so that a progress message already on its
        // way is counted below.
        QCoreApplication::processEvents();
        if (std::string(c.expect) == "ok:no result") {
            ASSERT_TRUE(r.has_value()) << description_of(r);
            // A reply with no "result" and one with a null "result" look the same to the caller: a
            // success that holds no value.
            EXPECT_FALSE(r->result.has_value());
        } else if (std::string(c.expect) == "ok") {
            ASSERT_TRUE(r.has_value()) << description_of(r);
            EXPECT_TRUE(r->result.has_value());
        } else {
            ASSERT_FALSE(r.has_value());
            ASSERT_NE(r.error().rpc(), nullptr);
            EXPECT_EQ(r.error().rpc()->kind, RPCClientError::Kind::serverError);
            // The data lines have a fixed order: detail, fix, step, code. The case that sends
            // code, step, fix, detail gets them back the other way round. An empty "fix" and the
            // unknown member "other" add no line.
            EXPECT_EQ(r.error().description(), c.expect);
        }
        EXPECT_EQ(rig.log.count("[ERROR] [RPCClient] Failed to decode response line: "),
                  c.decodeLines);
        EXPECT_EQ(int(rig.progress.size()), c.progressSeen);
        // The total must equal the decode failures, which proves that the other dropped lines
        // leave no trace in the log. The case with "not json" and "[1,2]" gives two lines; the
        // malformed progress cases give none.
        EXPECT_EQ(rig.log.lines().size(), std::size_t(c.decodeLines));
    }
}

TEST(RPCClientWire, UndecodableRepliesAreLoggedOnceAndTheCallEndsByItsTimeOut) {
    // A numeric id, an error without a message and an error with a fractional code. The last two
    // carry the right id, but the reply as a whole does not decode, so the waiting call is not
    // matched with it.
    const char* scenarios[] = {
        "on m raw {\"jsonrpc\":\"2.0\",\"id\":1,\"result\":1}\\n\n",
        "on m raw {\"jsonrpc\":\"2.0\",\"id\":\"$ID\",\"error\":{\"code\":1}}\\n\n",
        ("on m raw "
         "{\"jsonrpc\":\"2.0\",\"id\":\"$ID\",\"error\":{\"code\":1.5,\"message\":\"x\"}}\\n\n"),
    };
    for (const char* s : scenarios) {
        SCOPED_TRACE(s);
        ClientRig rig(s);
        auto f = rig.send("m", std::nullopt, 2);
        // Waiting for the log line proves that the bad reply was read before the clock moves.
        // Without this the call could time out first, and the test would not show that the reply
        // left it open.
        ASSERT_TRUE(
            wait_until([&] { return rig.log.count("Failed to decode response line") > 0; }));
        EXPECT_FALSE(f.isFinished());
        rig.clock.advance(2);
        RPCResult r = wait_for(f);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().description(), "Backend request timed out.");
        EXPECT_EQ(rig.log.lines().size(), 1u);
    }
}

TEST(RPCClientWire, LateAndSecondRepliesAreDroppedWithoutALogLine) {
    ClientRig rig("on late hold\non twice result 1\non twice result 2\n");
    auto late = rig.send("late", std::nullopt, 1);
    // The child must have the request before the time runs out, or there would be no held reply to
    // arrive late.
    rig.waitForInput(1);
    rig.clock.advance(1);
    RPCResult timedOut = wait_for(late);
    ASSERT_FALSE(timedOut.has_value());
    EXPECT_EQ(timedOut.error().rpc()->kind, RPCClientError::Kind::timeout);
    // The held reply now comes, before the release's own.
    ASSERT_TRUE(wait_for(rig.send("__release")).has_value());

    RPCResult first = wait_for(rig.send("twice"));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->result, JSONValue(1));
    // Lines are read in order: by this reply the second one for "twice" was read.
    ASSERT_TRUE(wait_for(rig.send("after")).has_value());
    EXPECT_TRUE(rig.log.lines().empty());
}

TEST(RPCClientWire, ProgressReachesTheHandlerInOrder) {
    std::string s;
    for (int i = 0; i < 5; ++i)
        s += "on m progress {\"id\":\"g\",\"stage\":\"s\",\"percent\":" + std::to_string(i * 10) +
             ",\"message\":\"p" + std::to_string(i) + "\"}\n";
    ClientRig rig(s + "on m result 1\n");
    ASSERT_TRUE(wait_for(rig.send("m")).has_value());
    // A finished reply does not by itself show that all five handler calls have run, so their
    // number is awaited.
    ASSERT_TRUE(wait_until([&] { return rig.progress.size() == 5; }));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rig.progress[i].message, "p" + std::to_string(i));
        EXPECT_EQ(rig.progress[i].percent, i * 10.0);
    }
}

TEST(RPCClientLifecycle, ACrashFailsEveryWaitingCallAndReportsTheStatus) {
    struct Case {
        const char* scenario;
        int32_t status;
    };
    // "exit-after 3 3" ends the child with status 3 once it has three requests, and "signal-after
    // 3 9" ends it by signal 9. The handler gets one plain number in both cases: the exit status
    // or the signal.
    for (Case c :
         {Case{"exit-after 3 3\non m silent\n", 3}, Case{"signal-after 3 9\non m silent\n", 9}}) {
        SCOPED_TRACE(c.scenario);
        ClientRig rig(c.scenario);
        std::vector<QFuture<RPCResult>> calls;
        for (int i = 0; i < 3; ++i)
            calls.push_back(rig.send("m"));
        rig.waitForExit();
        EXPECT_EQ(rig.lastExit.load(), c.status);
        for (auto& f : calls) {
            RPCResult r = wait_for(f);
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().description(), "Python backend is not running.");
        }
        EXPECT_FALSE(rig.client->isRunning());
        // However many calls were waiting, the crash is logged once and nothing else is logged.
        EXPECT_EQ(rig.log.count(kEOF), 1);
        EXPECT_EQ(rig.log.lines().size(), 1u);
    }
}

TEST(RPCClientLifecycle, AKilledChildReportsTheSignalNumber) {
    ClientRig rig("");
    ASSERT_TRUE(rig.client->isRunning());
    // This check guards the kill below: a pid of 0 or less would send the signal to a whole
    // process group, the test's own included.
    ASSERT_GT(rig.client->processId(), 0);
    ::kill(pid_t(rig.client->processId()), SIGKILL);
    rig.waitForExit();
    EXPECT_EQ(rig.lastExit.load(), 9);
}

TEST(RPCClientLifecycle, StopFailsWaitingCallsAtOnceAndLaterSendsWriteNothing) {
    ClientRig rig("on m silent\n");
    std::vector<QFuture<RPCResult>> calls;
    for (int i = 0; i < 3; ++i)
        calls.push_back(rig.send("m"));
    // All three lines must have reached the child before the stop. The count of 3 at the end then
    // shows that the later send wrote nothing.
    rig.waitForInput(3);
    rig.client->stop();
    EXPECT_FALSE(rig.client->isRunning());
    auto after = rig.send("m");
    // The future is already finished when send() returns; no reply and no clock step is needed to
    // fail a call on a stopped client.
    ASSERT_TRUE(after.isFinished());
    EXPECT_EQ(after.result().error().description(), "Python backend is not running.");
    for (auto& f : calls)
        EXPECT_EQ(wait_for(f).error().description(), "Python backend is not running.");
    rig.waitForExit();
    EXPECT_EQ(rig.lastExit.load(), SIGTERM);
    EXPECT_EQ(rig.fake.input().size(), 3u);
    // A stop is no crash: the end of output says nothing.
    EXPECT_EQ(rig.log.count(kEOF), 0);
}

TEST(RPCClientLifecycle, AChildThatIgnoresTheTerminateSignalIsKilledFiveSecondsLater) {
    ClientRig rig("ignore-term\n");
    // A finished call shows that the child is up and following its scenario. A terminate signal
    // sent earlier could end it before it has begun to ignore such signals.
    ASSERT_TRUE(wait_for(rig.send("m")).has_value());
    const int64_t pid = rig.client->processId();
    rig.client->stop();
    // The virtual clock decides when the kill comes: at 4.9 seconds the child still lives, and the
    // next 0.1 completes the five.
    rig.clock.advance(4.9);
    EXPECT_EQ(rig.exits.load(), 0);
    EXPECT_FALSE(process_gone(pid));
    rig.clock.advance(0.1);
    rig.waitForExit();
    EXPECT_EQ(rig.lastExit.load(), SIGKILL);
}

TEST(RPCClientLifecycle, ABackEndThatClosesItsOutputAndLivesOnIsEnded) {
    ClientRig rig("close-stdout\n");
    rig.waitForExit();
    // The end of output counts as the end of the back end even though the process lives on. The
    // client logs it like a crash and then terminates the child itself, hence SIGTERM as the
    // status.
    EXPECT_EQ(rig.lastExit.load(), SIGTERM);
    EXPECT_EQ(rig.log.count(kEOF), 1);
    EXPECT_FALSE(rig.client->isRunning());
}

TEST(RPCClientLifecycle, BytesWithoutAFinalLineFeedAreNeverRead) {
    // The rule writes a complete reply object but no "\n" after it. The second request makes the
    // child exit, and the bytes left over are not taken as a reply, so the first call fails like
    // the second.
    ClientRig rig("on m raw {\"jsonrpc\":\"2.0\",\"id\":\"$ID\",\"result\":1}\nexit-after 2 0\n");
    auto first = rig.send("m");
    rig.waitForInput(1);
    auto second = rig.send("n");
    EXPECT_EQ(wait_for(first).error().description(), "Python backend is not running.");
    EXPECT_EQ(wait_for(second).error().description(), "Python backend is not running.");
}

TEST(RPCClientLifecycle, DestroyingTheClientEndsItsChild) {
    struct Case {
        const char* scenario;
        bool stopFirst;
    };
    // Stopped first, a child that ignores the request is still ended.
    for (Case c : {Case{"", false}, Case{"", true}, Case{"ignore-term\n", true}}) {
        SCOPED_TRACE(std::string(c.scenario) + (c.stopFirst ? " stopped" : ""));
        auto rig = std::make_unique<ClientRig>(c.scenario);
        ASSERT_TRUE(wait_for(rig->send("m")).has_value());
        const int64_t pid = rig->client->processId();
        ASSERT_FALSE(process_gone(pid));
        if (c.stopFirst) rig->client->stop();
        rig->client.reset();
        // The clock is not advanced here, so the destructor cannot rely on the five-second kill:
        // the child has to be gone when it returns, even one that ignores the terminate signal.
        EXPECT_TRUE(process_gone(pid));
    }
}

TEST(RPCClientLifecycle, ALaunchFailureIsTheLaunchError) {
    foundation::VirtualScheduler clock;
    JSONRPCClient client("/nonexistent/python3", "-m", "x", {}, &clock);
    auto started = client.start();
    ASSERT_FALSE(started.has_value());
    EXPECT_FALSE(started.error().empty());
    EXPECT_FALSE(client.isRunning());
    // A client that never started fails its calls at once, just as a stopped one does; otherwise
    // result() would block here.
    EXPECT_EQ(client.send("m", std::nullopt, 1).result().error().description(),
              "Python backend is not running.");
}

TEST(RPCClientFlow, ABackEndThatStopsReadingHoldsUpNoCall) {
    ClientRig rig("no-read\n");
    // Waits until the child has left a first sign of life, so that the writes below meet a running
    // process that does not read.
    ASSERT_TRUE(wait_until([&] { return !rig.fake.state().empty(); }));
    // Far more than a pipe holds: a blocking write would stall the client here.
    JSONValue big(std::string(4 << 20, 'p'));
    auto large = rig.send("m", big, 1);
    // The small request waits behind 4 MiB that the child will not take. Each call still ends at
    // its own limit, 1 and 2 seconds, so a time-out must not depend on the request having been
    // written.
    auto small = rig.send("m", std::nullopt, 2);
    rig.clock.advance(1);
    EXPECT_EQ(wait_for(large).error().description(), "Backend request timed out.");
    EXPECT_FALSE(small.isFinished());
    rig.clock.advance(1);
    EXPECT_EQ(wait_for(small).error().description(), "Backend request timed out.");
    EXPECT_TRUE(rig.client->isRunning());
}

TEST(RPCClientFlow, ParametersJSONCannotCarryAreRefusedAndNothingIsWritten) {
    ClientRig rig("");
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        auto f = rig.send("bad", JSONValue(JSONValue::Object{{"x", bad}}));
        ASSERT_TRUE(f.isFinished());
        RPCResult r = f.result();
        ASSERT_FALSE(r.has_value());
        // No RPCClientError is behind this failure, so rpc() gives null. Callers have to check for
        // that before they look at the kind.
        EXPECT_EQ(r.error().rpc(), nullptr);
        EXPECT_EQ(r.error().description(), "The parameters hold a number that is not finite.");
    }
    ASSERT_TRUE(wait_for(rig.send("ok")).has_value());
    // Only the "ok" request got through; the two refused ones left not even part of a line, which
    // would have spoiled the next request.
    ASSERT_EQ(rig.fake.input().size(), 1u);
    EXPECT_NE(rig.fake.input()[0].find("\"ok\""), std::string::npos);
}

// A request whose parameters are made on the client's thread: the maker
// never runs on the caller's, the line is the one `send` writes for the same
// parameters, and a refused one ends its call with the same error, writing
// nothing.
TEST(RPCClientFlow, ParametersMadeOnTheClientsThreadWriteTheSameLine) {
    ClientRig rig("");
    const JSONValue params(JSONValue::Object{{"history", JSONValue::Array{JSONValue::Object{{"role", "user"}}}},
                                             {"n", 2}});
    ASSERT_TRUE(wait_for(rig.send("m", params)).has_value());
    // Atomic because the client's thread writes it and this one reads it.
    std::atomic<QThread*> maker{nullptr};
    auto f = rig.client->sendBuilt("m", [&]() -> std::optional<JSONValue> {
        maker = QThread::currentThread();
        return params;
    }, 30);
    // The maker holds `params` and `maker` by reference, so the call has to be finished before
    // this scope ends.
    RPCResult r = wait_for(f);
    ASSERT_TRUE(r.has_value()) << description_of(r);
    ASSERT_NE(maker.load(), nullptr);
    EXPECT_NE(maker.load(), QThread::currentThread());
    const auto input = rig.fake.input();
    ASSERT_EQ(input.size(), 2u);
    // Apart from the ids (36 characters at the same place), the same bytes.
    EXPECT_EQ(input[1].substr(0, 23) + input[1].substr(59), input[0].substr(0, 23) + input[0].substr(59));
    EXPECT_EQ(r->id, input[1].substr(23, 36));

    RPCResult bad = wait_for(rig.client->sendBuilt("bad", [] {
        return std::optional<JSONValue>(JSONValue::Object{{"x", std::nan("")}});
    }, 30));
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().description(), "The parameters hold a number that is not finite.");
    ASSERT_TRUE(wait_for(rig.send("ok")).has_value());
    // Two requests for "m" and the final "ok" make three lines.
    EXPECT_EQ(rig.fake.input().size(), 3u) << "nothing written for the refused one";
}

TEST(RPCClientFlow, ACancelledCallSendsNothingMoreAndLeavesOthersAlone) {
    ClientRig rig("on m hold\n");
    auto held = rig.send("m");
    // The request has to be with the child before the cancel; "__release" then brings its reply
    // for a call nobody waits for any longer.
    rig.waitForInput(1);
    held.cancel();
    auto released = rig.send("__release");
    ASSERT_TRUE(wait_for(released).has_value());
    EXPECT_TRUE(held.isCanceled());
    // A cancelled future need not hold a result to read, so call_result turns the cancellation
    // into an error value.
    RPCResult r = call_result(held);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().isCancelled());
    EXPECT_EQ(r.error().description(), "The call was cancelled.");
    EXPECT_TRUE(call_result(released).has_value());
    // The two lines are "m" and "__release": a cancel is purely local and the child is not told
    // about it.
    EXPECT_EQ(rig.fake.input().size(), 2u);
    EXPECT_TRUE(rig.log.lines().empty());
}

TEST(RPCClientFlow, ASixtyFourMegabyteReplyArrivesWhole) {
    constexpr std::size_t size = 64u << 20;
    ClientRig rig("on m big " + std::to_string(size) + "\n");
    // Reading 64 MB of JSON takes most of a minute in the sanitized build, longer on a
    // busy machine; only a stall should fail this.
    RPCResult r = wait_for(rig.send("m"), 600000);
    ASSERT_TRUE(r.has_value());
    const auto* s = std::get_if<std::string>(&r->result->value);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size(), size);
    // The size alone would not show a piece lost and another doubled or mixed in; every character
    // has to be the "x" the child sent.
    EXPECT_EQ(s->find_first_not_of('x'), std::string::npos);
}

TEST(RPCClientFlow, StandardErrorIsCopiedChunkByChunkAndNonUTF8IsDropped) {
    {
        ClientRig rig("stderr hello \\xc3\\xa9\\n\n");
        ASSERT_TRUE(wait_until([&] { return rig.log.count("[Backend stderr]") > 0; }));
        // The two bytes C3 A9 are one character in UTF-8 and pass through unchanged. The line feed
        // at the end is the child's own, kept in the logged text.
        EXPECT_EQ(rig.log.lines().at(0), "[ERROR] [Backend stderr] hello \xc3\xa9\n");
    }
    {
        ClientRig rig("stderr-bad\nexit-after 1 0\n");
        rig.send("m");
        // That nothing was logged means something only once the child is finished, so the exit
        // comes before the count.
        rig.waitForExit();
        EXPECT_EQ(rig.log.count("[Backend stderr]"), 0) << rig.log.lines().front();
    }
}

TEST(RPCClientWire, AProgressPayloadWithoutMessageFails) {
    // Calls the decoder directly, without a child, because the client drops such a line in silence
    // and the reason would not be visible. A missing "message" is an error, while an empty one is
    // accepted.
    auto n = decode_notification(
        R"({"jsonrpc":"2.0","method":"progress","params":{"id":"g","stage":"s","percent":1}})");
    ASSERT_FALSE(n.has_value());
    EXPECT_EQ(n.error(), "The member \"message\" is missing.");
    auto ok = decode_notification(R"({"jsonrpc":"2.0","method":"progress","params":)"
                                  R"({"id":"g","stage":"s","percent":1,"message":""}})");
    ASSERT_TRUE(ok.has_value());
    ASSERT_TRUE(ok->params.has_value());
    EXPECT_EQ(ok->params->message, "");
}
