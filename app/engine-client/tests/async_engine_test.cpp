// The asynchronous seam: calls run on the worker thread one at a time in
// order, continuations come back to the main thread, queued calls are
// cancelled when the engine goes.
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "engine_fixture.hpp"
#include "velkor/engine_client_qt/async_studio_engine.hpp"

namespace velkor::engine_client {
namespace {

using testing::TempDir;

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "velkor_engine_client_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Runs the main thread's events until `done` holds; bounded, so a lost
// continuation fails the test instead of hanging it.
template <class F>
bool spin_until(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

class AsyncEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app();
        testing::keep_off_audio_devices();
        auto made = RealStudioEngine::create(dir.package(), false);
        ASSERT_TRUE(made);
        engine = std::make_unique<AsyncStudioEngine>(std::move(*made));
    }
    TempDir dir;
    std::unique_ptr<AsyncStudioEngine> engine;
};

TEST_F(AsyncEngineTest, CallsRunInOrderOneAtATimeOnTheWorker) {
    std::atomic<int> running{0};
    std::atomic<int> overlap{0};
    std::vector<int> order;
    std::vector<QFuture<QString>> futures;
    for (int i = 0; i < 20; ++i) {
        futures.push_back(engine->run([&, i](StudioEngineCore& core) {
            if (running.fetch_add(1) != 0) overlap.fetch_add(1);
            (void)core.snapshot(std::nullopt);  // a real engine call in between
            order.push_back(i);
            running.fetch_sub(1);
            return QThread::currentThread()->objectName();
        }));
    }
    auto added = engine->send(cmd::TrackAdd{"t1", "Keys", 0});
    auto snap = engine->snapshot(std::nullopt);
    snap.waitForFinished();
    ASSERT_TRUE(added.result().ok);
    ASSERT_TRUE(snap.result());
    EXPECT_EQ(snap.result()->tracks.size(), 1u);  // the command ran before the poll
    EXPECT_EQ(overlap.load(), 0);
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i)
        expected[i] = i;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(futures[0].result(), "velkor-engine");
    EXPECT_NE(QThread::currentThread()->objectName(), "velkor-engine");
}

TEST_F(AsyncEngineTest, ContinuationsComeBackToTheMainThread) {
    QObject context;
    QThread* seen = nullptr;
    bool undone = true;
    engine->undo().then(&context, [&](bool r) {
        undone = r;
        seen = QThread::currentThread();
    });
    ASSERT_TRUE(spin_until([&] { return seen != nullptr; }));
    EXPECT_EQ(seen, QThread::currentThread());
    EXPECT_FALSE(undone);
    EXPECT_TRUE(engine->openRecovery());  // read without queueing
}

TEST_F(AsyncEngineTest, DestructionCancelsQueuedCallsAndLetsTheRunningOneEnd) {
    std::latch entered(1), release(1);
    auto running = engine->run([&](StudioEngineCore&) {
        entered.count_down();
        release.wait();
        return 7;
    });
    entered.wait();
    auto queued = engine->snapshot(std::nullopt);
    auto queuedToo = engine->send(cmd::TransportPlay{});
    // Once the queued calls are dropped, the running one may end.
    std::thread releaser([&] {
        queuedToo.waitForFinished();
        release.count_down();
    });
    engine.reset();
    releaser.join();
    ASSERT_TRUE(running.isFinished());
    EXPECT_FALSE(running.isCanceled());
    EXPECT_EQ(running.result(), 7);
    EXPECT_TRUE(queued.isCanceled());
    EXPECT_TRUE(queuedToo.isCanceled());
}

TEST_F(AsyncEngineTest, ShutdownLetsTheRunningCallEndAndCancelsEveryLaterOne) {
    std::latch entered(1);
    std::atomic<bool> ended{false};
    auto running = engine->run([&](StudioEngineCore&) {
        entered.count_down();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ended = true;
        return 1;
    });
    entered.wait();
    auto queued = engine->snapshot(std::nullopt);
    engine->shutdown();
    EXPECT_TRUE(ended.load());  // joined: nothing runs on the worker any more
    EXPECT_EQ(running.result(), 1);
    EXPECT_TRUE(queued.isCanceled());
    auto later = engine->send(cmd::TransportPlay{});
    EXPECT_TRUE(later.isCanceled());
    engine->shutdown();  // again, and the destructor after it, are harmless
}

}  // namespace
}  // namespace velkor::engine_client
