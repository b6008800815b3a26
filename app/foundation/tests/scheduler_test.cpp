// The virtual scheduler and the GUI-thread task type.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPromise>
#include <QTest>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "velkor/foundation/main_task.hpp"

namespace velkor::foundation {
namespace {

TEST(VirtualScheduler, FiresDueTimersInTimeOrderEachAtItsOwnTime) {
    VirtualScheduler s(10.0, 100.0);
    std::vector<std::pair<std::string, double>> fired;
    s.after(0.5, [&] { fired.push_back({"b", s.uptime()}); });
    s.after(0.2, [&] {
        fired.push_back({"a", s.uptime()});
        s.after(0.1, [&] { fired.push_back({"a2", s.uptime()}); });  // set while firing
    });
    const TimerId gone = s.after(0.3, [&] { fired.push_back({"gone", s.uptime()}); });
    s.after(2.0, [&] { fired.push_back({"late", s.uptime()}); });
    s.cancel(gone);
    s.advance(1.0);
    const std::vector<std::pair<std::string, double>> want = {
        {"a", 10.2}, {"a2", 10.3}, {"b", 10.5}};
    ASSERT_EQ(fired.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(fired[i].first, want[i].first);
        EXPECT_DOUBLE_EQ(fired[i].second, want[i].second);
    }
    EXPECT_DOUBLE_EQ(s.uptime(), 11.0);
    EXPECT_DOUBLE_EQ(s.wallSeconds(), 101.0);
    EXPECT_EQ(s.pendingTimers(), 1u);
}

TEST(VirtualScheduler, ANonPositiveDelayFiresAtTheNextTurn) {
    VirtualScheduler s;
    int fired = 0;
    s.after(0, [&] { ++fired; });
    s.after(-3, [&] { ++fired; });
    EXPECT_EQ(fired, 0);
    s.runDue();
    EXPECT_EQ(fired, 2);
}

class Owner : public QObject {
  public:
    std::vector<std::string> steps;
    MainTask sleeper(VirtualScheduler& s) {
        steps.push_back("start");
        co_await delay(1.0, s);
        steps.push_back("woke");
        co_await delay(1.0, s);
        steps.push_back("woke again");
    }
    MainTask waiter(QFuture<int> f) {
        const int v = co_await f;
        steps.push_back("got " + std::to_string(v));
    }
};

TEST(MainTask, SleepsOnTheSchedulerAndEndsWhenCancelled) {
    VirtualScheduler s;
    Owner o;
    MainTask t = o.sleeper(s);
    EXPECT_EQ(o.steps, std::vector<std::string>{"start"});
    s.advance(1.0);
    EXPECT_EQ(o.steps, (std::vector<std::string>{"start", "woke"}));
    // Cancelling wakes the pending delay; the task ends there.
    t.cancel();
    EXPECT_TRUE(t.done());
    EXPECT_EQ(s.pendingTimers(), 0u);
    s.advance(5.0);
    EXPECT_EQ(o.steps, (std::vector<std::string>{"start", "woke"}));
}

TEST(MainTask, EndsAtItsNextResumeOnceTheOwnerIsGone) {
    VirtualScheduler s;
    auto* o = new Owner;
    std::vector<std::string>* steps = &o->steps;
    std::vector<std::string> seen;
    MainTask t = o->sleeper(s);
    seen = *steps;
    delete o;
    s.advance(1.0);  // resumes; the owner is gone, so nothing more runs
    EXPECT_TRUE(t.done());
    EXPECT_EQ(seen, std::vector<std::string>{"start"});
}

bool wait_until(const std::function<bool()>& done) {
    for (int i = 0; i < 3000 && !done(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(MainTask, AwaitsAFutureFinishedOnAnotherThreadAndResumesOnTheGuiThread) {
    Owner o;
    QPromise<int> p;
    MainTask t = o.waiter(p.future());
    std::thread worker([&] {
        p.start();
        p.addResult(42);
        p.finish();
    });
    worker.join();
    EXPECT_TRUE(o.steps.empty());  // never resumed inline
    ASSERT_TRUE(wait_until([&] { return t.done(); }));
    EXPECT_EQ(o.steps, std::vector<std::string>{"got 42"});
}

TEST(MainTask, ACancelledFutureEndsTheTask) {
    Owner o;
    MainTask t;
    {
        QPromise<int> p;
        t = o.waiter(p.future());
        p.start();
    }  // dropped unfinished: the future reports cancelled
    ASSERT_TRUE(wait_until([&] { return t.done(); }));
    EXPECT_TRUE(o.steps.empty());
}

// A finished future's resume is an event still queued: until it has run, the
// task counts as due, whether the future finished with a value, on another
// thread, or cancelled; a future still running makes nothing due.
TEST(MainTask, CountsAResumeDueFromTheFinishUntilTheTaskHasRun) {
    enum class Finish { here, elsewhere, cancelled };
    for (Finish how : {Finish::here, Finish::elsewhere, Finish::cancelled}) {
        SCOPED_TRACE(static_cast<int>(how));
        Owner o;
        MainTask t;
        QPromise<int> waitsOn;
        waitsOn.start();
        MainTask other = o.waiter(waitsOn.future());
        {
            QPromise<int> p;
            t = o.waiter(p.future());
            p.start();
            EXPECT_EQ(resumes_due(), 0);
            if (how == Finish::here) {
                p.addResult(7);
                p.finish();
            } else if (how == Finish::elsewhere) {
                std::thread([&] {
                    p.addResult(7);
                    p.finish();
                }).join();
            }
        }  // dropped: a cancelled one reports cancelled now
        EXPECT_EQ(resumes_due(), 1);
        EXPECT_FALSE(t.done());
        ASSERT_TRUE(wait_until([&] { return t.done(); }));
        EXPECT_EQ(resumes_due(), 0);
        EXPECT_EQ(o.steps, how == Finish::cancelled ? std::vector<std::string>{}
                                                    : std::vector<std::string>{"got 7"});
        EXPECT_FALSE(other.done());
        waitsOn.addResult(1);
        waitsOn.finish();
        ASSERT_TRUE(wait_until([&] { return other.done(); }));
        EXPECT_EQ(resumes_due(), 0);
    }
}

// Every copy of a Tally alive, counted: a temporary destroyed twice shows as a negative count.
struct Tally {
    static inline std::atomic<int> alive = 0;
    Tally() { ++alive; }
    Tally(const Tally&) { ++alive; }
    Tally(Tally&&) noexcept { ++alive; }
    ~Tally() { --alive; }
};

// What a command to the engine looks like: an aggregate with a string and a counted part.
struct TallyCommand {
    std::string text;
    Tally tally;
};

// Runs `f` on a thread of its own, as the engine's worker runs a call, and answers its result;
// the call's captures go before the answer does, so a count taken once the task ended is final.
template <class F>
QFuture<std::invoke_result_t<F&>> on_worker(F f) {
    auto p = std::make_shared<QPromise<std::invoke_result_t<F&>>>();
    p->start();
    QFuture<std::invoke_result_t<F&>> future = p->future();
    std::thread([p, call = std::optional<F>(std::move(f))]() mutable {
        auto result = (*call)();
        call.reset();
        p->addResult(std::move(result));
        p->finish();
    }).detach();
    return future;
}

class Starter : public QObject {
  public:
    std::vector<std::string> seen;
    // The shape of an MCP start: a by-value token trimmed into a const local, a closure that
    // captures it built inside the co_await operand, a non-trivial result kept as const.
    MainTask start(std::shared_ptr<int> done, std::string rawToken, uint16_t port) {
        const Tally kept;
        const std::string token = rawToken + "";
        const bool already = co_await on_worker([] { return false; });
        if (already) co_return;
        const auto outcome = co_await on_worker([port, token, kept] {
            return std::pair<bool, std::string>{true, token + ":" + std::to_string(port)};
        });
        seen.push_back(outcome.second);
        const std::string sent = co_await on_worker([] { return std::string(40, 'x'); });
        seen.push_back(sent);
        const size_t size =
            co_await on_worker([c = TallyCommand{token, kept}] { return c.text.size(); });
        seen.push_back(std::to_string(size));
        ++*done;
    }
};

// g++ 12 destroys a temporary built inside a co_await operand (a capturing lambda's closure, an
// aggregate) a second time when the coroutine ends; the interface co_awaits engine calls built
// that way throughout (CMakeLists.txt refuses such a compiler for it).
TEST(MainTask, DestroysTheTemporariesOfItsAwaitedOperandsOnce) {
    Tally::alive = 0;
    Starter o;
    auto done = std::make_shared<int>(0);
    // A token the size that showed the fault: past the string's inline buffer.
    MainTask t = o.start(done, std::string("vks_abcdefghijklmnopqrstuvwxyz012345"), 39113);
    // The workers finish on their own threads: wait for them, with a deadline no busy machine reaches.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.done(); }, 120000));
    EXPECT_EQ(*done, 1);
    EXPECT_EQ(o.seen, (std::vector<std::string>{"vks_abcdefghijklmnopqrstuvwxyz012345:39113",
                                                std::string(40, 'x'), "36"}));
    EXPECT_EQ(Tally::alive, 0);
}

}  // namespace
}  // namespace velkor::foundation
