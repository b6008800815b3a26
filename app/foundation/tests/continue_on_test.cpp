// Continuing a future on the GUI thread when another thread finishes it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFutureInterface>
#include <QPromise>
#include <QThread>

#include <memory>
#include <string>
#include <vector>

#include "velkor/foundation/continue_on.hpp"

namespace velkor::foundation {
namespace {

// A worker that has marked its future finished and posted what it posts, but
// has not yet run the future's continuation: the moment a GUI thread that
// continues the future sees it finished. Qt's own `then` runs the continuation
// there and the worker runs it again (with its promise gone).
TEST(ContinueOn, AFutureFinishedAMomentAgoContinuesOnceAfterWhatWasPostedBeforeIt) {
    QObject context;
    std::vector<std::string> order;
    QFutureInterface<int> worker;
    worker.reportStarted();
    QMetaObject::invokeMethod(&context, [&] { order.push_back("posted"); }, Qt::QueuedConnection);
    worker.reportResult(7);
    worker.QFutureInterfaceBase::reportFinished();
    QFuture<int> doubled = continue_on(&context, worker.future(), [&](int v) {
        order.push_back("continued " + std::to_string(v));
        return v * 2;
    });
    EXPECT_TRUE(order.empty()) << "ran inside the call, ahead of the posted event";
    worker.reportFinished();  // the worker's own run of the continuations
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "continued 7"}));
    ASSERT_TRUE(doubled.isFinished());
    EXPECT_EQ(doubled.result(), 14);
}

TEST(ContinueOn, WhatCannotContinueCancelsWithoutCallingTheContinuation) {
    struct Row {
        const char* name;
        bool cancel;         // the worker's future is cancelled
        bool result;         // it carries a result
        bool contextGoes;    // the context is destroyed before the finish arrives
        bool takesFuture;    // the continuation takes the future, not the value
        bool wantCalled;
    };
    const Row rows[] = {
        {"finished with a value", false, true, false, false, true},
        {"cancelled", true, false, false, false, false},
        {"cancelled, the continuation takes the future", true, false, false, true, false},
        {"no value for a continuation that wants one", false, false, false, false, false},
        {"no value, the continuation reads the future", false, false, false, true, true},
        {"the context went first", false, true, true, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto context = std::make_unique<QObject>();
        QFutureInterface<int> worker;
        worker.reportStarted();
        int called = 0;
        QFuture<int> out =
            r.takesFuture ? continue_on(context.get(), worker.future(),
                                        [&](QFuture<int> f) {
                                            ++called;
                                            return f.resultCount();
                                        })
                          : continue_on(context.get(), worker.future(), [&](int v) {
                                ++called;
                                return v;
                            });
        if (r.result) worker.reportResult(3);
        if (r.cancel) worker.cancel();
        worker.reportFinished();
        if (r.contextGoes) context.reset();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(called, r.wantCalled ? 1 : 0);
        ASSERT_TRUE(out.isFinished());
        EXPECT_EQ(out.isCanceled(), !r.wantCalled);
        if (r.wantCalled) EXPECT_EQ(out.result(), r.result ? (r.takesFuture ? 1 : 3) : 0);
    }
}

// A real worker thread finishing while the GUI thread continues: every
// continuation runs exactly once, after the worker's earlier post.
TEST(ContinueOn, AWorkerFinishingWhileTheGuiThreadContinuesRunsEachContinuationOnce) {
    QThread thread;
    thread.start();
    QObject onWorker;
    onWorker.moveToThread(&thread);
    QObject context;
    constexpr int kRounds = 2000;
    int wrong = 0;
    for (int i = 0; i < kRounds; ++i) {
        auto promise = std::make_shared<QPromise<int>>();
        promise->start();
        QFuture<int> f = promise->future();
        auto posted = std::make_shared<bool>(false);
        int runs = 0;
        bool afterPost = false;
        QMetaObject::invokeMethod(
            &onWorker,
            [&context, promise, posted, i] {
                QMetaObject::invokeMethod(&context, [posted] { *posted = true; },
                                          Qt::QueuedConnection);
                promise->addResult(i);
                promise->finish();
            },
            Qt::QueuedConnection);
        // Now and then the worker is already done, now and then not yet.
        if (i % 2) QThread::yieldCurrentThread();
        QFuture<void> g = continue_on(&context, f, [&, posted](int v) {
            ++runs;
            afterPost = *posted && v == i;
        });
        while (!g.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        if (runs != 1 || !afterPost) ++wrong;
    }
    thread.quit();
    thread.wait();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace velkor::foundation
